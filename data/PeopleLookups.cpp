/*
 * Finds a person's position by card or attendance number through two hash tables with linear
 * probing. build() fills both in list order, and add() enters one more person or rebuilds larger
 * tables. Look-ups follow the same probe path as insert(), ending at a match or a free slot, so
 * each table must keep a free slot.
 */
#include "PeopleLookups.h"
#include "PeopleList.h"

#include <QHash>

namespace {
// Tables stay at most four fifths full: a look-up probes a few slots.
int slotsFor(int people)
{
    // Sizes are powers of two so that a mask can replace the modulo: 100 people ask for 125 slots
    // and get 128.
    int tableSize = 16;
    while (tableSize < people + people / 4)
        tableSize *= 2;
    return tableSize;
}

uint hashOf(const PeopleList::Bytes& bytes)
{
    // People without a card share the hash 0 and one entry, held by the first of them.
    return bytes.size > 0 ? qHashBits(bytes.data, size_t(bytes.size)) : 0;
}

uint numberHash(quint32 dochid)
{
    // Spreads consecutive numbers over the table (Fibonacci hashing).
    return uint((quint64(dochid) * 0x9E3779B97F4A7C15ull) >> 32);
}
} // namespace

void PeopleLookups::clear()
{
    mCards = QVector<qint32>();
    mNumbers = QVector<qint32>();
    mCardCount = 0;
    mNumberCount = 0;
}

void PeopleLookups::build(const PeopleList& people)
{
    rebuild(people, slotsFor(people.size()));
}

void PeopleLookups::rebuild(const PeopleList& people, int tableSize)
{
    mCards.fill(-1, tableSize);
    mNumbers.fill(-1, tableSize);
    mCardCount = 0;
    mNumberCount = 0;
    for (int i = 0; i < people.size(); ++i)
        insert(people, i);
}

void PeopleLookups::add(const PeopleList& people, int position)
{
    // With 16 slots, 12 distinct values already trigger the rebuild, since 5 * 13 exceeds 64.
    // Empty tables also end up here, so add() works after clear(). The person must already be in
    // the list, because rebuild() inserts them along with the others.
    if (5 * (qMax(mCardCount, mNumberCount) + 1) > 4 * mCards.size()) {
        rebuild(people, slotsFor(position + 1));
        return;
    }
    insert(people, position);
}

void PeopleLookups::insert(const PeopleList& people, int position)
{
    const uint mask = uint(mCards.size() - 1);
    const PeopleList::Bytes card = people.cardBytes(position);
    for (uint slot = hashOf(card) & mask;; slot = (slot + 1) & mask) {
        const qint32 at = mCards.at(int(slot));
        if (at < 0) {
            mCards[int(slot)] = position;
            ++mCardCount;
            break;
        }
        if (people.cardBytes(at) == card)
            break;  // the first person with the card keeps it
    }
    const quint32 number = people.dochid(position);
    for (uint slot = numberHash(number) & mask;; slot = (slot + 1) & mask) {
        const qint32 at = mNumbers.at(int(slot));
        if (at < 0) {
            mNumbers[int(slot)] = position;
            ++mNumberCount;
            break;
        }
        if (people.dochid(at) == number)
            break;
    }
}

int PeopleLookups::byCard(const PeopleList& people, const QString& card) const
{
    // Without slots there is nothing to probe, and the mask would wrap round to the largest uint.
    if (mCards.isEmpty())
        return -1;
    const uint mask = uint(mCards.size() - 1);
    const QByteArray utf8 = card.toUtf8();
    const PeopleList::Bytes bytes{utf8.constData(), utf8.size()};
    for (uint slot = hashOf(bytes) & mask;; slot = (slot + 1) & mask) {
        const qint32 at = mCards.at(int(slot));
        // Entries are never removed singly, so a free slot on the path proves that nobody has this
        // card.
        if (at < 0)
            return -1;
        if (people.cardBytes(at) == bytes)
            return at;
    }
}

int PeopleLookups::byDochId(const PeopleList& people, quint32 dochid) const
{
    if (mNumbers.isEmpty())
        return -1;
    const uint mask = uint(mNumbers.size() - 1);
    for (uint slot = numberHash(dochid) & mask;; slot = (slot + 1) & mask) {
        const qint32 at = mNumbers.at(int(slot));
        if (at < 0)
            return -1;
        if (people.dochid(at) == dochid)
            return at;
    }
}
