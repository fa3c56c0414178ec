#ifndef TEVPROCESS_H
#define TEVPROCESS_H

#include <QProcess>
#include <QString>
#include <QStringList>

// The real TEV program started offscreen in a given working directory.
class TevProcess
{
public:
    explicit TevProcess(const QString& workDir);
    ~TevProcess();

    bool start(const QStringList& arguments = QStringList());
    // Waits until the journal "tev.log" holds a line ending with the text.
    bool waitForJournal(const QString& text, int timeoutMs = 15000);
    // SIGTERM, then waits for the end; true when it ended normally in time.
    bool terminate(int timeoutMs = 5000);
    QStringList journalTexts() const; // journal lines without their time stamps
    QProcess& process() { return mProcess; }

private:
    QString mWorkDir;
    QProcess mProcess;
};

#endif // TEVPROCESS_H
