/*
 * Serves the event kinds to views by role name and to direct callers by row number. A refill is
 * clear() followed by one addPrerusenie() per kind. Rows keep the order in which they were added,
 * since nothing here sorts by poradie.
 */
#include "PrerusenieModel.h"

PrerusenieModel::PrerusenieModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

PrerusenieModel::~PrerusenieModel() = default;

int PrerusenieModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : mList.size();
}

QVariant PrerusenieModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // An invalid index has row -1, so it ends here as well.
    if (row < 0 || row >= mList.size())
        return QVariant();
    const Prerusenie& p = mList.at(row);
    switch (role) {
    case PidRole: return p.pid;
    case NazovRole: return p.nazov;
    case SkratkaRole: return p.skratka;
    case VahaRole: return p.poradie;
    default: return QVariant();
    }
}

QHash<int, QByteArray> PrerusenieModel::roleNames() const
{
    return {
        {PidRole, "pid"},
        {NazovRole, "nazov"},
        {SkratkaRole, "skratka"},
        {VahaRole, "vaha"},
    };
}

void PrerusenieModel::clear()
{
    beginResetModel();
    mList.clear();
    endResetModel();
}

void PrerusenieModel::addPrerusenie(const Prerusenie& kind)
{
    const int n = mList.size();
    // The new row's number is the old size: with 4 kinds stored, row 4 is announced before the
    // append.
    beginInsertRows(QModelIndex(), n, n);
    mList.append(kind);
    endInsertRows();
}

int PrerusenieModel::getPid(int index)
{
    // With 3 kinds stored, index 3 or -1 gives -1 instead of reading outside the list.
    return index >= 0 && index < mList.size() ? mList.at(index).pid : -1;
}

QString PrerusenieModel::getNazov(int index)
{
    return index >= 0 && index < mList.size() ? mList.at(index).nazov : QStringLiteral("?");
}

QString PrerusenieModel::getSkratka(int index)
{
    return index >= 0 && index < mList.size() ? mList.at(index).skratka : QStringLiteral("?");
}

int PrerusenieModel::getVaha(int index)
{
    return index >= 0 && index < mList.size() ? mList.at(index).poradie : 0;
}
