/*
 * Imitates a service manager with a JSON object that maps each service name to its properties and
 * a log of operations. The object lives in a state file, or in memory when no file is named. Each
 * query loads it afresh, so changes made to the file by another process are seen at once. The
 * operations that change a service check the loaded state and then go through record(), which
 * merges the new values and logs the operation in one save.
 */
#include "ScriptedServiceControl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QFile>

namespace {
// Writes no "arguments" or "workingDirectory", so arguments() is empty for such a service until
// install() stores them.
QJsonObject toObject(const ScriptedServiceControl::Service& s)
{
    QJsonObject o;
    o.insert(QStringLiteral("installed"), s.installed);
    o.insert(QStringLiteral("running"), s.running);
    o.insert(QStringLiteral("path"), s.path);
    o.insert(QStringLiteral("description"), s.description);
    o.insert(QStringLiteral("startType"), s.startType == ServiceControl::Auto ? QStringLiteral("Auto") : QStringLiteral("Manual"));
    o.insert(QStringLiteral("neverStops"), s.neverStops);
    o.insert(QStringLiteral("neverStarts"), s.neverStarts);
    o.insert(QStringLiteral("log"), QJsonArray());
    return o;
}
}

ScriptedServiceControl::ScriptedServiceControl(const QString& stateFile)
    : mStateFile(stateFile)
{
}

// A missing, unreadable or malformed file gives an empty object, so every service then counts as
// not installed.
QJsonObject ScriptedServiceControl::load()
{
    if (mStateFile.isEmpty())
        return mMemory;
    QFile f(mStateFile);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

void ScriptedServiceControl::save(const QJsonObject& state)
{
    if (mStateFile.isEmpty()) {
        mMemory = state;
        return;
    }
    // QSaveFile writes to a temporary file and replaces the real one on commit, so a reader sees
    // the old state or the new one, not half of it.
    QSaveFile f(mStateFile);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(state).toJson());
        f.commit();
    }
}

QJsonObject ScriptedServiceControl::service(const QString& name)
{
    if (!isValidName(name))
        return QJsonObject();
    return load().value(name).toObject();
}

// Only the keys in changes are overwritten, so flags such as "neverStops" and the earlier log
// entries survive. A name without an entry gets a new one.
void ScriptedServiceControl::record(const QString& name, const QString& op, const QJsonObject& changes)
{
    QJsonObject state = load();
    QJsonObject s = state.value(name).toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        s.insert(it.key(), it.value());
    QJsonArray log = s.value(QStringLiteral("log")).toArray();
    log.append(op);
    s.insert(QStringLiteral("log"), log);
    state.insert(name, s);
    save(state);
}

// Replaces the whole entry, which also empties its log, unlike record().
void ScriptedServiceControl::setService(const QString& name, const Service& service)
{
    QJsonObject state = load();
    state.insert(name, toObject(service));
    save(state);
}

// Prepares a state file without an instance. The file then holds this one service only; whatever
// it held before is gone.
bool ScriptedServiceControl::writeStateFile(const QString& stateFile, const QString& name, const Service& service)
{
    QJsonObject state;
    state.insert(name, toObject(service));
    QSaveFile f(stateFile);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(state).toJson());
    return f.commit();
}

QStringList ScriptedServiceControl::log(const QString& name)
{
    QStringList out;
    const QJsonArray log = service(name).value(QStringLiteral("log")).toArray();
    for (const QJsonValue& v : log)
        out << v.toString();
    return out;
}

bool ScriptedServiceControl::isInstalled(const QString& name)
{
    return service(name).value(QStringLiteral("installed")).toBool();
}

bool ScriptedServiceControl::isRunning(const QString& name)
{
    const QJsonObject s = service(name);
    return s.value(QStringLiteral("installed")).toBool() && s.value(QStringLiteral("running")).toBool();
}

QString ScriptedServiceControl::executablePath(const QString& name)
{
    const QJsonObject s = service(name);
    return s.value(QStringLiteral("installed")).toBool() ? s.value(QStringLiteral("path")).toString() : QString();
}

QString ScriptedServiceControl::description(const QString& name)
{
    return service(name).value(QStringLiteral("description")).toString();
}

ServiceControl::StartType ScriptedServiceControl::startType(const QString& name)
{
    // Only the exact text "Manual" gives Manual; an unknown service or a missing value reads as
    // Auto.
    return service(name).value(QStringLiteral("startType")).toString() == QLatin1String("Manual") ? Manual : Auto;
}

// An attempt on an installed service is logged even when "neverStarts" makes it fail, so a test
// can see that it was made. A service that is not installed leaves no log entry. Starting one that
// already runs succeeds and is logged again.
bool ScriptedServiceControl::start(const QString& name)
{
    const QJsonObject s = service(name);
    if (!s.value(QStringLiteral("installed")).toBool())
        return false;
    const bool starts = !s.value(QStringLiteral("neverStarts")).toBool();
    QJsonObject changes;
    if (starts)
        changes.insert(QStringLiteral("running"), true);
    record(name, QStringLiteral("start"), changes);
    return starts;
}

// With "neverStops" set, the attempt is logged, "running" stays true and the result is false.
bool ScriptedServiceControl::stop(const QString& name)
{
    const QJsonObject s = service(name);
    if (!s.value(QStringLiteral("installed")).toBool())
        return false;
    const bool stops = !s.value(QStringLiteral("neverStops")).toBool();
    QJsonObject changes;
    if (stops)
        changes.insert(QStringLiteral("running"), false);
    record(name, QStringLiteral("stop"), changes);
    return stops;
}

bool ScriptedServiceControl::uninstall(const QString& name)
{
    const QJsonObject s = service(name);
    if (!s.value(QStringLiteral("installed")).toBool())
        return false;
    if (s.value(QStringLiteral("running")).toBool())
        stop(name);
    // The state is loaded again because s still holds the values from before stop(). A service
    // that refuses to stop ends here, still installed, with "stop" in its log but no "uninstall".
    if (service(name).value(QStringLiteral("running")).toBool())
        return false;
    QJsonObject changes;
    // The entry is only marked, not removed, so log() and description() still answer after an
    // uninstall.
    changes.insert(QStringLiteral("installed"), false);
    record(name, QStringLiteral("uninstall"), changes);
    return true;
}

bool ScriptedServiceControl::install(const QString& name, const QString& program, const QStringList& arguments,
                                     const QString& workingDirectory)
{
    // An installed service must be uninstalled first; its program and arguments are not replaced
    // in place.
    if (!isValidName(name) || service(name).value(QStringLiteral("installed")).toBool())
        return false;
    QJsonObject changes;
    // Merged over any entry left by an earlier uninstall: its log, description, start type and
    // never flags carry over. The service is left stopped until start() is called.
    changes.insert(QStringLiteral("installed"), true);
    changes.insert(QStringLiteral("running"), false);
    changes.insert(QStringLiteral("path"), program);
    changes.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
    changes.insert(QStringLiteral("workingDirectory"), workingDirectory);
    record(name, QStringLiteral("install"), changes);
    return true;
}

QStringList ScriptedServiceControl::arguments(const QString& name)
{
    QStringList out;
    const QJsonArray args = service(name).value(QStringLiteral("arguments")).toArray();
    for (const QJsonValue& v : args)
        out << v.toString();
    return out;
}
