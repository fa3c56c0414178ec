#ifndef TARBALTHREAD_H
#define TARBALTHREAD_H

#include <QObject>
#include <QString>
#include <QThread>

// Packs the files matching a pattern into a zip archive with 7-Zip's
// command-line program "7za" in a worker thread, and reports the outcome once.
class TarbalThread : public QThread
{
    Q_OBJECT
public:
    TarbalThread(QString files, QString archivePath, QObject* parent = nullptr);
    ~TarbalThread() override;

    // "./7za" in the working directory when it is executable, otherwise 7za
    // from the search path; empty when there is none.
    static QString archiverProgram();

    // Template of the temporary folder that holds one archive:
    // "tev-logs-<process id>-XXXXXX" in the system temporary directory.
    static QString workFolderTemplate();
    // Removes the archive folders that earlier runs of the terminal left
    // behind when they were killed: folders of this user named as above whose
    // process no longer runs. Folders of a running terminal stay. Returns the
    // number removed.
    static int removeStaleWorkFolders();

    // An archiver still running after this long is killed (status -1).
    static int sTimeLimitMs;

signals:
    // Once per run, after the archiver ended: status 0 when the archive was
    // made; -1 when 7za could not start, was stopped or ran too long; 7za's
    // exit code otherwise (1 as well when no file matched).
    void finished(QObject* object, QString file, int status);

protected:
    void run() override;

private:
    int pack();

    QString mFiles;
    QString mArchivePath;
};

#endif // TARBALTHREAD_H
