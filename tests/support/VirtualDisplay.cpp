#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

VirtualDisplay::VirtualDisplay(const QSize& size)
    : mSize(size)
{
}

VirtualDisplay::~VirtualDisplay()
{
    if (mServer.state() != QProcess::NotRunning) {
        mServer.terminate();
        if (!mServer.waitForFinished(5000)) {
            mServer.kill();
            mServer.waitForFinished(3000);
        }
    }
}

bool VirtualDisplay::start(int timeoutMs)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        mError = QStringLiteral("Xvfb not found (Debian package xvfb)");
        return false;
    }
    // -displayfd: the server picks a free display number itself and writes it
    // to standard output once it accepts connections.
    mServer.setProcessChannelMode(QProcess::SeparateChannels);
    mServer.setStandardErrorFile(QProcess::nullDevice());
    mServer.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                            QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("%1x%2x24").arg(mSize.width()).arg(mSize.height()),
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-noreset")});
    if (!mServer.waitForStarted(5000)) {
        mError = QStringLiteral("Xvfb did not start: ") + mServer.errorString();
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || mServer.state() == QProcess::NotRunning) {
            mError = QStringLiteral("Xvfb reported no display number");
            return false;
        }
        mServer.waitForReadyRead(100);
        out += mServer.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        mError = QStringLiteral("Xvfb wrote no display number: ") + QString::fromLocal8Bit(out);
        return false;
    }
    mName = QStringLiteral(":%1").arg(number);
    return true;
}

QProcessEnvironment VirtualDisplay::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), mName);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}
