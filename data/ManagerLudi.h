#ifndef MANAGERLUDI_H
#define MANAGERLUDI_H

#include "ClovekData.h"
#include "PeopleList.h"

#include <QObject>
#include <QString>

class DataDBManager;
class QThread;
class LudiaModel;

// The screens' service for the list of people: reloads the people model and
// adds, edits and deletes people in the data database, with the checks that
// make screen input safe to store. The editing slots leave the model alone; a
// screen that changes people reloads it with obnovModelData() (at once) or
// obnovModelNaPozadi() (read in a worker thread, the model then updates its
// rows in slices while the list is not held).
class ManagerLudi : public QObject
{
    Q_OBJECT
public:
    ManagerLudi(LudiaModel* model, DataDBManager* db, QObject* parent = nullptr);
    ~ManagerLudi() override;

    // The model is still empty and a list read in the background is on its
    // way into it (the screen's first list): a card not found yet may be.
    Q_INVOKABLE bool firstListPending() const { return mFirstListPending; }

signals:
    // The people list was read into the model; people: the whole list's count.
    void peopleListLoaded(int people);

public slots:
    void obnovModelData();
    void obnovModelNaPozadi();
    bool pridajCloveka(uint dochid, QString titul, QString meno, QString priez, uint admin);
    bool upravCloveka(uint uid, uint dochid, QString titul, QString meno, QString priez, uint admin);
    bool zmazCloveka(uint uid);
    bool priradKartu(uint uid, QString karta);
    bool existujeAdmin();

private:
    void listRead(bool ok, const PeopleList& people, int idWidth);

    LudiaModel* mModel = nullptr;
    QThread* mReader = nullptr;
    bool mReadAgain = false;
    bool mFirstListPending = false;
    DataDBManager* mDb = nullptr;
};

#endif // MANAGERLUDI_H
