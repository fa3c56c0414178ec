#include "LudiaModel.h"
#include "FreedMemory.h"
#include "LogUnit.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

TEV_LOG_UNIT(lcPeopleModel, "tev.peoplemodel")

namespace {
const QString DEFAULT_COLORS = QStringLiteral("#663300,#009900,#ff9900,#cc0000,#cc0099,#663399,#0033cc,#03979f");

// The GUI thread's share of one slice of an update; the rest of a frame (16 ms)
// stays for input and drawing.
const qint64 SLICE_MS = 4;

} // namespace

LudiaModel::LudiaModel(QObject* parent)
    : QAbstractListModel(parent)
    , mColorGroups(DEFAULT_COLORS.split(QLatin1Char(','), Qt::SkipEmptyParts))
{
}

LudiaModel::~LudiaModel()
{
    if (mPlanner) {
        mPlanner->wait();
        delete mPlanner;
    }
}

// ---- rows -------------------------------------------------------------------

int LudiaModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (mColorGroupsMode)
        return mUsedGroups.size();
    return shownCount();
}

QVariant LudiaModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= rowCount())
        return QVariant();

    if (mColorGroupsMode) {
        const int group = getUsedGrp(row);
        switch (role) {
        case UidRole:
        case DochIdRole:
        case FingersRole:
        case AccessRole:
            return 0;
        case TitulRole:
        case MenoRole:
        case PriezviskoRole:
        case KartaRole:
        case JoinedNameRole:
            return QString();
        case AdminRole:
            return QVariant();
        case ColorGroupRole:
            return uint(group);
        case GrpColorRole:
            return groupColor(group);
        case TextRole:
            return peopleInGroupText(row, 0);
        case PeopleInGroupCountRole:
            return uint(getUsedCount(row));
        case PeopleInGroupText1Role:
            return peopleInGroupText(row, 1);
        case PeopleInGroupText2Role:
            return peopleInGroupText(row, 2);
        default:
            return QVariant();
        }
    }

    const Person p = person(shownIndex(row));
    const PeopleList& l = *p.list;
    switch (role) {
    case UidRole: return uint(l.uid(p.row));
    case DochIdRole: return uint(l.dochid(p.row));
    case TitulRole: return l.titul(p.row);
    case MenoRole: return l.meno(p.row);
    case PriezviskoRole: return l.priez(p.row);
    case AdminRole: return uint(l.admin(p.row));
    case KartaRole: return l.hasCard(p.row) ? 1 : 0;
    case FingersRole: return int(l.fingers(p.row));
    case AccessRole: return l.access(p.row);
    case ColorGroupRole: return int(l.colorGroup(p.row));
    case GrpColorRole: return groupColor(l.colorGroup(p.row));
    case TextRole:
    case PeopleInGroupText1Role:
    case PeopleInGroupText2Role:
        return QString();
    case PeopleInGroupCountRole: return 0;
    case JoinedNameRole: return displayName(p);
    default: return QVariant();
    }
}

QHash<int, QByteArray> LudiaModel::roleNames() const
{
    return {
        {UidRole, "uid"},
        {DochIdRole, "dochid"},
        {TitulRole, "titul"},
        {MenoRole, "meno"},
        {PriezviskoRole, "priezvisko"},
        {AdminRole, "admin"},
        {KartaRole, "karta"},
        {FingersRole, "fingers"},
        {AccessRole, "access"},
        {ColorGroupRole, "colorGroup"},
        {GrpColorRole, "grpColor"},
        {TextRole, "text"},
        {PeopleInGroupCountRole, "peopleInGroupCount"},
        {PeopleInGroupText1Role, "peopleInGroupText1"},
        {PeopleInGroupText2Role, "peopleInGroupText2"},
        {JoinedNameRole, "joinedName"},
    };
}

// ---- filling ------------------------------------------------------------------

void LudiaModel::clear()
{
    qCDebug(lcPeopleModelSteps) << "LudiaModel::clear()";
    ++mGeneration;
    mHasTarget = false;
    mTarget.clear();
    mHasPlan = false;
    mPlan = Plan();
    mLookupsStale = false;
    ++mRevision;
    beginResetModel();
    mMixed = false;
    mRows = QVector<quint32>();
    mIncoming.clear();
    mLudia.clear();
    mLookups.clear();
    // The group rows are copies of loaded people: they go with them, so no
    // row of a person who is no longer loaded stays on screen.
    mGroupRows.clear();
    mUsedGroups.clear();
    endResetModel();
}

