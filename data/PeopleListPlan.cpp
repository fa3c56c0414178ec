#include "PeopleListPlan.h"

#include <algorithm>

namespace {

bool samePerson(const ClovekData& a, const ClovekData& b)
{
    return a.uid == b.uid && a.dochid == b.dochid && a.karta == b.karta && a.meno == b.meno && a.priez == b.priez
            && a.titul == b.titul && a.admin == b.admin && a.syn == b.syn && a.saldo1 == b.saldo1
            && a.saldo2 == b.saldo2 && a.saldo3 == b.saldo3 && a.fingers == b.fingers && a.fpID == b.fpID
            && a.acc == b.acc && a.colorGrp == b.colorGrp;
}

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

void PeopleListPlan::buildLookups(const QVector<ClovekData>& people, QHash<QString, int>& byCard,
                                  QHash<quint32, int>& byDochId)
{
    byCard.clear();
    byDochId.clear();
    byCard.reserve(people.size());
    byDochId.reserve(people.size());
    // The first person with a value keeps it.
    for (int i = 0; i < people.size(); ++i) {
        const ClovekData& c = people.at(i);
        if (!byCard.contains(c.karta))
            byCard.insert(c.karta, i);
        if (!byDochId.contains(c.dochid))
            byDochId.insert(c.dochid, i);
    }
}

PeopleListPlan PeopleListPlan::make(const QVector<ClovekData>& from, const QVector<ClovekData>& to)
{
    PeopleListPlan result;
    QHash<quint32, int> targetOf;
    targetOf.reserve(to.size());
    for (int i = 0; i < to.size(); ++i)
        targetOf.insert(to.at(i).uid, i);

    // The people in both lists, in the shown order, with their new positions.
    // The longest run of them already in the new order stays; every other
    // shown row is removed and, if still listed, inserted at its new place.
    QVector<int> keptFrom;
    QVector<int> keptTo;
    for (int i = 0; i < from.size(); ++i) {
        const int target = targetOf.value(from.at(i).uid, -1);
        if (target >= 0) {
            keptFrom.append(i);
            keptTo.append(target);
        }
    }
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
    result.addInsertions(to, toStays);
    for (int k = 0; k < keptFrom.size(); ++k) {
        if (stays.at(k) && !samePerson(from.at(keptFrom.at(k)), to.at(keptTo.at(k))))
            result.addChange(keptTo.at(k), to.at(keptTo.at(k)));
    }
    buildLookups(to, result.byCard, result.byDochId);
    result.size = to.size();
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

void PeopleListPlan::addInsertions(const QVector<ClovekData>& to, const QVector<bool>& toStays)
{
    for (int i = 0; i < to.size();) {
        if (toStays.at(i)) {
            ++i;
            continue;
        }
        Step step;
        step.kind = Step::Insert;
        step.first = i;
        while (i < to.size() && !toStays.at(i) && step.rows.size() < STEP_ROWS)
            step.rows.append(to.at(i++));
        step.count = step.rows.size();
        steps.append(step);
    }
}

void PeopleListPlan::addChange(int row, const ClovekData& person)
{
    if (!steps.isEmpty()) {
        Step& last = steps.last();
        if (last.kind == Step::Change && last.first + last.count == row && last.count < STEP_ROWS) {
            last.rows.append(person);
            ++last.count;
            return;
        }
    }
    Step step;
    step.kind = Step::Change;
    step.first = row;
    step.count = 1;
    step.rows.append(person);
    steps.append(step);
}
