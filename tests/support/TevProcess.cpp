/*
 * Runs the program as a child process and watches it from outside, through its standard error, its
 * journal file and /proc. What the setters stored takes effect in start(). The waiting methods
 * poll in short steps and look once more after the child has ended, so that text written just
 * before its end is not missed.
 */
#include "TevProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <QCoreApplication>


TevProcess::TevProcess(const QString& workDir)
    : mWorkDir(workDir)
    , mProgram(QStringLiteral(TEV_BINARY))
{
}

TevProcess::~TevProcess()
{
    if (mProcess.state() != QProcess::NotRunning) {
        mProcess.kill();
        mProcess.waitForFinished(3000);
    }
}

bool TevProcess::start(const QStringList& arguments, const QStringList& wrapper)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Inserted last, so a value set by the test wins over the inherited one and over the offscreen
    // platform.
    for (auto it = mExtraEnvironment.constBegin(); it != mExtraEnvironment.constEnd(); ++it)
        env.insert(it.key(), it.value());
    mProcess.setProcessEnvironment(env);
    mProcess.setWorkingDirectory(mWorkDir);
    mProcess.setProcessChannelMode(mCaptureStderr ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    if (mCaptureStderr)
        mProcess.setStandardOutputFile(QProcess::nullDevice());
    // The wrapper {"nice", "-n", "5"} runs as: nice -n 5 program arguments.
    if (wrapper.isEmpty())
        mProcess.start(mProgram, arguments);
    else
        mProcess.start(wrapper.first(), wrapper.mid(1) + QStringList{mProgram} + arguments);
    // With a wrapper, this tells only that the wrapper has started.
    return mProcess.waitForStarted(5000);
}

QString TevProcess::standardError()
{
    // Reading empties the channel, so the bytes are gathered in mStderr and each call can return
    // the whole text.
    if (mCaptureStderr)
        mStderr += mProcess.readAllStandardError();
    return QString::fromLocal8Bit(mStderr);
}

bool TevProcess::waitForStandardError(const QString& text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (standardError().contains(text))
            return true;
        if (mProcess.state() == QProcess::NotRunning)
            return standardError().contains(text);
        mProcess.waitForReadyRead(50);
    }
    return standardError().contains(text);
}

QStringList TevProcess::journalTexts() const
{
    QFile file(QDir(mWorkDir).filePath(QStringLiteral("tev.log")));
    QStringList texts;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return texts;
    const QString sep = QStringLiteral(" => ");
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Cuts after the first separator: "12:00 => a => b" gives "a => b". Lines without one are
        // left out.
        const int at = line.indexOf(sep);
        if (at >= 0)
            texts << line.mid(at + sep.size());
    }
    return texts;
}

QStringList TevProcess::mappedFiles() const
{
    QStringList files;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(mProcess.processId()));
    if (mProcess.state() != QProcess::Running || !maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // The path is the last column of a maps line; anonymous memory has none and is skipped.
        const int slash = line.indexOf('/');
        const QString file = slash >= 0 ? QFile::decodeName(line.mid(slash)) : QString();
        if (!file.isEmpty() && !files.contains(file))
            files << file;
    }
    return files;
}

// The text must equal everything after a line's first separator; a part of it does not match.
bool TevProcess::waitForJournal(const QString& text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (journalTexts().contains(text))
            return true;
        if (mProcess.state() == QProcess::NotRunning)
            return journalTexts().contains(text);
        mProcess.waitForFinished(50);
    }
    return false;
}

bool TevProcess::terminate(int timeoutMs)
{
    mProcess.terminate();
    // A program killed by the signal itself counts as crashed and gives false; it has to exit on
    // its own.
    return mProcess.waitForFinished(timeoutMs) && mProcess.exitStatus() == QProcess::NormalExit;
}
