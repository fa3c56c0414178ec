#ifndef CHILDRENONDISPLAY_H
#define CHILDRENONDISPLAY_H

#include <QHash>
#include <QObject>
#include <QProcessEnvironment>
#include <QSize>
#include <QStringList>

#include <memory>

class QProcess;
class QTimer;
class VirtualDisplay;

// Set in the environment of a test program run again as a child on a
// virtual X display: the real xcb platform with its real render loops, which
// the offscreen platform of the other tests does not have.
extern const char ON_DISPLAY[];

// Children of the test program, each running one test function of its
// on-display test class on a virtual display of its own. They are queued
// under a key and run a few at a time in the background while the parent
// goes on with its own tests; a test takes a child's result by its key.
class ChildrenOnDisplay : public QObject
{
public:
    // atATime 0: a quarter of the cores this process may run on, at least
    // one (the parent's own tests go on beside the children).
    explicit ChildrenOnDisplay(int atATime = 0, QObject* parent = nullptr);
    ~ChildrenOnDisplay() override;  // stops the children still running

    // Queues a child running function on a display of the given size, with
    // extra environment; it starts as soon as fewer than atATime run.
    void add(const QString& key, const char* function, const QSize& size, const QProcessEnvironment& extra = {});
    bool contains(const QString& key) const { return mChildren.contains(key); }
    // Waits until the child of key has ended (starting it now if it is still
    // queued) and fails the calling test when it failed; its lines starting
    // with "MEASURED:" are passed on.
    void finish(const QString& key);

private:
    struct Child;
    // The cores this process may run on.
    static int usableCores();
    void startQueued();
    void start(Child& child);
    void launch(Child& child);
    void ended(Child& child, const QString& error);

    int mAtATime;
    int mRunning = 0;
    QStringList mQueue;
    QHash<QString, std::shared_ptr<Child>> mChildren;
};

// Runs one test function of the program's on-display test class in a child on
// a virtual display and waits for it; fails the calling test when the child
// fails, as finish() does.
void runOnDisplay(const char* function, const QSize& size, const QProcessEnvironment& extra = {});

#endif // CHILDRENONDISPLAY_H
