#include "LudiaModel.h"
#include "Globals.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {
const QString DEFAULT_COLORS = QStringLiteral("#663300,#009900,#ff9900,#cc0000,#cc0099,#663399,#0033cc,#03979f");

// The GUI thread's share of one slice of an update; the rest of a frame (16 ms)
// stays for input and drawing.
const qint64 SLICE_MS = 4;

// Frees a large container in a short-lived thread: freeing 100,000 people
// takes longer than a frame of the GUI thread. The thread is the owner's
// child until it has finished, so that the owner waits for it (a thread
// still freeing while the process ends runs into its teardown).
template <typename T>
void releaseAside(T&& value, QObject* owner)
{
    if (value.size() < 1000)
        return;  // freed here, at once
    QThread* thread = QThread::create([held = std::move(value)]() mutable { held = std::decay_t<T>(); });
    thread->setParent(owner);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}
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
    // The lists still being freed aside.
    const auto releasers = findChildren<QThread*>(QString(), Qt::FindDirectChildrenOnly);
    for (QThread* thread : releasers)
        thread->wait();
}

// ---- rows -------------------------------------------------------------------

int LudiaModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (mColorGroupsMode)
        return mUsedGroups.size();
    return shownPeople().size();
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

    const ClovekData& c = shownPeople().at(row);
    switch (role) {
    case UidRole: return uint(c.uid);
    case DochIdRole: return uint(c.dochid);
    case TitulRole: return c.titul;
    case MenoRole: return c.meno;
    case PriezviskoRole: return c.priez;
    case AdminRole: return uint(c.admin);
    case KartaRole: return c.karta.isEmpty() ? 0 : 1;
    case FingersRole: return int(c.fingers);
    case AccessRole: return c.acc;
    case ColorGroupRole: return int(c.colorGrp);
    case GrpColorRole: return groupColor(c.colorGrp);
    case TextRole:
    case PeopleInGroupText1Role:
    case PeopleInGroupText2Role:
        return QString();
    case PeopleInGroupCountRole: return 0;
    case JoinedNameRole: return displayName(c);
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
    if (debugLevel >= 1)
        qDebug() << "LudiaModel::clear()";
    ++mGeneration;
    mHasTarget = false;
    mTarget.clear();
    mHasPlan = false;
    mPlan = Plan();
    mLookupsStale = false;
    ++mRevision;
    beginResetModel();
    mLudia.clear();
    mByCard.clear();
    mByDochId.clear();
    // The group rows are copies of loaded people: they go with them, so no
    // row of a person who is no longer loaded stays on screen.
    mGroupRows.clear();
    mUsedGroups.clear();
    endResetModel();
}

void LudiaModel::addClovek(const ClovekData& clovek)
{
    if (debugLevel >= 2)
        qDebug() << "LudiaModel::addClovek(" << clovek.withMaskedCard().toString() << ")";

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
}

void LudiaModel::setShowPid(bool showPid)
{
    mShowPid = showPid;
}

// ---- look-ups and getters --------------------------------------------------------

ClovekData LudiaModel::get(int index) const
{
    return validIndex(index) ? mLudia.at(index) : ClovekData();
}

ClovekData LudiaModel::getByDochId(uint dochId) const
{
    return get(indexByDochId(dochId));
}

int LudiaModel::indexByDochId(uint dochId) const
{
    if (mLookupsStale)
        return firstIndexWhere([dochId](const ClovekData& c) { return c.dochid == dochId; });
    return mByDochId.value(dochId, -1);
}

int LudiaModel::indexByCard(QString card) const
{
    if (mLookupsStale)
        return firstIndexWhere([&card](const ClovekData& c) { return c.karta == card; });
    return mByCard.value(card, -1);
}

int LudiaModel::firstIndexWhere(const std::function<bool(const ClovekData&)>& match) const
{
    for (int i = 0; i < mLudia.size(); ++i) {
        if (match(mLudia.at(i)))
            return i;
    }
    return -1;
}

int LudiaModel::getUid(int index) const
{
    return validIndex(index) ? int(mLudia.at(index).uid) : -1;
}

int LudiaModel::getDochId(int index) const
{
    return validIndex(index) ? int(mLudia.at(index).dochid) : -1;
}

QString LudiaModel::getTitul(int index) const
{
    return validIndex(index) ? mLudia.at(index).titul : QStringLiteral("?");
}

QString LudiaModel::getMeno(int index) const
{
    return validIndex(index) ? mLudia.at(index).meno : QStringLiteral("?");
}

QString LudiaModel::getPriez(int index) const
{
    return validIndex(index) ? mLudia.at(index).priez : QStringLiteral("?");
}

int LudiaModel::getAdmin(int index) const
{
    return validIndex(index) ? mLudia.at(index).admin : -1;
}

int LudiaModel::getKarta(int index) const
{
    if (!validIndex(index))
        return -1;
    return mLudia.at(index).karta.isEmpty() ? 0 : 1;
}