void LudiaModel::addClovek(const ClovekData& clovek)
{
    qCDebug(lcPeopleModelDetail) << "LudiaModel::addClovek(" << clovek.withMaskedCard().toString() << ")";
    settle();

    const quint8 group = clovek.colorGrp;
    if (mColorGroupsMode) {
        // One row per used group: a new group gets its row at its sorted
        // position, a known group only changes its count and member lines.
        if (!mUsedGroups.contains(group)) {
            const auto& groups = mUsedGroups;
            const int row = int(std::distance(groups.constBegin(), groups.lowerBound(group)));
            beginInsertRows(QModelIndex(), row, row);
            append(clovek);
            endInsertRows();
        } else {
            append(clovek);
            const QModelIndex changed = index(usedPosition(group));
            emit dataChanged(changed, changed);
        }
        startPlanning();
        return;
    }

    // Person mode: a row appears when the person is shown under the filter.
    const bool shown = mGroupFilter < 0 || mGroupFilter == group;
    if (shown) {
        const int row = rowCount();
        beginInsertRows(QModelIndex(), row, row);
    }
    append(clovek);
    if (shown)
        endInsertRows();
    startPlanning();
}

void LudiaModel::setShowPid(bool showPid)
{
    mShowPid = showPid;
}

// ---- look-ups and getters --------------------------------------------------------

ClovekData LudiaModel::get(int index) const
{
    return validIndex(index) ? personData(index) : ClovekData();
}

ClovekData LudiaModel::getByDochId(uint dochId) const
{
    return get(indexByDochId(dochId));
}

int LudiaModel::indexByDochId(uint dochId) const
{
    if (mLookupsStale)
        return firstIndexWhere([dochId](const Person& p) { return p.list->dochid(p.row) == dochId; });
    return mLookups.byDochId(mLudia, dochId);
}

int LudiaModel::indexByCard(QString card) const
{
    if (mLookupsStale) {
        const QByteArray utf8 = card.toUtf8();
        const PeopleList::Bytes bytes{utf8.constData(), utf8.size()};
        return firstIndexWhere([&bytes](const Person& p) { return p.list->cardBytes(p.row) == bytes; });
    }
    return mLookups.byCard(mLudia, card);
}

int LudiaModel::firstIndexWhere(const std::function<bool(const Person&)>& match) const
{
    for (int i = 0; i < peopleCount(); ++i) {
        if (match(person(i)))
            return i;
    }
    return -1;
}

int LudiaModel::getUid(int index) const
{
    if (!validIndex(index))
        return -1;
    const Person p = person(index);
    return int(p.list->uid(p.row));
}

int LudiaModel::getDochId(int index) const
{
    if (!validIndex(index))
        return -1;
    const Person p = person(index);
    return int(p.list->dochid(p.row));
}

QString LudiaModel::getTitul(int index) const
{
    if (!validIndex(index))
        return QStringLiteral("?");
    const Person p = person(index);
    return p.list->titul(p.row);
}

QString LudiaModel::getMeno(int index) const
{
    if (!validIndex(index))
        return QStringLiteral("?");
    const Person p = person(index);
    return p.list->meno(p.row);
}

QString LudiaModel::getPriez(int index) const
{
    if (!validIndex(index))
        return QStringLiteral("?");
    const Person p = person(index);
    return p.list->priez(p.row);
}

int LudiaModel::getAdmin(int index) const
{
    if (!validIndex(index))
        return -1;
    const Person p = person(index);
    return p.list->admin(p.row);
}

int LudiaModel::getKarta(int index) const
{
    if (!validIndex(index))
        return -1;
    const Person p = person(index);
    return p.list->hasCard(p.row) ? 1 : 0;
}

QString LudiaModel::getKartaKod(int index) const
{
    if (!validIndex(index))
        return QString();
    const Person p = person(index);
    return p.list->karta(p.row);
}

int LudiaModel::getFingers(int index) const
{
    if (!validIndex(index))
        return -1;
    const Person p = person(index);
    return int(p.list->fingers(p.row));
}

bool LudiaModel::getAccess(int index) const
{
    if (!validIndex(index))
        return true;
    const Person p = person(index);
    return p.list->access(p.row);
}

