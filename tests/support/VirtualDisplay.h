#ifndef VIRTUALDISPLAY_H
#define VIRTUALDISPLAY_H

#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

// A virtual X display of a given size (an Xvfb server of its own on a free
// display number) for tests that need the real xcb platform, with its real
// render loops; the server stops with the object.
class VirtualDisplay
{
public:
    explicit VirtualDisplay(const QSize& size);
    ~VirtualDisplay();

    // Starts the server and waits until it reports its display number.
    bool start(int timeoutMs = 20000);
    // ":N" once started.
    QString name() const { return mName; }
    QString errorText() const { return mError; }
    // The system environment for a Qt program on this display: DISPLAY set,
    // the xcb platform, and no preset Qt Quick renderer.
    QProcessEnvironment environment() const;

private:
    QSize mSize;
    QProcess mServer;
    QString mName;
    QString mError;
};

#endif // VIRTUALDISPLAY_H
