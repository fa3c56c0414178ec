#ifndef LOGSTHREAD_H
#define LOGSTHREAD_H

#include <QString>
#include <QThread>

// Worker of the log backup. Nothing starts it; a pass only logs itself.
class LogsThread : public QThread
{
    Q_OBJECT
public:
    explicit LogsThread(QObject* parent = nullptr);

    QString mFolder;  // target folder
    QString mHour;    // hour of the day ("hh")

protected:
    void run() override;
};

#endif // LOGSTHREAD_H
