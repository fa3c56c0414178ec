/*
 * Runs services as detached processes and keeps their state in files, so programs that share the
 * folder see the same services. install() writes a registration; start() reads it, launches the
 * program through two forks and records its pid and start time. The running check, stop() and
 * uninstall() compare that record with /proc before they act. Failures come back as return values,
 * with a warning from the operations that change something.
 */
#include "SupervisorServiceControl.h"
#include "LogUnit.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

TEV_LOG_UNIT(lcSupervisor, "tev.supervisor")

namespace {

const char* const kProgram = "program";
const char* const kArguments = "arguments";
const char* const kWorkingDirectory = "workingDirectory";
const char* const kDescription = "description";
const char* const kStartType = "startType";

// How long a process that got SIGKILL may take to disappear.
const int killLimitMs = 5000;

// What spawnDetached() reports. An error of 0 means that no failed start was reported; pid is then
// set, though the process may have ended since.
struct Spawned {
    pid_t pid = -1;
    qint64 startTime = -1;  // -1: the process had already ended
    int error = 0;          // errno of a failed start
};

// A pipe may deliver fewer bytes than asked for, hence the loop. An end of file before size bytes
// gives false, which is how spawnDetached() learns that the exec went through.
bool readAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Makes no call but write(), so the forked children may use it. An error ends it silently, and the
// reader then sees too few bytes.
void writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= size_t(n);
    }
}

// Sets the descriptor to -1, so a second call does nothing; spawnDetached() relies on this when it
// closes the hold pipe early and again at its end.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The grandchild of spawnDetached(): a session of its own, default signal
// handling, the working folder, standard input from /dev/null and output into
// logFd, then the program. Only async-signal-safe calls. When the program
// cannot be started, errno goes into errFd and the process ends.
[[noreturn]] void execGrandchild(const QByteArray& program, char* const* argv, const QByteArray& workDir, int nullFd,
                                 int logFd, int errFd)
{
    int err = 0;
    ::setsid();
    // A signal mask survives fork and exec. A SIGTERM blocked in the caller would stay blocked in
    // the service, and stop() would have to wait for its SIGKILL.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    // Ignored signals would stay ignored across the exec. The calls for SIGKILL and SIGSTOP fail,
    // which does no harm, so results are not checked.
    for (int s = 1; s < NSIG; ++s)
        ::sigaction(s, &dfl, nullptr);
    // An empty working folder keeps the caller's. The copies that dup2() makes on 0, 1 and 2 lack
    // the close-on-exec flag, so they stay open in the program.
    if (!workDir.isEmpty() && ::chdir(workDir.constData()) != 0) {
        err = errno;
    } else if (::dup2(nullFd, 0) < 0 || ::dup2(logFd, 1) < 0 || ::dup2(logFd, 2) < 0) {
        err = errno;
    } else {
        // Moves the error pipe to descriptor 3, so that everything from 4 up can be closed in one
        // call. dup2() drops the close-on-exec flag, so it is set again; without it the program
        // would hold the pipe open and the caller would wait for its end. If the move fails, the
        // pipe keeps its number and nothing is closed in bulk.
        int execErrFd = errFd;
        if (execErrFd != 3 && ::dup2(execErrFd, 3) == 3) {
            ::fcntl(3, F_SETFD, FD_CLOEXEC);
            execErrFd = 3;
        }
        if (execErrFd == 3)
            ::close_range(4, ~0U, 0);
        ::execv(program.constData(), argv);
        // Reached only when the exec failed. The pipe's old number may be closed by now, so the
        // error goes to its current one.
        err = errno;
        errFd = execErrFd;
    }
    // The exit that follows skips exit handlers and stdio buffers, which are copies of the
    // caller's.
    writeAll(errFd, &err, sizeof err);
    ::_exit(127);
}

