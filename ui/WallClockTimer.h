#ifndef WALLCLOCKTIMER_H
#define WALLCLOCKTIMER_H

#include <QObject>
#include <QQmlParserStatus>

class QTimer;

// A timer for the screens that keeps wall-clock time. QtQuick's Timer runs on
// the animation clock, which the threaded render loop advances by one refresh
// interval per drawn frame; where frames come faster than the display's
// refresh (no working vsync) that clock, and every Timer with it, runs fast.
// This one is a QTimer on the event loop with the same properties, signals and
// methods the screens use from Timer: interval, running, repeat,
// triggeredOnStart, triggered(), start(), stop(), restart().
// Registered for QML as WallClockTimer 2.0 in the module "com.zorvandek.tev".
class WallClockTimer : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(bool repeat READ isRepeating WRITE setRepeating NOTIFY repeatingChanged)
    Q_PROPERTY(bool triggeredOnStart READ triggeredOnStart WRITE setTriggeredOnStart
                       NOTIFY triggeredOnStartChanged)

public:
    explicit WallClockTimer(QObject* parent = nullptr);
    ~WallClockTimer() override;

    static void registerQmlType();

    int interval() const { return mInterval; }
    void setInterval(int interval);
    bool isRunning() const { return mRunning; }
    void setRunning(bool running);
    bool isRepeating() const { return mRepeating; }
    void setRepeating(bool repeating);
    bool triggeredOnStart() const { return mTriggeredOnStart; }
    void setTriggeredOnStart(bool triggeredOnStart);

    void classBegin() override;
    void componentComplete() override;

public slots:
    void start();
    void stop();
    void restart();

signals:
    void triggered();
    void runningChanged();
    void intervalChanged();
    void repeatingChanged();
    void triggeredOnStartChanged();

private slots:
    void onTimeout();
    void triggerOnStart();

private:
    // (Re)starts the QTimer from now when running, stops it otherwise.
    void update();

    QTimer* mTimer = nullptr;
    int mInterval = 1000;
    bool mRunning = false;
    bool mRepeating = false;
    bool mTriggeredOnStart = false;
    bool mComplete = true;
    // Counts starts, so that a start trigger still queued from an earlier
    // start is dropped.
    quint64 mStartCount = 0;
};

#endif // WALLCLOCKTIMER_H