bool LudiaModel::mayRecord(int index) const
{
    if (!validIndex(index))
        return false;
    const Person p = person(index);
    return p.list->mayRecord(p.row);
}

uchar LudiaModel::getColorGroup(int index) const
{
    if (!validIndex(index))
        return 0;
    const Person p = person(index);
    return p.list->colorGroup(p.row);
}

uint LudiaModel::usedColors() const
{
    return uint(mUsedGroups.size());
}

// ---- colour groups ------------------------------------------------------------------

int LudiaModel::getUsedGrp(int n) const
{
    if (n < 0 || n >= mUsedGroups.size())
        return -1;
    return std::next(mUsedGroups.constBegin(), n).key();
}

int LudiaModel::getUsedCount(int n) const
{
    if (n < 0 || n >= mUsedGroups.size())
        return 0;
    return std::next(mUsedGroups.constBegin(), n).value();
}

QColor LudiaModel::getUsedColor(int n) const
{
    qCDebug(lcPeopleModelDetail) << "LudiaModel::getUsedColor(" << n << ")";
    const int group = getUsedGrp(n);
    if (group < 0)
        return QColor();
    qCDebug(lcPeopleModelDetail) << "clrStr:" << mColorGroups.value(group);
    return groupColor(group);
}

const QVector<int>& LudiaModel::members(int n, int part, int* first, int* last) const
{
    if (!mHasMembers || mMembersRevision != mRevision) {
        // One pass over the people for every group at once.
        mMembers = QVector<QVector<int>>(256);
        for (auto it = mUsedGroups.constBegin(); it != mUsedGroups.constEnd(); ++it)
            mMembers[it.key()].reserve(it.value());
        for (int i = 0; i < peopleCount(); ++i) {
            const Person p = person(i);
            mMembers[p.list->colorGroup(p.row)].append(i);
        }
        mMembersRevision = mRevision;
        mHasMembers = true;
    }
    static const QVector<int> none;
    const int group = getUsedGrp(n);
    const QVector<int>& list = group < 0 ? none : mMembers.at(group);
    const int count = list.size();
    const int half = (count + 1) / 2;
    *first = part == 2 ? half : 0;
    *last = part == 1 ? half : count;
    return list;
}

QString LudiaModel::peopleInGroupText(int n, int part) const
{
    qCDebug(lcPeopleModelDetail) << "LudiaModel::peopleInGroupText(" << n << part << ")";
    int first = 0;
    int last = 0;
    const QVector<int>& list = members(n, part, &first, &last);
    QString text;
    for (int i = first; i < last; ++i)
        text += displayName(person(list.at(i))) + QLatin1Char('\n');
    return text;
}

QString LudiaModel::groupMemberLines(int n, int part, int first, int count) const
{
    int begin = 0;
    int end = 0;
    const QVector<int>& list = members(n, part, &begin, &end);
    // The lines of the column, and the empty one after its last "\n".
    const int lines = end - begin + 1;
    const int stop = int(qBound(qint64(0), qint64(first) + qMax(count, 0), qint64(lines)));
    QString text;
    for (int line = qMax(first, 0); line < stop; ++line) {
        if (line > qMax(first, 0))
            text += QLatin1Char('\n');
        if (line < lines - 1)
            text += displayName(person(list.at(begin + line)));
    }
    return text;
}

void LudiaModel::setColorGroups(QStringList colorGroups)
{
    qCDebug(lcPeopleModelSteps) << "LudiaModel::setColorGroups(" << colorGroups.join(QLatin1Char(',')) << ")";
    beginResetModel();
    mColorGroups = colorGroups;
    endResetModel();
}

void LudiaModel::setColorGroups(const QString& colorStr)
{
    qCDebug(lcPeopleModelSteps) << "LudiaModel::setColorGroups(" << colorStr << ")";
    beginResetModel();
    mColorGroups = colorStr.split(QLatin1Char(','), Qt::SkipEmptyParts);
    endResetModel();
}

void LudiaModel::setColorGroupsMode(bool colorGroupsMode)
{
    qCDebug(lcPeopleModelSteps) << "LudiaModel::setColorGroupsMode(" << (colorGroupsMode ? "true" : "false") << ")";
    if (colorGroupsMode == mColorGroupsMode)
        return;
    beginResetModel();
    mColorGroupsMode = colorGroupsMode;
    endResetModel();
    emit colorGroupsModeChanged(colorGroupsMode);
    scheduleSlice();
}

