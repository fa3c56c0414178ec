#ifndef PEOPLELISTPLAN_H
#define PEOPLELISTPLAN_H

#include "ClovekData.h"

#include <QHash>
#include <QString>
#include <QVector>

// The way from the people list shown to a new one, as row operations: rows
// removed, rows inserted and rows changed (people matched by uid; the longest
// run of people already in the new order stays where it is), with the
// look-ups of the new list. Made by the people model's worker thread from two
// copies of the lists, then handed to the GUI thread, where LudiaModel owns
// it and applies its steps a slice at a time. A value type: it shares nothing
// with the lists it was made from.
struct PeopleListPlan
{
    // One step on consecutive rows of the full list: rows removed, rows
    // inserted (with their people) or rows whose people changed (with their
    // new values). A step never carries more than STEP_ROWS rows, so that one
    // step fits in a slice of the GUI thread.
    struct Step
    {
        enum Kind { Remove, Insert, Change };
        Kind kind = Remove;
        int first = 0;
        int count = 0;
        QVector<ClovekData> rows;
    };
    static const int STEP_ROWS = 512;

    // The steps turning `from` into `to`, and the look-ups of `to`.
    static PeopleListPlan make(const QVector<ClovekData>& from, const QVector<ClovekData>& to);
    // Position of the first person with each card text / attendance number.
    static void buildLookups(const QVector<ClovekData>& people, QHash<QString, int>& byCard,
                             QHash<quint32, int>& byDochId);

    QVector<Step> steps;
    QHash<QString, int> byCard;
    QHash<quint32, int> byDochId;
    int idWidth = 4;
    int size = 0;  // rows of the new list
    quint64 generation = 0;
    quint64 revision = 0;

private:
    // Removals from the end towards the start, so each position holds.
    void addRemovals(const QVector<bool>& fromStays);
    // Insertions from the start: the rows before each one are already final.
    void addInsertions(const QVector<ClovekData>& to, const QVector<bool>& toStays);
    // Changes of the people who stayed, at their final rows.
    void addChange(int row, const ClovekData& person);
};

#endif // PEOPLELISTPLAN_H
