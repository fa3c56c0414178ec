#ifndef TEVPROCESS_H
#define TEVPROCESS_H

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// The real TEV program started offscreen in a given working directory.
class TevProcess
{
public:
    explicit TevProcess(const QString& workDir);
    ~TevProcess();

    // wrapper: a command that runs the program (e.g. one that changes the
    // user), given before the program's path; empty: the program itself.
    bool start(const QStringList& arguments = QStringList(), const QStringList& wrapper = QStringList());
    // Another copy of the program to run (by default the one just built).
    void setProgram(const QString& path) { mProgram = path; }
    // Keep standard error apart (read with standardError()) instead of
    // passing it on; call before start().
    void captureStandardError() { mCaptureStderr = true; }
    // An environment variable of the program, beside the test's own; call
    // before start().
    void setEnvironmentValue(const QString& name, const QString& value) { mExtraEnvironment.insert(name, value); }
    // Everything the program wrote to standard error so far.
    QString standardError();
    // Waits until standard error holds the text.
    bool waitForStandardError(const QString& text, int timeoutMs = 15000);
    // Waits until the journal "tev.log" holds a line ending with the text.
    bool waitForJournal(const QString& text, int timeoutMs = 15000);
    // SIGTERM, then waits for the end; true when it ended normally in time.
    bool terminate(int timeoutMs = 5000);
    QStringList journalTexts() const; // journal lines without their time stamps
    // The files the running program has mapped (libraries among them), from
    // /proc/<pid>/maps; empty when it does not run.
    QStringList mappedFiles() const;
    QProcess& process() { return mProcess; }

private:
    QString mWorkDir;
    QString mProgram;
    QProcess mProcess;
    bool mCaptureStderr = false;
    QMap<QString, QString> mExtraEnvironment;
    QByteArray mStderr;
};

#endif // TEVPROCESS_H