void LudiaModel::setGroupFilter(int groupFilter)
{
    // Back to all people: an update waiting for it goes on.
    struct Resume {
        LudiaModel* m;
        ~Resume() { m->scheduleSlice(); }
    } resume{this};
    qCDebug(lcPeopleModelSteps) << "LudiaModel::setGroupFilter(" << groupFilter << ")";
    // All people shown and still all: the rows stay as they are.
    if (groupFilter < 0 && mGroupFilter < 0)
        return;
    // In person mode the filter decides the rows: views are told at once.
    // Colour-group rows do not depend on it.
    const bool rowsChange = !mColorGroupsMode;
    if (rowsChange)
        beginResetModel();
    mGroupFilter = groupFilter;
    mGroupRows.clear();
    if (groupFilter >= 0) {
        for (int i = 0; i < peopleCount(); ++i) {
            const Person p = person(i);
            if (int(p.list->colorGroup(p.row)) == groupFilter)
                mGroupRows.append(i);
        }
    }
    if (rowsChange)
        endResetModel();
}

// ---- helpers -----------------------------------------------------------------------

void LudiaModel::append(const ClovekData& clovek)
{
    ++mRevision;
    const int position = mLudia.size();
    mLudia.append(clovek);
    mLookups.add(mLudia, position);
    ++mUsedGroups[clovek.colorGrp];
    if (mGroupFilter >= 0 && mGroupFilter == clovek.colorGrp)
        mGroupRows.append(position);
}

QString LudiaModel::displayName(const Person& p) const
{
    // A missing or blank-edged name part leaves no double or edge blank.
    const PeopleList& l = *p.list;
    const QString name = QStringLiteral("%1 %2").arg(l.priez(p.row), l.meno(p.row)).simplified();
    if (mShowPid)
        return QStringLiteral("[%1] %2").arg(l.dochid(p.row), mIdWidth, 10, QLatin1Char('0')).arg(name).trimmed();
    return name;
}

QString LudiaModel::getJoinedName(int index) const
{
    return validIndex(index) ? displayName(person(index)) : QString();
}

QColor LudiaModel::groupColor(int group) const
{
    const QString name = mColorGroups.value(group);
    if (name.isEmpty())
        return QColor();
    QColor color;
    color.setNamedColor(name);
    return color;  // invalid when the name does not parse
}

int LudiaModel::usedPosition(quint8 group) const
{
    auto it = mUsedGroups.constFind(group);
    if (it == mUsedGroups.constEnd())
        return -1;
    return int(std::distance(mUsedGroups.constBegin(), it));
}

// ---- updates by rows ----------------------------------------------------------------

void LudiaModel::setHeld(bool held)
{
    if (held == mHeld)
        return;
    mHeld = held;
    emit heldChanged(held);
    scheduleSlice();
}

bool LudiaModel::updatePending() const
{
    return mHasTarget || mPlanner || mHasPlan;
}

void LudiaModel::setPeople(const PeopleList& people, int idWidth)
{
    qCDebug(lcPeopleModelSteps) << "LudiaModel::setPeople(" << people.size() << ")";
    settle();
    // This list is newer than any update still in the works.
    ++mGeneration;
    mHasTarget = false;
    mTarget.clear();
    if (!mColorGroupsMode && mGroupFilter >= 0) {
        // The shown rows are one group's: they are rebuilt.
        beginResetModel();
        ++mRevision;
        mLudia = people;
        mUsedGroups.clear();
        mGroupRows.clear();
        for (int i = 0; i < mLudia.size(); ++i) {
            ++mUsedGroups[mLudia.colorGroup(i)];
            if (int(mLudia.colorGroup(i)) == mGroupFilter)
                mGroupRows.append(i);
        }
        mLookups.build(mLudia);
        if (idWidth >= 0)
            mIdWidth = idWidth;
        mHasPlan = false;
        mPlan = Plan();
        mLookupsStale = false;
        endResetModel();
        return;
    }
    mPlan = Plan::make(mLudia, people);
    mPlan.idWidth = idWidth < 0 ? mIdWidth : idWidth;
    mPlan.generation = mGeneration;
    mHasPlan = true;
    mNextStep = 0;
    applySteps(-1);
}

