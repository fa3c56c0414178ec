#include "LudiaModel.h"
#include "DataDBManager.h"
#include "Globals.h"

#include <QDebug>

namespace {
const QString DEFAULT_COLORS = QStringLiteral("#663300,#009900,#ff9900,#cc0000,#cc0099,#663399,#0033cc,#03979f");
}

LudiaModel::LudiaModel(QObject* parent)
    : QAbstractListModel(parent)
    , mColorGroups(DEFAULT_COLORS.split(QLatin1Char(','), Qt::SkipEmptyParts))
{
}

LudiaModel::~LudiaModel() = default;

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
    return mByDochId.value(dochId, -1);
}

int LudiaModel::indexByCard(QString card) const
{
    return mByCard.value(card, -1);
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
}

void LudiaModel::setGroupFilter(int groupFilter)
{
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
        return QStringLiteral("[%1] %2").arg(c.dochid, int(dochIdWidth), 10, QLatin1Char('0')).arg(name).trimmed();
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
