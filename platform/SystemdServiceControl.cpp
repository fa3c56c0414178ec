/*
 * Controls services by running the systemctl program given to the constructor. Queries parse the
 * output of one "show" call and changes run one command per unit; nothing is cached, so a query
 * costs a process and waits for it. install() and uninstall() also write and delete unit files,
 * and then make systemd read its units again. Names are checked before they reach a command or a
 * path.
 */
#include "SystemdServiceControl.h"
#include "LogUnit.h"
#include "ProcessRunner.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

TEV_LOG_UNIT(lcSystemd, "tev.systemd")

SystemdServiceControl::SystemdServiceControl(const QString& program, const QString& unitDir)
    : mProgram(program)
    , mUnitDir(unitDir)
{
}

// Returns an empty map on failure, so the queries then answer not installed, not running, an empty
// text or Manual.
QMap<QString, QString> SystemdServiceControl::show(const QString& name)
{
    QMap<QString, QString> values;
    if (!isValidName(name)) {
        qCWarning(lcSystemd) << "Service name refused:" << name;
        return values;
    }
    // The "--" ends the options, so the name after it is taken as a unit.
    const ProcessRunner::Result r = ProcessRunner::run(
            mProgram,
            {QStringLiteral("show"), QStringLiteral("--property=LoadState,ActiveState,ExecStart,Description,UnitFileState"),
             QStringLiteral("--"), name},
            startLimitMs, finishLimitMs, QString(), ProcessRunner::BlockEvents);
    if (!r.ok()) {
        qCWarning(lcSystemd) << "systemctl show failed for" << name << "exit code:" << r.exitCode;
        return values;
    }
    const QStringList lines = QString::fromLocal8Bit(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // Splits at the first "=" only, because values such as that of ExecStart contain more of
        // them.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1).trimmed());
    }
    return values;
}

bool SystemdServiceControl::runCommand(const QString& command, const QString& name)
{
    if (!isValidName(name)) {
        qCWarning(lcSystemd) << "Service name refused:" << name;
        return false;
    }
    const ProcessRunner::Result r =
            ProcessRunner::run(mProgram, {command, QStringLiteral("--"), name}, startLimitMs, finishLimitMs,
                               QString(), ProcessRunner::BlockEvents);
    if (!r.ok()) {
        qCWarning(lcSystemd) << "systemctl" << command << name << "failed, exit code:" << r.exitCode
                             << (r.finished ? "" : "(not finished in time)");
        return false;
    }
    return true;
}

bool SystemdServiceControl::isInstalled(const QString& name)
{
    // systemctl show also succeeds for an unknown unit and reports it as "not-found", so the state
    // decides, not the exit code.
    const QString load = show(name).value(QStringLiteral("LoadState"));
    return load == QLatin1String("loaded");
}

bool SystemdServiceControl::isRunning(const QString& name)
{
    const QMap<QString, QString> v = show(name);
    if (v.value(QStringLiteral("LoadState")) != QLatin1String("loaded"))
        return false;
    const QString active = v.value(QStringLiteral("ActiveState"));
    // Transitional states such as "deactivating" count as running, so stop() does not report
    // success while the service is still ending.
    return !active.isEmpty() && active != QLatin1String("inactive") && active != QLatin1String("failed");
}

QString SystemdServiceControl::executablePath(const QString& name)
{
    // "{ path=/opt/x/ZHL ; argv[]=/opt/x/ZHL -d ; ... }"
    const QString exec = show(name).value(QStringLiteral("ExecStart"));
    // For "{ path=/opt/x/ZHL ; ..." p is 2 and end is 17, so 10 characters from position 7 are
    // taken: "/opt/x/ZHL". Without " ;" the rest of the text is used.
    const int p = exec.indexOf(QLatin1String("path="));
    if (p < 0)
        return QString();
    const int end = exec.indexOf(QLatin1String(" ;"), p);
    return exec.mid(p + 5, end < 0 ? -1 : end - p - 5).trimmed();
}

QString SystemdServiceControl::description(const QString& name)
{
    return show(name).value(QStringLiteral("Description"));
}

ServiceControl::StartType SystemdServiceControl::startType(const QString& name)
{
    // Other states, such as "static" or "disabled", read as Manual.
    return show(name).value(QStringLiteral("UnitFileState")) == QLatin1String("enabled") ? Auto : Manual;
}

bool SystemdServiceControl::start(const QString& name)
{
    return runCommand(QStringLiteral("start"), name);
}

bool SystemdServiceControl::stop(const QString& name)
{
    if (!runCommand(QStringLiteral("stop"), name))
        return false;
    // The command's success is not enough; the state is asked for once more.
    return !isRunning(name);
}