void LudiaModel::updatePeople(const PeopleList& people, int idWidth)
{
    qCDebug(lcPeopleModelSteps) << "LudiaModel::updatePeople(" << people.size() << ")";
    ++mGeneration;
    mTarget = people;
    mTargetWidth = idWidth;
    mHasTarget = true;
    // A plan half applied stops where it is: the new one starts from there
    // (its rows stay as they are until the new plan is ready).
    if (mHasPlan) {
        mHasPlan = false;
        mPlan = Plan();
    }
    startPlanning();
}

void LudiaModel::startPlanning()
{
    if (mPlanner || !mHasTarget)
        return;
    mHasTarget = false;
    // Shared copies: neither side changes them while the worker runs.
    const PeopleList old = mLudia;
    const PeopleList incoming = mIncoming;
    const QVector<quint32> rows = mRows;
    const bool mixed = mMixed;
    const PeopleList to = mTarget;
    const int width = mTargetWidth;
    const quint64 generation = mGeneration;
    const quint64 revision = mRevision;
    mPlanner = QThread::create([this, old, incoming, rows, mixed, to, width, generation, revision]() {
        // Rows half way through an older update are compared as one list.
        const PeopleList shown = mixed ? Plan::rowsOf(old, incoming, rows) : old;
        Plan made = Plan::make(shown, to);
        if (mixed) {
            made.shown = shown;
            made.hasShown = true;
        }
        made.idWidth = width;
        made.generation = generation;
        made.revision = revision;
        QMetaObject::invokeMethod(this, [this, made]() { planReady(made); }, Qt::QueuedConnection);
        // The comparison's working tables are freed now.
        FreedMemory::release();
    });
    mPlanner->start(QThread::LowPriority);
}

void LudiaModel::planReady(Plan plan)
{
    if (mPlanner) {
        mPlanner->wait();
        delete mPlanner;
        mPlanner = nullptr;
    }
    if (plan.generation != mGeneration) {
        // Overtaken by a newer list (planned next) or by setPeople().
        startPlanning();
        return;
    }
    if (plan.revision != mRevision) {
        // The rows changed meanwhile: the same list is compared again.
        mHasTarget = true;
        startPlanning();
        return;
    }
    mTarget.clear();
    if (plan.hasShown) {
        // The rows of the update half applied, now as one list of their own:
        // the same people in the same places, so no view hears of it.
        mLudia = plan.shown;
        mMixed = false;
        mRows = QVector<quint32>();
        mIncoming.clear();
        plan.shown.clear();
    }
    mPlan = std::move(plan);
    mHasPlan = true;
    mNextStep = 0;
    scheduleSlice();
}

void LudiaModel::settle()
{
    if (!mMixed)
        return;
    // Wanted again from where the rows now are, unless a newer list waits.
    if (mHasPlan && !mHasTarget) {
        mTarget = mIncoming;
        mTargetWidth = mPlan.idWidth;
        mHasTarget = true;
    }
    mLudia = Plan::rowsOf(mLudia, mIncoming, mRows);
    mMixed = false;
    mRows = QVector<quint32>();
    mIncoming.clear();
    mHasPlan = false;
    mPlan = Plan();
    mNextStep = 0;
    mLookups.build(mLudia);
    mLookupsStale = false;
    ++mRevision;
}

void LudiaModel::scheduleSlice()
{
    if (!mHasPlan || mSliceScheduled || !mayApply())
        return;
    mSliceScheduled = true;
    QTimer::singleShot(0, this, [this]() {
        mSliceScheduled = false;
        if (!mHasPlan || !mayApply())
            return;
        if (!applySteps(SLICE_MS))
            scheduleSlice();
    });
}

bool LudiaModel::applySteps(qint64 budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    QMap<quint8, qint32> counts = mUsedGroups;
    QSet<quint8> touched;
    if (mNextStep == 0 && !mPlan.steps.isEmpty()) {
        // From here on each row is a row of the old list or of the new one.
        mRows = QVector<quint32>();
        mRows.reserve(qMax(mLudia.size(), mPlan.target.size()));
        for (int i = 0; i < mLudia.size(); ++i)
            mRows.append(quint32(i));
        mIncoming = mPlan.target;
        mMixed = true;
    }
    int applied = 0;
    while (mNextStep < mPlan.steps.size()) {
        applyStep(mPlan.steps.at(mNextStep), counts, touched);
        ++mRevision;
        ++mNextStep;
        mLookupsStale = true;
        ++applied;
        if (budgetMs >= 0 && (clock.elapsed() >= budgetMs || (mSliceSteps > 0 && applied >= mSliceSteps)))
            break;
    }
    setUsedGroups(counts, touched);
    // A slice that applied steps leaves the end of the update (the look-ups
    // handed over, the screen told) to the next one.
    if (mNextStep < mPlan.steps.size() || (budgetMs >= 0 && applied > 0))
        return false;
    finishPlan();
    return true;
}