// Starts program with argv in a session of its own (its pid is the session
// id), standard input from /dev/null, output and errors appended to logFd.
// The program runs as a grandchild, so it is never left as a zombie of this
// process; the intermediate child stays until the grandchild's start time
// has been read, so that pid cannot be taken over in between.
Spawned spawnDetached(const QByteArray& program, const std::vector<QByteArray>& args, const QByteArray& workDir,
                      int logFd)
{
    Spawned result;
    // Built before the fork, because allocating memory in the child of a threaded program could
    // deadlock. The pointers refer into args, which must stay unchanged until the exec.
    std::vector<char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(const_cast<char*>(a.constData()));
    argv.push_back(nullptr);

    int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The first pipe carries the grandchild's pid, the second the errno of a failed start, and the
    // third keeps the intermediate child waiting. Starting at -1 lets the failure path close just
    // those that were opened.
    int pidPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int holdPipe[2] = {-1, -1};
    if (nullFd < 0 || ::pipe2(pidPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0
        || ::pipe2(holdPipe, O_CLOEXEC) != 0) {
        // Saved before the closing calls below, which could change errno.
        result.error = errno;
        for (int* fd : {&nullFd, &pidPipe[0], &pidPipe[1], &errPipe[0], &errPipe[1], &holdPipe[0], &holdPipe[1]})
            closeFd(*fd);
        return result;
    }

    const pid_t starter = ::getpid();
    const pid_t first = ::fork();
    if (first == 0) {
        // Only async-signal-safe calls from here on. The hold pipe's write
        // end stays with the parent alone, so its closing is seen here.
        // This copy of the caller ends with it, however the caller ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A caller that died before the prctl() above sends no death signal any more; the changed
        // parent pid shows that case.
        if (::getppid() != starter)
            ::_exit(0);
        ::close(holdPipe[1]);
        const pid_t second = ::fork();
        if (second == 0)
            execGrandchild(program, argv.data(), workDir, nullFd, logFd, errPipe[1]);
        // When the second fork fails, this sends -1, which the caller turns into EAGAIN.
        writeAll(pidPipe[1], &second, sizeof second);
        // Held until the caller read the start time, and never longer than a
        // minute, whoever else might hold the pipe.
        struct pollfd hold = {holdPipe[0], POLLIN, 0};
        // Closing the pipe's last write end wakes the poll; nothing is ever written to it.
        while (::poll(&hold, 1, 60000) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }

    // The caller's copies of the write ends must go before it reads, or the reads below would
    // never see an end of file.
    closeFd(nullFd);
    closeFd(pidPipe[1]);
    closeFd(errPipe[1]);
    closeFd(holdPipe[0]);
    if (first < 0) {
        result.error = errno;
    } else {
        pid_t second = -1;
        if (!readAll(pidPipe[0], &second, sizeof second) || second <= 0) {
            result.error = EAGAIN;
        } else {
            result.pid = second;
            // An exec changes neither pid nor start time, so it does not matter whether the
            // program has already replaced the fork here.
            result.startTime = SupervisorServiceControl::processStartTime(second);
        }
        // Releases the intermediate child; the wait after it reaps that child, so it does not
        // remain as a zombie.
        closeFd(holdPipe[1]);
        while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
        }
        int err = 0;
        // Waits until the grandchild has started the program or failed. A successful exec closes
        // the pipe with no data, readAll() returns false and error stays 0. A missing program
        // sends ENOENT, which start() then logs.
        if (result.pid > 0 && readAll(errPipe[0], &err, sizeof err)) {
            result.error = err ? err : EINVAL;
            result.startTime = -1;
        }
    }
    closeFd(pidPipe[0]);
    closeFd(errPipe[0]);
    closeFd(holdPipe[1]);
    return result;
}

// Signals the service's process group (the service is its leader), or the
// process alone when it left its group.
void signalService(qint64 pid, int signal)
{
    if (::kill(-pid_t(pid), signal) != 0)
        ::kill(pid_t(pid), signal);
}

// The process counts as gone once its start time reads differently: -1 when it ended or is a
// zombie, another number when the pid was reused. The check comes before the limit, so even a
// limit of 0 looks once.
bool waitGone(qint64 pid, qint64 startTime, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (SupervisorServiceControl::processStartTime(pid) != startTime)
            return true;
        if (timer.elapsed() >= limitMs)
            return false;
        QThread::msleep(10);
    }
}

// For the operations that change something. Names become file names, and the permitted characters
// exclude "/", so a name cannot lead into another folder.
bool refused(const QString& name)
{
    if (ServiceControl::isValidName(name))
        return false;
    qCWarning(lcSupervisor) << "Service name refused:" << name;
    return true;
}

} // namespace

SupervisorServiceControl::SupervisorServiceControl(const QString& registryDir)
    : mRegistryDir(registryDir)
{
}

// This and the next two only join text; the operations here check the name first, through
// isInstalled() or refused().
QString SupervisorServiceControl::registryFile(const QString& name) const
{
    return mRegistryDir + QLatin1Char('/') + name + QStringLiteral(".service");
}

QString SupervisorServiceControl::pidFile(const QString& name) const
{
    return mRegistryDir + QLatin1Char('/') + name + QStringLiteral(".pid");
}

QString SupervisorServiceControl::logFile(const QString& name) const
{
    return mRegistryDir + QLatin1Char('/') + name + QStringLiteral(".log");
}

