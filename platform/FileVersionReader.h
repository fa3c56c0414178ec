#ifndef FILEVERSIONREADER_H
#define FILEVERSIONREADER_H

#include <QString>

// The file version of an executable or library ("4.3.11.4"); empty when the
// file carries none.
class FileVersionReader
{
public:
    virtual ~FileVersionReader();
    virtual QString fileVersion(const QString& path) = 0;

    // The Linux form unless another was installed.
    static FileVersionReader* instance();
    static void setInstance(FileVersionReader* reader);
};

#endif // FILEVERSIONREADER_H
