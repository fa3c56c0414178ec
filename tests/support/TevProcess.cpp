#include "TevProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <QCoreApplication>


TevProcess::TevProcess(const QString& workDir)
    : mWorkDir(workDir)
{
}

TevProcess::~TevProcess()
{
    if (mProcess.state() != QProcess::NotRunning) {
        mProcess.kill();
        mProcess.waitForFinished(3000);
    }
}

bool TevProcess::start(const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    mProcess.setProcessEnvironment(env);
    mProcess.setWorkingDirectory(mWorkDir);
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mProcess.start(QStringLiteral(TEV_BINARY), arguments);
    return mProcess.waitForStarted(5000);
}

QStringList TevProcess::journalTexts() const
{
    QFile file(QDir(mWorkDir).filePath(QStringLiteral("tev.log")));
    QStringList texts;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return texts;
    const QString sep = QStringLiteral(" => ");
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const int at = line.indexOf(sep);
        if (at >= 0)
            texts << line.mid(at + sep.size());
    }
    return texts;
}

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
    return mProcess.waitForFinished(timeoutMs) && mProcess.exitStatus() == QProcess::NormalExit;
}
