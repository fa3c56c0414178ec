/*
 * Packs each person into a fixed-size row plus a variable record in one shared byte block, and
 * unpacks them again. append() writes the record at the block's end and keeps its start offset in
 * the row; at(), textBytes() and recordSize() walk forward from that offset. Nothing inside a
 * record refers to its place, so appendFrom() can copy it whole and samePerson() can compare it as
 * bytes. Writer and readers must agree on the record's order.
 */
#include "PeopleList.h"

#include <cstring>

namespace {
const int BALANCE_BYTES = 3 * int(sizeof(double));

// Seven bits go into each byte, low bits first: 300 becomes 0xAC, 0x02, while a length below 128
// takes one byte.
void appendLength(QByteArray& block, int length)
{
    auto n = quint32(length);
    while (n >= 0x80) {
        block.append(char(0x80 | (n & 0x7f)));
        n >>= 7;
    }
    block.append(char(n));
}

// Advances the caller's pointer past the length, so repeated calls read successive lengths and
// leave it at the first text.
int readLength(const char*& at)
{
    quint32 n = 0;
    int shift = 0;
    quint8 byte = 0;
    do {
        byte = quint8(*at++);
        n |= quint32(byte & 0x7f) << shift;
        shift += 7;
    } while (byte & 0x80);
    return int(n);
}
} // namespace

PeopleList::PeopleList(const QVector<ClovekData>& people)
{
    // About the texts of a person with a short name and a card.
    reserve(people.size(), people.size() * 48);
    for (const ClovekData& c : people)
        append(c);
}

void PeopleList::clear()
{
    // Let go of shared rows (QVector::clear() would copy them first to keep their room).
    mRows = QVector<Row>();
    mBlock = QByteArray();
}

void PeopleList::reserve(int people, int textBytes)
{
    mRows.reserve(people);
    mBlock.reserve(textBytes);
}

void PeopleList::append(const ClovekData& person)
{
    Row row;
    row.uid = person.uid;
    row.dochid = person.dochid;
    row.fpID = person.fpID;
    row.admin = person.admin;
    row.syn = person.syn;
    // Taken before anything is appended, so the offset points at the balances when there are any,
    // otherwise at the lengths.
    row.texts = quint32(mBlock.size());
    row.fingers = person.fingers;
    row.colorGrp = person.colorGrp;
    row.flags = person.acc ? Access : 0;
    if (person.saldo1 != 0 || person.saldo2 != 0 || person.saldo3 != 0) {
        row.flags |= Balances;
        const double balances[3] = {person.saldo1, person.saldo2, person.saldo3};
        mBlock.append(reinterpret_cast<const char*>(balances), BALANCE_BYTES);
    }
    const QByteArray texts[TEXTS] = {person.karta.toUtf8(), person.meno.toUtf8(), person.priez.toUtf8(),
                                     person.titul.toUtf8()};
    // All lengths precede all texts, so a reader can skip to any text by adding up lengths.
    for (const QByteArray& t : texts)
        appendLength(mBlock, t.size());
    for (const QByteArray& t : texts)
        mBlock.append(t);
    mRows.append(row);
}

void PeopleList::appendFrom(const PeopleList& other, int row)
{
    Row copy = other.mRows.at(row);
    const int size = other.recordSize(copy);
    const int from = int(copy.texts);
    // Only the offset differs in the new list; the old one had to be read first.
    copy.texts = quint32(mBlock.size());
    mBlock.append(other.mBlock.constData() + from, size);
    mRows.append(copy);
}

int PeopleList::recordSize(const Row& row) const
{
    const char* start = mBlock.constData() + row.texts;
    const char* at = start + ((row.flags & Balances) ? BALANCE_BYTES : 0);
    int texts = 0;
    // Without balances, texts of 10, 5, 7 and 0 bytes give four length bytes plus 22, so 26.
    for (int i = 0; i < TEXTS; ++i)
        texts += readLength(at);
    return int(at - start) + texts;
}

bool PeopleList::Bytes::operator==(const Bytes& other) const
{
    return size == other.size && (size == 0 || std::memcmp(data, other.data, size_t(size)) == 0);
}

PeopleList::Bytes PeopleList::textBytes(int row, Text which) const
{
    const Row& r = mRows.at(row);
    const char* at = mBlock.constData() + r.texts + ((r.flags & Balances) ? BALANCE_BYTES : 0);
    int lengths[TEXTS];
    for (int& length : lengths)
        length = readLength(at);
    for (int i = 0; i < which; ++i)
        at += lengths[i];
    return {at, lengths[which]};
}

ClovekData PeopleList::at(int row) const
{
    const Row& r = mRows.at(row);
    ClovekData c;
    c.uid = r.uid;
    c.dochid = r.dochid;
    c.fpID = r.fpID;
    c.admin = r.admin;
    c.syn = r.syn;
    c.fingers = r.fingers;
    c.colorGrp = r.colorGrp;
    c.acc = r.flags & Access;
    if (r.flags & Balances) {
        double balances[3];
        // A record can start at any byte, so the doubles are copied out rather than read in place
        // through a possibly misaligned pointer.
        std::memcpy(balances, mBlock.constData() + r.texts, BALANCE_BYTES);
        c.saldo1 = balances[0];
        c.saldo2 = balances[1];
        c.saldo3 = balances[2];
    }
    c.karta = karta(row);
    c.meno = meno(row);
    c.priez = priez(row);
    c.titul = titul(row);
    return c;
}

bool PeopleList::samePerson(int row, const PeopleList& other, int otherRow) const
{
    const Row& a = mRows.at(row);
    const Row& b = other.mRows.at(otherRow);
    // The offset is left out, as equal people may lie at different places. Equal flags also mean
    // that both records have the same layout before their bytes are compared.
    if (a.uid != b.uid || a.dochid != b.dochid || a.fpID != b.fpID || a.admin != b.admin || a.syn != b.syn
        || a.fingers != b.fingers || a.colorGrp != b.colorGrp || a.flags != b.flags)
        return false;
    const int size = recordSize(a);
    return size == other.recordSize(b)
            && std::memcmp(mBlock.constData() + a.texts, other.mBlock.constData() + b.texts, size_t(size)) == 0;
}