bool SystemdServiceControl::uninstall(const QString& name)
{
    // Disabling comes first, while the unit file still exists. It does not end a running service,
    // hence the separate stop; if that fails, the unit file stays but the service is already
    // disabled.
    if (!runCommand(QStringLiteral("disable"), name) || (isRunning(name) && !stop(name)))
        return false;
    // A unit that install wrote goes with the service; one that a package
    // installed elsewhere belongs to the package and stays, stopped and
    // disabled.
    const QString unitFile = unitFilePath(name);
    if (!QFileInfo::exists(unitFile))
        return true;
    if (!QFile::remove(unitFile)) {
        qCWarning(lcSystemd) << "Service" << name << "unit file cannot be removed:" << unitFile;
        return false;
    }
    // Until a reload, systemd would go on using the deleted definition.
    return reload();
}

QString SystemdServiceControl::unitFilePath(const QString& name) const
{
    return mUnitDir + QLatin1Char('/') + name + QStringLiteral(".service");
}

bool SystemdServiceControl::reload()
{
    const ProcessRunner::Result r = ProcessRunner::run(mProgram, {QStringLiteral("daemon-reload")}, startLimitMs,
                                                       finishLimitMs, QString(), ProcessRunner::BlockEvents);
    if (!r.ok()) {
        qCWarning(lcSystemd) << "systemctl daemon-reload failed, exit code:" << r.exitCode
                             << (r.finished ? "" : "(not finished in time)");
        return false;
    }
    return true;
}

// Quotes one word for ExecStart=, where systemd would otherwise interpret quotes, backslashes and
// "%". The text 50% "x" becomes "50%% \"x\"". Only arguments get "$" doubled, against variable
// expansion. A newline turns into \x0a, so it cannot end the line.
QString SystemdServiceControl::execWord(const QString& word, bool argument)
{
    QString out(QLatin1Char('"'));
    for (const QChar c : word) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('"'))
            out += QLatin1String("\\\"");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('%'))
            out += QLatin1String("%%");
        else if (argument && c == QLatin1Char('$'))
            out += QLatin1String("$$");
        else if (u < 0x20 || u == 0x7f)
            out += QString::asprintf("\\x%02x", unsigned(u));
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

bool SystemdServiceControl::install(const QString& name, const QString& program, const QStringList& arguments,
                                    const QString& workingDirectory)
{
    if (!isValidName(name)) {
        qCWarning(lcSystemd) << "Service name refused:" << name;
        return false;
    }
    if (!program.startsWith(QLatin1Char('/'))) {
        qCWarning(lcSystemd) << "Service" << name << "needs an absolute program path:" << program;
        return false;
    }
    // WorkingDirectory= takes the rest of its line as it stands.
    const bool dirUsable = workingDirectory.isEmpty()
            || (workingDirectory.startsWith(QLatin1Char('/')) && workingDirectory == workingDirectory.trimmed()
                && !workingDirectory.endsWith(QLatin1Char('\\'))
                && std::none_of(workingDirectory.begin(), workingDirectory.end(),
                                [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }));
    // The value is written unquoted: a newline would begin another setting, a final backslash
    // would join the next line, and outer blanks would be lost. An empty folder is accepted and
    // writes no setting.
    if (!dirUsable) {
        qCWarning(lcSystemd) << "Service" << name << "working folder refused:" << workingDirectory;
        return false;
    }
    const QString unitFile = unitFilePath(name);
    // The file test finds a unit that systemd has not loaded yet, the query one that is installed
    // in another folder.
    if (QFileInfo::exists(unitFile) || isInstalled(name)) {
        qCWarning(lcSystemd) << "Service already installed:" << name;
        return false;
    }

    // The program /opt/x/ZHL with the argument -d gives "/opt/x/ZHL" "-d", each word in its own
    // quotes.
    QStringList exec{execWord(program, false)};
    for (const QString& a : arguments)
        exec << execWord(a, true);
    // Both texts are filled in by one arg() call, so a "%1" inside an argument is not taken for a
    // placeholder.
    QString unit = QStringLiteral("[Unit]\nDescription=%1\n\n[Service]\nType=simple\nExecStart=%2\n")
                           .arg(name, exec.join(QLatin1Char(' ')));
    if (!workingDirectory.isEmpty())
        unit += QStringLiteral("WorkingDirectory=%1\n")
                        .arg(QString(workingDirectory).replace(QLatin1Char('%'), QLatin1String("%%")));
    // Takes effect only when the unit is enabled, which is not done here, so the new service reads
    // as Manual.
    unit += QStringLiteral("\n[Install]\nWantedBy=multi-user.target\n");

    QSaveFile file(unitFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(unit.toUtf8()) < 0 || !file.commit()) {
        qCWarning(lcSystemd) << "Service" << name << "unit file cannot be written:" << unitFile;
        return false;
    }
    // Without the removal, a repeated install() would find the file and refuse the name as taken.
    if (!reload()) {
        qCWarning(lcSystemd) << "Service" << name << "not installed, unit removed:" << unitFile;
        QFile::remove(unitFile);
        return false;
    }
    return true;
}
