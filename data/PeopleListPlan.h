#ifndef PEOPLELISTPLAN_H
#define PEOPLELISTPLAN_H

#include "PeopleList.h"
#include "PeopleLookups.h"

#include <QVector>

// The way from the people list shown to a new one, as row operations: rows
// removed, rows inserted and rows changed (people matched by uid; the longest
// run of people already in the new order stays where it is), with the
// look-ups of the new list. Made by the people model's worker thread, then
// handed to the GUI thread, where LudiaModel owns it and applies its steps a
// slice at a time. It holds the new list itself (shared, not copied) and
// steps that name rows of it: no person is copied into the plan.
struct PeopleListPlan
{
    // One step on consecutive rows of the full list: rows removed, rows
    // inserted or rows whose people changed. The people inserted or changed
    // are those of the new list at the same positions (first to first +
    // count - 1). A step never covers more than STEP_ROWS rows, so that one
    // step fits in a slice of the GUI thread.
    struct Step
    {
        enum Kind { Remove, Insert, Change };
        Kind kind = Remove;
        int first = 0;
        int count = 0;
    };
    static const int STEP_ROWS = 512;

    // While a plan is half applied, each row shown is a row of the old list
    // or, with this bit, of the new one.
    static const quint32 NEW_ROW = 0x80000000u;
    // The rows so shown, as one list of their own.
    static PeopleList rowsOf(const PeopleList& old, const PeopleList& incoming, const QVector<quint32>& rows);

    // The steps turning `from` into `to`, and the look-ups of `to`.
    static PeopleListPlan make(const PeopleList& from, const PeopleList& to);

    QVector<Step> steps;
    PeopleList target;  // the new list
    PeopleLookups lookups;
    // When the rows shown were half of an older update: those rows, the
    // `from` of the steps, which the model takes in their place.
    PeopleList shown;
    bool hasShown = false;
    int idWidth = 4;
    quint64 generation = 0;
    quint64 revision = 0;

private:
    // Removals from the end towards the start, so each position holds.
    void addRemovals(const QVector<bool>& fromStays);
    // Insertions from the start: the rows before each one are already final.
    void addInsertions(const QVector<bool>& toStays);
    // Changes of the people who stayed, at their final rows.
    void addChange(int row);
};

#endif // PEOPLELISTPLAN_H