QString LudiaModel::getKartaKod(int index) const
{
    return validIndex(index) ? mLudia.at(index).karta : QString();
}

int LudiaModel::getFingers(int index) const
{
    return validIndex(index) ? int(mLudia.at(index).fingers) : -1;
}

bool LudiaModel::getAccess(int index) const
{
    return validIndex(index) ? mLudia.at(index).acc : true;
}

bool LudiaModel::mayRecord(int index) const
{
    return validIndex(index) && mLudia.at(index).mayRecord();
}

uchar LudiaModel::getColorGroup(int index) const
{
    return validIndex(index) ? mLudia.at(index).colorGrp : 0;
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
    if (debugLevel >= 2)
        qDebug() << "LudiaModel::getUsedColor(" << n << ")";
    const int group = getUsedGrp(n);
    if (group < 0)
        return QColor();
    if (debugLevel >= 2)
        qDebug() << "clrStr:" << mColorGroups.value(group);
    return groupColor(group);
}

QString LudiaModel::peopleInGroupText(int n, int part) const
{
    if (debugLevel >= 2)
        qDebug() << "LudiaModel::peopleInGroupText(" << n << part << ")";
    const int group = getUsedGrp(n);
    QList<const ClovekData*> members;
    for (const ClovekData& c : mLudia) {
        if (int(c.colorGrp) == group)
            members.append(&c);
    }
    const int count = members.size();
    const int half = (count + 1) / 2;
    int first = 0;
    int last = count;  // exclusive
    if (part == 1) {
        last = half;
    } else if (part == 2) {
        first = half;
    }
    QString text;
    for (int i = first; i < last; ++i)
        text += displayName(*members.at(i)) + QLatin1Char('\n');
    return text;
}

void LudiaModel::setColorGroups(QStringList colorGroups)
{
    if (debugLevel >= 1)
        qDebug() << "LudiaModel::setColorGroups(" << colorGroups.join(QLatin1Char(',')) << ")";
    beginResetModel();
    mColorGroups = colorGroups;
    endResetModel();
}

void LudiaModel::setColorGroups(const QString& colorStr)
{
    if (debugLevel >= 1)
        qDebug() << "LudiaModel::setColorGroups(" << colorStr << ")";
    beginResetModel();
    mColorGroups = colorStr.split(QLatin1Char(','), Qt::SkipEmptyParts);
    endResetModel();
}

