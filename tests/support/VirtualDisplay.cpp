/*
 * Runs an X server as a child process and turns its first answer into one signal. The number on
 * standard output, a failed start, an early end and the deadline compete, and mAnswered lets only
 * the first of them through. It is never set back, so an object serves for one start.
 */
#include "VirtualDisplay.h"

#include <QStandardPaths>

VirtualDisplay::VirtualDisplay(const QSize& size, QObject* parent)
    : QObject(parent)
    , mSize(size)
{
    mDeadline.setSingleShot(true);
    connect(&mDeadline, &QTimer::timeout, this, [this]() { fail(QStringLiteral("Xvfb reported no display number")); });
    connect(&mServer, &QProcess::readyReadStandardOutput, this, &VirtualDisplay::readNumber);
    connect(&mServer, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("Xvfb did not start: ") + mServer.errorString());
    });
    // This also runs when the server ends after ready() or stop(); fail() then does nothing.
    connect(&mServer, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this]() { fail(QStringLiteral("Xvfb ended before it reported its display number")); });
}

VirtualDisplay::~VirtualDisplay()
{
    // The server's end during the waits below must not emit failed() from an object being
    // destroyed.
    mServer.disconnect(this);
    if (mServer.state() != QProcess::NotRunning) {
        mServer.terminate();
        if (!mServer.waitForFinished(5000)) {
            mServer.kill();
            mServer.waitForFinished(3000);
        }
    }
}

void VirtualDisplay::start(int timeoutMs)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        // Emitted from within start(), so failed() has to be connected before the call.
        fail(QStringLiteral("Xvfb not found (Debian package xvfb)"));
        return;
    }
    // -displayfd: the server picks a free display number itself and writes it
    // to standard output once it accepts connections.
    mServer.setProcessChannelMode(QProcess::SeparateChannels);
    mServer.setStandardErrorFile(QProcess::nullDevice());
    // Runs before the server is started, so that a start failing at once can still stop it.
    mDeadline.start(timeoutMs);
    mServer.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                            QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("%1x%2x24").arg(mSize.width()).arg(mSize.height()),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-noreset")});
}

void VirtualDisplay::stop()
{
    mDeadline.stop();
    // Set before the server ends, so that a wanted end is not reported as a failure.
    mAnswered = true;
    if (mServer.state() != QProcess::NotRunning)
        mServer.terminate();
}

void VirtualDisplay::readNumber()
{
    mOutput += mServer.readAllStandardOutput();
    // The number may arrive in pieces: "1" and then "2\n" must give 12, so nothing is parsed
    // before the line break.
    if (mAnswered || !mOutput.contains('\n'))
        return;
    bool ok = false;
    const int number = mOutput.trimmed().toInt(&ok);
    if (!ok) {
        fail(QStringLiteral("Xvfb wrote no display number: ") + QString::fromLocal8Bit(mOutput));
        return;
    }
    mAnswered = true;
    mDeadline.stop();
    mName = QStringLiteral(":%1").arg(number);
    emit ready();
}

void VirtualDisplay::fail(const QString& error)
{
    if (mAnswered)
        return;
    mAnswered = true;
    mDeadline.stop();
    emit failed(error);
}

QProcessEnvironment VirtualDisplay::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), mName);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    // An inherited XAUTHORITY belongs to the display of the caller's session, not to this one.
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}
