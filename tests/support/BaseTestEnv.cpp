/*
 * Builds controllers on a test's working folder and owns the one kept in base. createBase(),
 * startBase() and assembleBase() share one path: deleteBase() removes the previous controller,
 * then makeBase() builds the next. After that the first leaves it uninitialised, the second calls
 * init() and the third hands it the chosen parts.
 */
#include "BaseTestEnv.h"

#include "Base.h"
#include "CiselnikyDBManager.h"
#include "DBSync.h"
#include "DataDBManager.h"
#include "FileLog.h"
#include "Globals.h"
#include "Kyvor.h"
#include "MysqlManager.h"
#include "PrerusenieModel.h"

#include <QQmlApplicationEngine>

BaseTestEnv::BaseTestEnv(const QByteArray& ini)
    : TerminalFolder(ini)
{
}

BaseTestEnv::~BaseTestEnv()
{
    deleteBase();
    mEngine.reset();
}

std::unique_ptr<Base> BaseTestEnv::makeBase(const BaseParts& parts)
{
    // The controller takes the journal's file name; the object may go.
    FileLog journal(LOG_FILE);
    // engine() is called only when asked for, so a controller without screens does not bring a QML
    // engine into being.
    return std::make_unique<Base>(settings.get(), parts.network, parts.journal ? &journal : nullptr,
                                  parts.engine ? &engine() : nullptr);
}

Base* BaseTestEnv::createBase(const BaseParts& parts)
{
    deleteBase();
    base = makeBase(parts).release();
    return base;
}

Base* BaseTestEnv::startBase(const BaseParts& parts)
{
    createBase(parts)->init();
    return base;
}

Base* BaseTestEnv::assembleBase(const BaseParts& parts)
{
    createBase(parts);
    made = Base::Parts();
    if (parts.stores) {
        made.codeLists = new CiselnikyDBManager(CISDB_FILE, true);
        made.kinds = new PrerusenieModel;
        made.store = new DataDBManager(DATA_DB_FILE, true);
    }
    if (parts.server) {
        made.server = new MysqlManager(nullptr, settings.get(), base);
        made.server->loadSettings();
    }
    // Must come after the stores and the server, whose pointers it takes.
    if (parts.sync)
        made.sync = new DBSync(made.codeLists, made.store, made.server, made.kinds, settings.get(), base);
    if (parts.cloud)
        made.cloud = new Kyvor(settings.get(), base, base);
    base->assemble(made);
    return base;
}

void BaseTestEnv::deleteBase()
{
    delete base;
    base = nullptr;
    // The parts belonged to the deleted controller, so the pointers to them are dropped with it.
    made = Base::Parts();
}

QQmlApplicationEngine& BaseTestEnv::engine() const
{
    if (!mEngine)
        mEngine = std::make_unique<QQmlApplicationEngine>();
    return *mEngine;
}
