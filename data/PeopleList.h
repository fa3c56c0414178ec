#ifndef PEOPLELIST_H
#define PEOPLELIST_H

#include "ClovekData.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The terminal's people in a compact form: one small row of numbers per
// person, and the texts of all of them (card, names, title) in one UTF-8
// block, each person's texts behind a few bytes of lengths. A list of 100,000
// people takes some 8 MB instead of the 30 MB of as many ClovekData records
// with their strings. A value type: a copy shares the rows and the block
// until one side changes (the people reader, the model and the model's
// worker hand lists to each other without copying them).
class PeopleList
{
public:
    PeopleList() = default;
    // The list of these people (a list given as records converts at once).
    PeopleList(const QVector<ClovekData>& people);  // NOLINT: implicit on purpose

    int size() const { return mRows.size(); }
    bool isEmpty() const { return mRows.isEmpty(); }
    void clear();
    // Room for this many people and text bytes, taken at once.
    void reserve(int people, int textBytes);
    void append(const ClovekData& person);
    // The person of `other` at `row`, appended without decoding its texts.
    void appendFrom(const PeopleList& other, int row);

    ClovekData at(int row) const;
    quint32 uid(int row) const { return mRows.at(row).uid; }
    quint32 dochid(int row) const { return mRows.at(row).dochid; }
    quint8 colorGroup(int row) const { return mRows.at(row).colorGrp; }
    qint32 admin(int row) const { return mRows.at(row).admin; }
    quint16 fingers(int row) const { return mRows.at(row).fingers; }
    bool access(int row) const { return mRows.at(row).flags & Access; }
    bool mayRecord(int row) const { return uid(row) != 0 && dochid(row) != 0; }
    QString karta(int row) const { return text(row, Karta); }
    QString meno(int row) const { return text(row, Meno); }
    QString priez(int row) const { return text(row, Priez); }
    QString titul(int row) const { return text(row, Titul); }
    bool hasCard(int row) const { return textBytes(row, Karta).size > 0; }

    // UTF-8 bytes of a text inside the block: no copy, valid while the list is unchanged.
    struct Bytes
    {
        const char* data = nullptr;
        int size = 0;
        bool operator==(const Bytes& other) const;
    };
    // The card's bytes, for the look-ups.
    Bytes cardBytes(int row) const { return textBytes(row, Karta); }

    // Whether the person at `row` equals the one of `other` at `otherRow` in every field.
    bool samePerson(int row, const PeopleList& other, int otherRow) const;

private:
    enum Text { Karta, Meno, Priez, Titul, TEXTS };
    enum Flag : quint8 { Access = 1, Balances = 2 };
    struct Row
    {
        quint32 uid = 0;
        quint32 dochid = 0;
        quint32 fpID = 0;
        qint32 admin = 0;
        qint32 syn = 0;
        quint32 texts = 0;  // where the person's record starts in the block
        quint16 fingers = 0;
        quint8 colorGrp = 0;
        quint8 flags = 0;
    };
    // A person's record in the block: the three balances (8 bytes each, only
    // with the Balances flag), the byte count of each text (7 bits a byte,
    // low bits first, the high bit telling that more follow), then the texts.
    Bytes textBytes(int row, Text which) const;
    QString text(int row, Text which) const
    {
        const Bytes bytes = textBytes(row, which);
        return QString::fromUtf8(bytes.data, bytes.size);
    }
    // The record's size in the block, from its start.
    int recordSize(const Row& row) const;

    QVector<Row> mRows;
    QByteArray mBlock;
};
Q_DECLARE_TYPEINFO(PeopleList, Q_MOVABLE_TYPE);

#endif // PEOPLELIST_H
