#include "PeopleListPlan.h"

#include <QPair>

#include <algorithm>

namespace {

// Positions (into keys) of one longest strictly increasing subsequence of keys.
QVector<bool> longestIncreasing(const QVector<int>& keys)
{
    const int n = keys.size();
    QVector<int> tails;      // position in keys of the smallest tail of each length
    QVector<int> previous(n, -1);
    for (int i = 0; i < n; ++i) {
        auto it = std::lower_bound(tails.begin(), tails.end(), keys.at(i),
                                   [&keys](int position, int key) { return keys.at(position) < key; });
        const int length = int(it - tails.begin());
        if (length > 0)
            previous[i] = tails.at(length - 1);
        if (it == tails.end())
            tails.append(i);
        else
            *it = i;
    }
    QVector<bool> in(n, false);
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous.at(i))
        in[i] = true;
    return in;
}

} // namespace

PeopleList PeopleListPlan::rowsOf(const PeopleList& old, const PeopleList& incoming, const QVector<quint32>& rows)
{
    PeopleList list;
    list.reserve(rows.size(), 0);
    for (const quint32 row : rows) {
        if (row & NEW_ROW)
            list.appendFrom(incoming, int(row & ~NEW_ROW));
        else
            list.appendFrom(old, int(row));
    }
    return list;
}

PeopleListPlan PeopleListPlan::make(const PeopleList& from, const PeopleList& to)
{
    PeopleListPlan result;
    // The new list's positions by uid (the last person with a uid keeps it),
    // sorted for a binary search: two numbers a person.
    QVector<QPair<quint32, int>> targetOf;
    targetOf.reserve(to.size());
    for (int i = 0; i < to.size(); ++i)
        targetOf.append(qMakePair(to.uid(i), i));
    std::stable_sort(targetOf.begin(), targetOf.end(),
                     [](const QPair<quint32, int>& a, const QPair<quint32, int>& b) { return a.first < b.first; });
    auto target = [&targetOf](quint32 uid) {
        auto it = std::upper_bound(targetOf.cbegin(), targetOf.cend(), uid,
                                   [](quint32 key, const QPair<quint32, int>& e) { return key < e.first; });
        return it == targetOf.cbegin() || (it - 1)->first != uid ? -1 : (it - 1)->second;
    };

    // The people in both lists, in the shown order, with their new positions.
    // The longest run of them already in the new order stays; every other
    // shown row is removed and, if still listed, inserted at its new place.
    QVector<int> keptFrom;
    QVector<int> keptTo;
    for (int i = 0; i < from.size(); ++i) {
        const int at = target(from.uid(i));
        if (at >= 0) {
            keptFrom.append(i);
            keptTo.append(at);
        }
    }
    targetOf = QVector<QPair<quint32, int>>();
    const QVector<bool> stays = longestIncreasing(keptTo);
    QVector<bool> fromStays(from.size(), false);
    QVector<bool> toStays(to.size(), false);
    for (int k = 0; k < keptFrom.size(); ++k) {
        if (stays.at(k)) {
            fromStays[keptFrom.at(k)] = true;
            toStays[keptTo.at(k)] = true;
        }
    }

    result.addRemovals(fromStays);
    result.addInsertions(toStays);
    for (int k = 0; k < keptFrom.size(); ++k) {
        if (stays.at(k) && !from.samePerson(keptFrom.at(k), to, keptTo.at(k)))
            result.addChange(keptTo.at(k));
    }
    result.target = to;
    result.lookups.build(to);
    return result;
}

void PeopleListPlan::addRemovals(const QVector<bool>& fromStays)
{
    for (int end = fromStays.size(); end > 0;) {
        if (fromStays.at(end - 1)) {
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && !fromStays.at(begin - 1) && end - begin < STEP_ROWS)
            --begin;
        Step step;
        step.kind = Step::Remove;
        step.first = begin;
        step.count = end - begin;
        steps.append(step);
        end = begin;
    }
}

void PeopleListPlan::addInsertions(const QVector<bool>& toStays)
{
    for (int i = 0; i < toStays.size();) {
        if (toStays.at(i)) {
            ++i;
            continue;
        }
        Step step;
        step.kind = Step::Insert;
        step.first = i;
        while (i < toStays.size() && !toStays.at(i) && step.count < STEP_ROWS) {
            ++step.count;
            ++i;
        }
        steps.append(step);
    }
}

void PeopleListPlan::addChange(int row)
{
    if (!steps.isEmpty()) {
        Step& last = steps.last();
        if (last.kind == Step::Change && last.first + last.count == row && last.count < STEP_ROWS) {
            ++last.count;
            return;
        }
    }
    Step step;
    step.kind = Step::Change;
    step.first = row;
    step.count = 1;
    steps.append(step);
}
