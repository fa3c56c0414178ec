#ifndef PEOPLELOOKUPS_H
#define PEOPLELOOKUPS_H

#include <QString>
#include <QVector>

class PeopleList;

// The positions of a PeopleList's first person with each card text and with
// each attendance number, so that a card read does not walk the list. Two
// open-addressing tables of positions alone: the cards and numbers are read
// from the list itself, never copied. The list is given to every call and
// must be the one the tables were built for.
class PeopleLookups
{
public:
    void clear();
    // For the whole list (the first person with a value keeps it).
    void build(const PeopleList& people);
    // For the person just appended at `position`.
    void add(const PeopleList& people, int position);

    // -1 when nobody has it.
    int byCard(const PeopleList& people, const QString& card) const;
    int byDochId(const PeopleList& people, quint32 dochid) const;

private:
    void rebuild(const PeopleList& people, int tableSize);
    void insert(const PeopleList& people, int position);

    QVector<qint32> mCards;    // positions (-1: free), by the hash of the card
    QVector<qint32> mNumbers;  // positions (-1: free), by the hash of the number
    int mCardCount = 0;
    int mNumberCount = 0;
};

#endif // PEOPLELOOKUPS_H
