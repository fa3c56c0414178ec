#ifndef BASETESTENV_H
#define BASETESTENV_H

#include "Base.h"
#include "TerminalFolder.h"

#include <QQmlApplicationEngine>

#include <memory>

class NetworkManager;

// What a controller built by BaseTestEnv gets besides the folder's settings.
struct BaseParts
{
    NetworkManager* network = nullptr;
    bool engine = true;   // the environment's QML engine; false: none
    bool journal = true;  // tev.log in the folder; false: no journal
    // What assembleBase makes on the folder for the controller, as init
    // would: tev.db, the event kinds and data.db; the attendance server's
    // client (its settings read); its sync (needs both); the cloud client.
    bool stores = false;
    bool server = false;
    bool sync = false;
    bool cloud = false;
};

// A controller on a fresh terminal folder (TerminalFolder): the test writes
// what the controller should find (tev.ini, tev.db, data.db), then builds it.
// The environment owns the controller it builds and its QML engine, and tears
// them down in that order before the settings and the folder.
class BaseTestEnv : public TerminalFolder
{
public:
    explicit BaseTestEnv(const QByteArray& ini = QByteArray());
    ~BaseTestEnv() override;

    // A controller of the caller's, on the folder's settings; not initialised.
    std::unique_ptr<Base> makeBase(const BaseParts& parts = BaseParts());
    // Builds the environment's own controller (base), replacing one it had.
    Base* createBase(const BaseParts& parts = BaseParts());
    // createBase, then init.
    Base* startBase(const BaseParts& parts = BaseParts());
    // createBase, then the parts the caller asked for handed to it
    // (Base::assemble): a controller with its units and no screens, not
    // started. The parts made are in made.
    Base* assembleBase(const BaseParts& parts = BaseParts());
    void deleteBase();

    // The QML engine the controllers get (made on first use).
    QQmlApplicationEngine& engine() const;

    Base* base = nullptr; // owned; see createBase
    Base::Parts made;     // what assembleBase handed to base (base owns it)

private:
    mutable std::unique_ptr<QQmlApplicationEngine> mEngine;
};

#endif // BASETESTENV_H
