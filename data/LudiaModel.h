#ifndef LUDIAMODEL_H
#define LUDIAMODEL_H

#include "ClovekData.h"
#include "PeopleList.h"
#include "PeopleListPlan.h"
#include "PeopleLookups.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <functional>

class QThread;

// The list model of the terminal's people (ludia: people). Person mode shows
// one row per person (all of them, or only the people of one colour group);
// colour-group mode shows one row per colour group in use, in ascending group
// index. Look-ups and index getters always address the full people list.
//
// A new list of people (a reload after a synchronisation) reaches the views
// row by row: rows removed, inserted and changed, never a reset. The
// comparison with the shown list (a PeopleListPlan) runs in a worker thread;
// the GUI thread then applies the steps in slices of a few milliseconds. While
// `held` is set (a finger on the list, a transaction open) or a group of
// people is shown, nothing is applied: no row moves under a finger. The steps
// resume when the hold ends. Lives in the GUI thread; the controller owns it.
//
// The people are kept compact (PeopleList) and looked up by position
// (PeopleLookups); one group's rows and a tile's members are positions in
// the list, never copies. A group tile's text is built only for the lines a
// view shows (groupMemberLines), however many people the group has.
class LudiaModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool held READ held WRITE setHeld NOTIFY heldChanged)
    Q_PROPERTY(QStringList colorGroups READ colorGroups WRITE setColorGroups)
    Q_PROPERTY(bool colorGroupsMode READ colorGroupsMode WRITE setColorGroupsMode NOTIFY colorGroupsModeChanged)
    Q_PROPERTY(int groupFilter READ groupFilter WRITE setGroupFilter)
public:
    enum Roles {
        UidRole = Qt::UserRole + 1,  // 257
        DochIdRole,
        TitulRole,
        MenoRole,
        PriezviskoRole,
        AdminRole,
        KartaRole,
        FingersRole,
        AccessRole,
        ColorGroupRole,
        GrpColorRole,
        TextRole,
        PeopleInGroupCountRole,
        PeopleInGroupText1Role,
        PeopleInGroupText2Role,
        JoinedNameRole  // 272
    };

    explicit LudiaModel(QObject* parent = nullptr);
    ~LudiaModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool colorGroupsMode() const { return mColorGroupsMode; }
    QStringList colorGroups() const { return mColorGroups; }
    int groupFilter() const { return mGroupFilter; }

    bool held() const { return mHeld; }
    void setHeld(bool held);

    // For the program's own code (the people store and the controller).
    void clear();
    void addClovek(const ClovekData& clovek);
    // Shows exactly these people, in this order, at once (rows removed,
    // inserted and changed); a pending update is dropped: this list is newer.
    // idWidth: as for updatePeople(); -1 keeps the current one.
    void setPeople(const PeopleList& people, int idWidth = -1);
    // The same, compared in a worker thread and applied in slices whenever
    // the list is not held; peopleUpdated() follows once it is all applied.
    // A newer list replaces one not yet applied. idWidth: the digit count of
    // the widest attendance number (idWidth()) once applied.
    void updatePeople(const PeopleList& people, int idWidth);
    // The people of the full list (in either mode).
    int peopleCount() const { return mMixed ? mRows.size() : mLudia.size(); }
    // True while a list given to updatePeople() is not fully applied.
    bool updatePending() const;
    void setShowPid(bool showPid);
    // Width (digits) to which the list pads attendance numbers (dochid): at
    // least 4, the digit count of the largest attendance number of the list
    // shown (DataDBManager::nacitajZoznamLudi counts it).
    int idWidth() const { return mIdWidth; }
    int getUsedGrp(int n) const;
    int getUsedCount(int n) const;
    QColor getUsedColor(int n) const;
    QString peopleInGroupText(int n, int part) const;
    // Lines first to first + count - 1 of the n-th used group's member lines
    // (part as for peopleInGroupText), joined by "\n": the text of
    // peopleInGroupText(n, part) split at "\n" (its end giving an empty last
    // line), those lines taken and joined again. Costs the lines asked for,
    // whatever the size of the group.
    Q_INVOKABLE QString groupMemberLines(int n, int part, int first, int count) const;

signals:
    void colorGroupsModeChanged(bool colorGroupsMode);
    void heldChanged(bool held);
    void peopleUpdated();

