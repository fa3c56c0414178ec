#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

#include <QProcess>

// A child process tied to the life of the program that starts it: when the
// starting thread's process ends in any way (kill -9 included), the child is
// killed too, so no outside program outlives the terminal. Programs meant to
// outlive it (a detached updater) are not started through this class.
class ChildProcess : public QProcess
{
    Q_OBJECT
public:
    explicit ChildProcess(QObject* parent = nullptr);

protected:
    void setupChildProcess() override;

private:
    qint64 mParentPid;
};

#endif // CHILDPROCESS_H
