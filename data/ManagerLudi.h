#ifndef MANAGERLUDI_H
#define MANAGERLUDI_H

#include <QObject>
#include <QString>

class DataDBManager;
class LudiaModel;

// The screens' service for the list of people: reloads the people model and
// adds, edits and deletes people in the data database, with the checks that
// make screen input safe to store. The editing slots leave the model alone; a
// screen that changes people reloads it with obnovModelData().
class ManagerLudi : public QObject
{
    Q_OBJECT
public:
    ManagerLudi(LudiaModel* model, DataDBManager* db, QObject* parent = nullptr);

public slots:
    void obnovModelData();
    bool pridajCloveka(uint dochid, QString titul, QString meno, QString priez, uint admin);
    bool upravCloveka(uint uid, uint dochid, QString titul, QString meno, QString priez, uint admin);
    bool zmazCloveka(uint uid);
    bool priradKartu(uint uid, QString karta);
    bool existujeAdmin();

private:
    LudiaModel* mModel = nullptr;
    DataDBManager* mDb = nullptr;
};

#endif // MANAGERLUDI_H
