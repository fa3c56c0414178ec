#ifndef TESTWORKDIR_H
#define TESTWORKDIR_H

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// A fresh temporary working directory for one test; the previous working
// directory comes back when it goes out of scope.
class TestWorkDir
{
public:
    TestWorkDir();
    ~TestWorkDir();

    QString path() const { return mDir.path(); }
    QString filePath(const QString& name) const { return mDir.filePath(name); }
    bool isValid() const { return mDir.isValid(); }
    // Writes a text file in the directory.
    bool writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;

private:
    QTemporaryDir mDir;
    QString mPrevious;
};

#endif // TESTWORKDIR_H
