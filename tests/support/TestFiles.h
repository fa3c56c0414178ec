#ifndef TESTFILES_H
#define TESTFILES_H

#include <QByteArray>
#include <QFile>
#include <QString>

// Files the tests lay out anywhere (TestWorkDir writes only inside its own
// folder).
namespace TestFiles {

// Read, write and run for the owner alone (0700).
constexpr QFile::Permissions EXECUTABLE = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
// Read and write for the owner alone (0600).
constexpr QFile::Permissions OWNER_ONLY = QFile::ReadOwner | QFile::WriteOwner;

// Writes bytes to path, making its folders and replacing what was there,
// and gives it permissions unless they are empty (a new file then has the
// umask's mode, an existing one keeps its own). A failure fails the running
// test function, or ends the program when no test function runs (a helper
// process, a fixture made before the tests); returns whether it worked.
bool writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {});
// The file's bytes; empty when it is missing or cannot be read.
QByteArray readFile(const QString& path);

} // namespace TestFiles

#endif // TESTFILES_H