void LudiaModel::applyStep(const Step& step, QMap<quint8, qint32>& counts, QSet<quint8>& touched)
{
    const bool rowsShown = !mColorGroupsMode;  // all people (a filter pauses updates)
    const int last = step.first + step.count - 1;
    auto uncount = [&counts, &touched](quint8 group) {
        touched.insert(group);
        auto it = counts.find(group);
        if (it != counts.end() && --it.value() <= 0)
            counts.erase(it);
    };
    switch (step.kind) {
    case Step::Remove:
        if (rowsShown)
            beginRemoveRows(QModelIndex(), step.first, last);
        for (int i = step.first; i <= last; ++i) {
            const Person p = person(i);
            uncount(p.list->colorGroup(p.row));
        }
        mRows.remove(step.first, step.count);
        if (rowsShown)
            endRemoveRows();
        break;
    case Step::Insert:
        if (rowsShown)
            beginInsertRows(QModelIndex(), step.first, last);
        mRows.insert(step.first, step.count, 0);
        for (int i = step.first; i <= last; ++i) {
            mRows[i] = Plan::NEW_ROW | quint32(i);
            const quint8 group = mIncoming.colorGroup(i);
            ++counts[group];
            touched.insert(group);
        }
        if (rowsShown)
            endInsertRows();
        break;
    case Step::Change:
        for (int i = step.first; i <= last; ++i) {
            const Person p = person(i);
            const quint8 was = p.list->colorGroup(p.row);
            const quint8 now = mIncoming.colorGroup(i);
            touched.insert(now);
            if (was != now) {
                uncount(was);
                ++counts[now];
            } else {
                touched.insert(was);
            }
            mRows[i] = Plan::NEW_ROW | quint32(i);
        }
        if (rowsShown)
            emit dataChanged(index(step.first), index(last));
        break;
    }
}

void LudiaModel::setUsedGroups(const QMap<quint8, qint32>& counts, const QSet<quint8>& touched)
{
    if (!mColorGroupsMode) {
        mUsedGroups = counts;
        return;
    }
    // Groups gone, from the last row up; then groups new, in order; then
    // the counts and member lines of every group row.
    for (int row = mUsedGroups.size() - 1; row >= 0; --row) {
        const quint8 group = quint8(getUsedGrp(row));
        if (counts.contains(group))
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        mUsedGroups.remove(group);
        endRemoveRows();
    }
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (mUsedGroups.contains(it.key()))
            continue;
        const int row = int(std::distance(mUsedGroups.constBegin(), qAsConst(mUsedGroups).lowerBound(it.key())));
        beginInsertRows(QModelIndex(), row, row);
        mUsedGroups.insert(it.key(), it.value());
        endInsertRows();
    }
    mUsedGroups = counts;
    // A tile's member lines are built from the whole list: the tiles
    // touched are told once, when the whole list is applied.
    mTouchedGroups.unite(touched);
}

void LudiaModel::finishPlan()
{
    // The rows are now the new list's, in its order: it becomes the list.
    mLudia = mPlan.target;
    mLookups = std::move(mPlan.lookups);
    mMixed = false;
    mRows = QVector<quint32>();
    mIncoming.clear();
    ++mRevision;
    mLookupsStale = false;
    const bool widthChanged = mPlan.idWidth != mIdWidth;
    mIdWidth = mPlan.idWidth;
    mHasPlan = false;
    mPlan = Plan();
    mNextStep = 0;
    // The old list and the plan's copies are freed now (under a millisecond
    // to hand back at 100,000 people).
    FreedMemory::release();
    if (mColorGroupsMode) {
        for (const quint8 group : qAsConst(mTouchedGroups)) {
            const int row = usedPosition(group);
            if (row >= 0)
                emit dataChanged(index(row), index(row));
        }
    }
    mTouchedGroups.clear();
    // The attendance numbers are shown at the new width.
    if (widthChanged && !mColorGroupsMode && rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {JoinedNameRole});
    emit peopleUpdated();
}
