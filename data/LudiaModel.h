#ifndef LUDIAMODEL_H
#define LUDIAMODEL_H

#include "ClovekData.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>

// The list model of the terminal's people. Person mode shows one row per
// person (all of them, or only the people of one colour group); colour-group
// mode shows one row per colour group in use, in ascending group index.
// Look-ups and index getters always address the full people list.
class LudiaModel : public QAbstractListModel
{
    Q_OBJECT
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

    // For the program's own code (the people store and the controller).
    void clear();
    void addClovek(const ClovekData& clovek);
    void setShowPid(bool showPid);
    int getUsedGrp(int n) const;
    int getUsedCount(int n) const;
    QColor getUsedColor(int n) const;
    QString peopleInGroupText(int n, int part) const;

signals:
    void colorGroupsModeChanged(bool colorGroupsMode);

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

    // Stores a person in the list, the look-up indexes, the group counts and,
    // under a matching filter, the group rows.
    void append(const ClovekData& clovek);
    bool validIndex(int index) const { return index >= 0 && index < mLudia.size(); }
    QString displayName(const ClovekData& c) const;
    QColor groupColor(int group) const;
    // Position of a group among the used groups (ascending index); -1 when unused.
    int usedPosition(quint8 group) const;
    // The people currently shown in person mode.
    const QList<ClovekData>& shownPeople() const { return mGroupFilter < 0 ? mLudia : mGroupRows; }

    QList<ClovekData> mLudia;
    // Position of the first person with a card text / attendance number, so
    // a card read does not walk the whole list.
    QHash<QString, int> mByCard;
    QHash<quint32, int> mByDochId;
    QList<ClovekData> mGroupRows;
    QStringList mColorGroups;
    bool mColorGroupsMode = false;
    QMap<quint8, qint32> mUsedGroups;
    int mGroupFilter = -1;
    bool mShowPid = true;
};

#endif // LUDIAMODEL_H
