#ifndef CRON_H
#define CRON_H

#include <QObject>

class QTimer;

// The one-second tick. Counts ticks and raises a signal every second and
// every 5, 10, 15, 30, 60 and 3600 seconds, each carrying its own count.
class Cron : public QObject
{
    Q_OBJECT
public:
    explicit Cron(bool start = false, QObject* parent = nullptr);
    ~Cron() override;

    uint seconds() const { return mSeconds; }
    int interval() const { return mInterval; }
    bool isActive() const;

signals:
    void timeout1(uint count);
    void timeout5(uint count);
    void timeout10(uint count);
    void timeout15(uint count);
    void timeout30(uint count);
    void timeout60(uint count);
    void timeout3600(uint count);

public slots:
    void setTimeout(int tout);
    void start();
    void stop();

private slots:
    void doTimeout();

private:
    uint mSeconds = 0;
    uint m5 = 0;
    uint m10 = 0;
    uint m15 = 0;
    uint m30 = 0;
    uint m60 = 0;
    uint m3600 = 0;
    int mInterval = 1000;
    QTimer* mTimer = nullptr;
};

#endif // CRON_H
