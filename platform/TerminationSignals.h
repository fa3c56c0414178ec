#ifndef TERMINATIONSIGNALS_H
#define TERMINATIONSIGNALS_H

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGINT (a service stop, a system shutdown, Ctrl+C) into a
// normal end of the event loop, so the program tears down in order instead of
// dying mid-write.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private slots:
    void onSignal();

private:
    static void handler(int signalNumber);

    QSocketNotifier* mNotifier = nullptr;
};

#endif // TERMINATIONSIGNALS_H
