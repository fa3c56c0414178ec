#ifndef PRERUSENIEMODEL_H
#define PRERUSENIEMODEL_H

#include "Prerusenie.h"

#include <QAbstractListModel>
#include <QList>

// The event kinds shown as the attendance screen's buttons (context property
// "prerusModel"); filled as a whole by CiselnikyDBManager::nacitajPrerusenia.
class PrerusenieModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        PidRole = Qt::UserRole + 1,  // 257 "pid"
        NazovRole,                   // 258 "nazov"
        SkratkaRole,                 // 259 "skratka"
        VahaRole                     // 260 "vaha"
    };

    explicit PrerusenieModel(QObject* parent = nullptr);
    ~PrerusenieModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void clear();
    void addPrerusenie(const Prerusenie& kind);

public slots:
    int getPid(int index);
    QString getNazov(int index);
    QString getSkratka(int index);
    int getVaha(int index);

private:
    QList<Prerusenie> mList;
};

#endif // PRERUSENIEMODEL_H