qint64 SupervisorServiceControl::processStartTime(qint64 pid, qint64* session)
{
    if (pid <= 0)
        return -1;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // "pid (comm) state ppid pgrp session ...": comm may hold blanks and
    // parentheses, so the fields are counted after its last ")".
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    // Skips the ")" and the blank after it, so index i holds field i + 3: the state is at 0, the
    // session at 3 and the start time at 19. For "812 (a) b) S 1 812 812 ..." index 0 is "S" and
    // index 3 is 812.
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const QByteArray state = fields.at(0);
    // A zombie has ended though its pid is still taken; counting it as alive would make waitGone()
    // wait for its parent to reap it.
    if (state == "Z" || state == "X" || state == "x")
        return -1;
    bool ok = false;
    const qint64 start = fields.at(19).toLongLong(&ok);
    if (!ok)
        return -1;
    // Written only on success; when the result is -1 the caller's variable keeps its value.
    if (session)
        *session = fields.at(3).toLongLong();
    return start;
}

// A missing, unreadable or malformed file gives an empty object, in which every lookup yields an
// empty value.
QJsonObject SupervisorServiceControl::registration(const QString& name) const
{
    QFile file(registryFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

qint64 SupervisorServiceControl::runningPid(const QString& name) const
{
    QFile file(pidFile(name));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The record "812 45031" and its newline become two words. The result is 812 only while /proc
    // still shows start time 45031 for that pid, otherwise 0.
    const QList<QByteArray> words = file.read(256).simplified().split(' ');
    if (words.size() != 2)
        return 0;
    bool pidOk = false;
    bool startOk = false;
    const qint64 pid = words.at(0).toLongLong(&pidOk);
    const qint64 startTime = words.at(1).toLongLong(&startOk);
    // A negative start time has to be refused here: -1 would equal the -1 that processStartTime()
    // gives for a dead process, which would then count as running.
    if (!pidOk || !startOk || pid <= 0 || startTime < 0)
        return 0;
    return processStartTime(pid) == startTime ? pid : 0;
}

// An invalid name is simply not installed; the queries log nothing about it.
bool SupervisorServiceControl::isInstalled(const QString& name)
{
    return isValidName(name) && QFileInfo(registryFile(name)).isFile();
}

bool SupervisorServiceControl::isRunning(const QString& name)
{
    return isInstalled(name) && runningPid(name) != 0;
}

QString SupervisorServiceControl::executablePath(const QString& name)
{
    if (!isInstalled(name))
        return QString();
    return registration(name).value(QLatin1String(kProgram)).toString();
}

QString SupervisorServiceControl::description(const QString& name)
{
    if (!isInstalled(name))
        return QString();
    return registration(name).value(QLatin1String(kDescription)).toString();
}

ServiceControl::StartType SupervisorServiceControl::startType(const QString& name)
{
    if (!isInstalled(name))
        return Manual;
    // Any value but exactly "Auto", a missing one included, reads as Manual.
    return registration(name).value(QLatin1String(kStartType)).toString() == QLatin1String("Auto") ? Auto
                                                                                                  : Manual;
}

bool SupervisorServiceControl::start(const QString& name)
{
    if (refused(name))
        return false;
    if (!isInstalled(name)) {
        qCWarning(lcSupervisor) << "Service not installed:" << name;
        return false;
    }
    // Starting a running service succeeds without launching a second copy.
    if (runningPid(name) != 0)
        return true;

    const QJsonObject reg = registration(name);
    const QString registered = reg.value(QLatin1String(kProgram)).toString();
    QString program = registered;
    // A bare name is looked up in PATH. A relative path with a slash is left as it is, and since
    // the exec follows the change of folder, it is resolved against the working folder.
    if (!program.isEmpty() && !program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    if (program.isEmpty()) {
        qCWarning(lcSupervisor) << "Service" << name << "has no program to start:" << registered;
        return false;
    }
    std::vector<QByteArray> args;
    // The first entry serves both as the file to execute and as the program's argv[0].
    args.push_back(QFile::encodeName(program));
    const QJsonArray arguments = reg.value(QLatin1String(kArguments)).toArray();
    for (const QJsonValue& a : arguments)
        args.push_back(a.toString().toLocal8Bit());
    const QByteArray workDir = QFile::encodeName(reg.value(QLatin1String(kWorkingDirectory)).toString());

    // Opened here rather than in the child, so that a failure can be logged. The file is created
    // for its owner alone, and appending keeps the output of earlier runs.
    const int logFd = ::open(QFile::encodeName(logFile(name)).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                             0600);
    if (logFd < 0) {
        qCWarning(lcSupervisor) << "Service" << name << "cannot open its log" << logFile(name) << std::strerror(errno);
        return false;
    }
    const Spawned s = spawnDetached(args.front(), args, workDir, logFd);
    ::close(logFd);
    if (s.error != 0) {
        qCWarning(lcSupervisor) << "Service" << name << "could not start" << program << std::strerror(s.error);
        return false;
    }

    // The old record goes first, so none is left behind when the new process has already ended.
    QFile::remove(pidFile(name));
    if (s.startTime < 0)
        return true;  // it has already ended; running will say so
    // The file takes its name only on commit, so isRunning() in another program cannot read half a
    // record.
    QSaveFile file(pidFile(name));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QByteArray::number(qint64(s.pid)) + ' ' + QByteArray::number(s.startTime) + '\n') < 0
        || !file.commit()) {
        // Unrecorded, it could be neither seen nor stopped.
        qCWarning(lcSupervisor) << "Service" << name << "cannot write its pid file" << pidFile(name) << "- stopping it";
        signalService(s.pid, SIGKILL);
        waitGone(s.pid, s.startTime, killLimitMs);
        return false;
    }
    return true;
}

bool SupervisorServiceControl::stop(const QString& name)
{
    if (refused(name))
        return false;
    if (!isInstalled(name)) {
        qCWarning(lcSupervisor) << "Service not installed:" << name;
        return false;
    }
    const qint64 pid = runningPid(name);
    // Nothing runs, so the stop has succeeded; a leftover record of an ended process is cleared
    // away.
    if (pid == 0) {
        QFile::remove(pidFile(name));
        return true;
    }
    const qint64 startTime = processStartTime(pid);
    signalService(pid, SIGTERM);
    // Blocks the calling thread: with the default limits up to about 35 seconds, 30 for SIGTERM
    // and 5 more for SIGKILL.
    if (!waitGone(pid, startTime, stopLimitMs)) {
        qCWarning(lcSupervisor) << "Service" << name << "did not stop within" << stopLimitMs << "ms - killing process" << pid;
        signalService(pid, SIGKILL);
        // On failure the pid file stays, so that the surviving process can still be seen and
        // stopped later.
        if (!waitGone(pid, startTime, killLimitMs)) {
            qCWarning(lcSupervisor) << "Service" << name << "process" << pid << "still runs";
            return false;
        }
    }
    QFile::remove(pidFile(name));
    return true;
}

bool SupervisorServiceControl::uninstall(const QString& name)
{
    if (refused(name))
        return false;
    if (!isInstalled(name)) {
        qCWarning(lcSupervisor) << "Service not installed:" << name;
        return false;
    }
    // Stopping has to come before the registration is removed, since stop() refuses a service that
    // is not installed.
    if (runningPid(name) != 0 && !stop(name))
        return false;
    QFile::remove(pidFile(name));
    QFile::remove(logFile(name));
    // Only this removal decides the result; a pid file or log that was not there does not matter.
    return QFile::remove(registryFile(name));
}

bool SupervisorServiceControl::install(const QString& name, const QString& program, const QStringList& arguments,
                                       const QString& workingDirectory)
{
    if (refused(name))
        return false;
    // Whether the program exists is not checked here; that shows when start() runs it.
    if (program.isEmpty()) {
        qCWarning(lcSupervisor) << "Service" << name << "needs a program";
        return false;
    }
    if (isInstalled(name)) {
        qCWarning(lcSupervisor) << "Service already installed:" << name;
        return false;
    }
    if (!QDir().mkpath(mRegistryDir)) {
        qCWarning(lcSupervisor) << "Service registry folder cannot be made:" << mRegistryDir;
        return false;
    }
    QJsonObject reg;
    reg.insert(QLatin1String(kProgram), program);
    // Kept as an array, so an argument with blanks remains one argument.
    reg.insert(QLatin1String(kArguments), QJsonArray::fromStringList(arguments));
    reg.insert(QLatin1String(kWorkingDirectory), workingDirectory);
    reg.insert(QLatin1String(kDescription), name);
    reg.insert(QLatin1String(kStartType), QStringLiteral("Manual"));
    // A failed write leaves no partial file, which isInstalled() would take for a registration.
    QSaveFile file(registryFile(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(reg).toJson()) < 0 || !file.commit()) {
        qCWarning(lcSupervisor) << "Service" << name << "cannot be registered in" << registryFile(name);
        return false;
    }
    return true;
}
