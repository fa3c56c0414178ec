#ifndef ATTENDANCETERMINAL_H
#define ATTENDANCETERMINAL_H

#include "BaseTestEnv.h"

#include <QByteArray>
#include <QImage>
#include <QSqlDatabase>
#include <QStringList>

class QQuickItem;
class QQuickWindow;

// One terminal in a fresh working folder (BaseTestEnv): tev.ini from the
// given text, the people and event kinds the test stores before start(),
// then the controller with its real components and the attendance screen in
// a window. The sounds it plays are collected in played. A test may hand the
// terminal from one row to the next: backToIdle() ends what the row left open.
class AttendanceTerminal : public BaseTestEnv
{
public:
    explicit AttendanceTerminal(const QByteArray& ini);
    ~AttendanceTerminal() override;

    // Creates and starts the controller.
    void start();
    // Waits until the attendance screen is in its exposed window and its
    // first people list (read in the background) is in.
    bool waitForScreen();

    // For the next row on the same terminal: the punch reset (as at the end
    // of its countdown), the screen back at idle with its panels at rest and
    // drawn, the events recorded so far and their log gone, played emptied.
    bool backToIdle();
    // Removes the recorded events and interrupts.log.
    bool forgetEvents();

    QQuickItem* screen() const;
    QQuickItem* item(const QString& name) const;
    QString state() const;
    QString text(const QString& name) const;  // of the named item
    // The window as it is on screen: the software renderer draws into the
    // window's backing store, which the screen hands out.
    QImage grab() const;

    // Waits for the panel strip to stand still and for the items to be laid
    // out (a frame is drawn after the layout), then taps the item's centre.
    void tap(QQuickItem* target);
    // Waits until the panel strip has reached the panel of the state (it moves for 300 ms).
    void waitForStrip() const;
    // Waits until the window has drawn a frame of what it shows now.
    void waitForFrame() const;

    // The event database, opened apart from the terminal's own connection.
    QSqlDatabase eventDatabase();
    uint uidOf(uint dochid);

    QQuickWindow* window = nullptr;
    QStringList played;
};

#endif // ATTENDANCETERMINAL_H
