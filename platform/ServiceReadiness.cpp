#include "ServiceReadiness.h"
#include "LogUnit.h"

#include <QDebug>
#include <QFile>
#include <QtGlobal>

TEV_LOG_UNIT(lcReadiness, "tev.readiness")

namespace {
const char* const READY_FILE_VARIABLE = "TEV_READY_FILE";
}

bool ServiceReadiness::expected()
{
    return !qEnvironmentVariableIsEmpty(READY_FILE_VARIABLE);
}

bool ServiceReadiness::notifyReady()
{
    if (!expected())
        return false;
    // The variable stays set: the updater that the terminal hands over to
    // inherits it, and writes nothing; its end ends the session, and the
    // service then starts the new version and waits for its notice.
    QFile file(qEnvironmentVariable(READY_FILE_VARIABLE));
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcReadiness).noquote() << "ServiceReadiness: readiness notice" << file.fileName()
                                         << "NOT written:" << file.errorString();
        return false;
    }
    file.close();
    qCDebug(lcReadiness).noquote() << "ServiceReadiness: the service was told that the terminal is up (" + file.fileName() + ")";
    return true;
}
