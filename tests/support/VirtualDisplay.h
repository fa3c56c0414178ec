#ifndef VIRTUALDISPLAY_H
#define VIRTUALDISPLAY_H

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTimer>

// A virtual X display of a given size (an Xvfb server of its own on a free
// display number) for tests that need the real xcb platform, with its real
// render loops. It starts and stops without blocking the caller's event loop,
// so a test can go on with its own work meanwhile; the server stops with the
// object at the latest.
class VirtualDisplay : public QObject
{
    Q_OBJECT
public:
    explicit VirtualDisplay(const QSize& size, QObject* parent = nullptr);
    ~VirtualDisplay() override;

    // Starts the server: ready() once it accepts connections on its display,
    // or failed() when it does not within timeoutMs.
    void start(int timeoutMs = 20000);
    // Asks the server to end, without waiting for it.
    void stop();
    // ":N" once ready.
    QString name() const { return mName; }
    // The system environment for a Qt program on this display: DISPLAY set,
    // the xcb platform, and no preset Qt Quick renderer.
    QProcessEnvironment environment() const;

signals:
    void ready();
    void failed(const QString& error);

private:
    void readNumber();
    void fail(const QString& error);

    QSize mSize;
    QProcess mServer;
    QTimer mDeadline;
    QByteArray mOutput;
    QString mName;
    bool mAnswered = false;
};

#endif // VIRTUALDISPLAY_H
