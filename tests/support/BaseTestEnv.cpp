#include "BaseTestEnv.h"

#include "Base.h"
#include "FileLog.h"
#include "Globals.h"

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

void BaseTestEnv::deleteBase()
{
    delete base;
    base = nullptr;
}

QQmlApplicationEngine& BaseTestEnv::engine() const
{
    if (!mEngine)
        mEngine = std::make_unique<QQmlApplicationEngine>();
    return *mEngine;
}