public slots:
    ClovekData get(int index) const;
    ClovekData getByDochId(uint dochId) const;
    int indexByDochId(uint dochId) const;
    int indexByCard(QString card) const;
    int getUid(int index) const;
    int getDochId(int index) const;
    QString getTitul(int index) const;
    QString getMeno(int index) const;
    QString getPriez(int index) const;
    int getAdmin(int index) const;
    int getKarta(int index) const;
    QString getKartaKod(int index) const;
    int getFingers(int index) const;
    bool getAccess(int index) const;
    // Whether the person of that row may record attendance (ClovekData::mayRecord);
    // false out of range.
    bool mayRecord(int index) const;
    uchar getColorGroup(int index) const;
    void setColorGroups(QStringList colorGroups);
    void setColorGroups(const QString& colorStr);
    void setColorGroupsMode(bool colorGroupsMode);
    void setGroupFilter(int groupFilter);
    uint usedColors() const;
    // The person's name as the list shows it, for every other place that names them.
    QString getJoinedName(int index) const;

private:
    friend class TestLudiaModel;

    using Plan = PeopleListPlan;
    using Step = PeopleListPlan::Step;

    // A person of the rows: a row of the people list, or (while an update
    // is half applied) of the update's new list.
    struct Person
    {
        const PeopleList* list;
        int row;
    };
    Person person(int index) const
    {
        if (!mMixed)
            return {&mLudia, index};
        const quint32 row = mRows.at(index);
        return row & Plan::NEW_ROW ? Person{&mIncoming, int(row & ~Plan::NEW_ROW)} : Person{&mLudia, int(row)};
    }
    ClovekData personData(int index) const
    {
        const Person p = person(index);
        return p.list->at(p.row);
    }

    void startPlanning();
    void planReady(Plan plan);
    // Applies steps until budgetMs is spent (< 0: all); true when all are done.
    bool applySteps(qint64 budgetMs);
    void applyStep(const Step& step, QMap<quint8, qint32>& counts, QSet<quint8>& touched);
    // Brings the group rows to the counts (rows inserted, removed, changed).
    void setUsedGroups(const QMap<quint8, qint32>& counts, const QSet<quint8>& touched);
    void scheduleSlice();
    void finishPlan();
    // A half-applied update's rows become the people list; the update's new
    // list is compared again from there.
    void settle();
    bool mayApply() const { return !mHeld && (mColorGroupsMode || mGroupFilter < 0); }
    int firstIndexWhere(const std::function<bool(const Person&)>& match) const;

    // Stores a person in the list, the look-up indexes, the group counts and,
    // under a matching filter, the group rows.
    void append(const ClovekData& clovek);
    bool validIndex(int index) const { return index >= 0 && index < peopleCount(); }
    QString displayName(const Person& p) const;
    QColor groupColor(int group) const;
    // Position of a group among the used groups (ascending index); -1 when unused.
    int usedPosition(quint8 group) const;
    // The people currently shown in person mode: the row's position in the people list.
    int shownIndex(int row) const { return mGroupFilter < 0 ? row : mGroupRows.at(row); }
    int shownCount() const { return mGroupFilter < 0 ? peopleCount() : mGroupRows.size(); }
    // Positions of the n-th used group's members (peopleInGroupText's part),
    // as [first, last) of the group's members.
    const QVector<int>& members(int n, int part, int* first, int* last) const;

    PeopleList mLudia;
    PeopleLookups mLookups;
    // Positions of the group filter's people in the people list.
    QVector<int> mGroupRows;
    // Each used group's members (positions), made when a tile asks and kept
    // until the rows change.
    mutable QVector<QVector<int>> mMembers;  // by group index
    mutable quint64 mMembersRevision = 0;
    mutable bool mHasMembers = false;
    QStringList mColorGroups;
    bool mColorGroupsMode = false;
    QMap<quint8, qint32> mUsedGroups;
    int mGroupFilter = -1;
    bool mShowPid = true;
    int mIdWidth = 4;

    // The update in the works: a list waiting for the worker, the worker,
    // and the plan being applied (next step to apply).
    bool mHeld = false;
    bool mHasTarget = false;
    PeopleList mTarget;
    int mTargetWidth = 4;
    QThread* mPlanner = nullptr;
    quint64 mGeneration = 0;  // a plan of an older generation is dropped
    quint64 mRevision = 0;    // counts changes of the rows: a plan for older rows is redone
    bool mHasPlan = false;
    Plan mPlan;
    int mNextStep = 0;
    bool mSliceScheduled = false;
    // Steps one slice applies at most (0: as many as SLICE_MS allows); a
    // test sets it to look at the rows between two slices.
    int mSliceSteps = 0;
    QSet<quint8> mTouchedGroups;  // group tiles to refresh when the plan ends
    // An update half applied: the rows are mRows, each a row of mLudia or
    // (Plan::NEW_ROW) of mIncoming, the update's new list.
    bool mMixed = false;
    QVector<quint32> mRows;
    PeopleList mIncoming;
    // The look-ups lag behind the rows while a plan is half applied: look-ups
    // then search the rows themselves.
    bool mLookupsStale = false;
};

#endif // LUDIAMODEL_H