void LudiaModel::setColorGroupsMode(bool colorGroupsMode)
{
    if (debugLevel >= 1)
        qDebug() << "LudiaModel::setColorGroupsMode(" << (colorGroupsMode ? "true" : "false") << ")";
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
    if (debugLevel >= 1)
        qDebug() << "LudiaModel::setGroupFilter(" << groupFilter << ")";
    // In person mode the filter decides the rows: views are told at once.
    // Colour-group rows do not depend on it.
    const bool rowsChange = !mColorGroupsMode;
    if (rowsChange)
        beginResetModel();
    mGroupFilter = groupFilter;
    mGroupRows.clear();
    if (groupFilter >= 0) {
        for (const ClovekData& c : qAsConst(mLudia)) {
            if (int(c.colorGrp) == groupFilter)
                mGroupRows.append(c);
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
    // The first person with a value keeps it.
    if (!mByCard.contains(clovek.karta))
        mByCard.insert(clovek.karta, position);
    if (!mByDochId.contains(clovek.dochid))
        mByDochId.insert(clovek.dochid, position);
    ++mUsedGroups[clovek.colorGrp];
    if (mGroupFilter >= 0 && mGroupFilter == clovek.colorGrp)
        mGroupRows.append(clovek);
}

QString LudiaModel::displayName(const ClovekData& c) const
{
    // A missing or blank-edged name part leaves no double or edge blank.
    const QString name = QStringLiteral("%1 %2").arg(c.priez, c.meno).simplified();
    if (mShowPid)
        return QStringLiteral("[%1] %2").arg(c.dochid, mIdWidth, 10, QLatin1Char('0')).arg(name).trimmed();
    return name;
}

QString LudiaModel::getJoinedName(int index) const
{
    return validIndex(index) ? displayName(mLudia.at(index)) : QString();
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

void LudiaModel::setPeople(QVector<ClovekData> people, int idWidth)
{
    if (debugLevel >= 1)
        qDebug() << "LudiaModel::setPeople(" << people.size() << ")";
    // This list is newer than any update still in the works.
    ++mGeneration;
    mHasTarget = false;
    mTarget.clear();
    if (!mColorGroupsMode && mGroupFilter >= 0) {
        // The shown rows are one group's copies: they are rebuilt.
        beginResetModel();
        ++mRevision;
        mLudia = people;
        mUsedGroups.clear();
        for (const ClovekData& c : qAsConst(mLudia))
            ++mUsedGroups[c.colorGrp];
        mGroupRows.clear();
        for (const ClovekData& c : qAsConst(mLudia)) {
            if (int(c.colorGrp) == mGroupFilter)
                mGroupRows.append(c);
        }
        Plan::buildLookups(mLudia, mByCard, mByDochId);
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
    people.clear();
    applySteps(-1);
}

void LudiaModel::updatePeople(QVector<ClovekData> people, int idWidth)
{
    if (debugLevel >= 1)
        qDebug() << "LudiaModel::updatePeople(" << people.size() << ")";
    ++mGeneration;
    mTarget = std::move(people);
    mTargetWidth = idWidth;
    mHasTarget = true;
    // A plan half applied stops where it is: the new one starts from there.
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
    QVector<ClovekData> from = mLudia;
    QVector<ClovekData> to = mTarget;
    const int width = mTargetWidth;
    const quint64 generation = mGeneration;
    const quint64 revision = mRevision;
    mPlanner = QThread::create([this, from, to, width, generation, revision]() mutable {
        Plan p = Plan::make(from, to);
        // Let go here: the GUI thread may hold the last reference otherwise.
        from = QVector<ClovekData>();
        to = QVector<ClovekData>();
        p.idWidth = width;
        p.generation = generation;
        p.revision = revision;
        QMetaObject::invokeMethod(this, [this, p]() { planReady(p); }, Qt::QueuedConnection);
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
    releaseAside(std::move(mTarget), this);
    mTarget = QVector<ClovekData>();
    mPlan = std::move(plan);
    mHasPlan = true;
    mNextStep = 0;
    scheduleSlice();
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
    // Room for the final list at once, not one growth after another.
    if (mNextStep == 0 && mPlan.size > mLudia.capacity() && !mLudia.isEmpty())
        mLudia.reserve(mPlan.size);
    int applied = 0;
    while (mNextStep < mPlan.steps.size()) {
        applyStep(mPlan.steps.at(mNextStep), counts, touched);
        ++mRevision;
        // The step's rows are now the model's: the plan lets go of them.
        mPlan.steps[mNextStep].rows = QVector<ClovekData>();
        ++mNextStep;
        mLookupsStale = true;
        ++applied;
        if (budgetMs >= 0 && (clock.elapsed() >= budgetMs || (mSliceSteps > 0 && applied >= mSliceSteps)))
            break;
    }
    setUsedGroups(counts, touched);
    if (mNextStep < mPlan.steps.size())
        return false;
    finishPlan();
    return true;
}

void LudiaModel::applyStep(const Step& step, QMap<quint8, qint32>& counts, QSet<quint8>& touched)
{
    const bool rowsShown = !mColorGroupsMode;  // all people (a filter pauses updates)
    const int last = step.first + step.count - 1;
    switch (step.kind) {
    case Step::Remove:
        if (rowsShown)
            beginRemoveRows(QModelIndex(), step.first, last);
        for (int i = step.first; i <= last; ++i) {
            touched.insert(mLudia.at(i).colorGrp);
            auto it = counts.find(mLudia.at(i).colorGrp);
            if (it != counts.end() && --it.value() <= 0)
                counts.erase(it);
        }
        mLudia.erase(mLudia.begin() + step.first, mLudia.begin() + step.first + step.count);
        if (rowsShown)
            endRemoveRows();
        break;
    case Step::Insert:
        if (rowsShown)
            beginInsertRows(QModelIndex(), step.first, last);
        if (mLudia.isEmpty() && step.count >= mPlan.size) {
            mLudia = step.rows;  // the whole list: shares the plan's rows, one copy
        } else {
            // Room for the final list at once: a first list of many steps
            // does not grow (and copy) the rows step after step.
            if (mLudia.capacity() < mPlan.size)
                mLudia.reserve(mPlan.size);
            mLudia.insert(step.first, step.count, ClovekData());
            std::copy(step.rows.cbegin(), step.rows.cend(), mLudia.begin() + step.first);
        }
        for (const ClovekData& c : step.rows) {
            ++counts[c.colorGrp];
            touched.insert(c.colorGrp);
        }
        if (rowsShown)
            endInsertRows();
        break;
    case Step::Change:
        for (int i = 0; i < step.count; ++i) {
            ClovekData& row = mLudia[step.first + i];
            touched.insert(row.colorGrp);
            touched.insert(step.rows.at(i).colorGrp);
            if (row.colorGrp != step.rows.at(i).colorGrp) {
                auto it = counts.find(row.colorGrp);
                if (it != counts.end() && --it.value() <= 0)
                    counts.erase(it);
                ++counts[step.rows.at(i).colorGrp];
            }
            row = step.rows.at(i);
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
    releaseAside(std::move(mByCard), this);
    releaseAside(std::move(mByDochId), this);
    mByCard = std::move(mPlan.byCard);
    mByDochId = std::move(mPlan.byDochId);
    mLookupsStale = false;
    const bool widthChanged = mPlan.idWidth != mIdWidth;
    mIdWidth = mPlan.idWidth;
    mHasPlan = false;
    mPlan = Plan();
    mNextStep = 0;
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
