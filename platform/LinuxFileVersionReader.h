#ifndef LINUXFILEVERSIONREADER_H
#define LINUXFILEVERSIONREADER_H

#include "FileVersionReader.h"

// ELF files carry no version resource: always empty, with a warning.
class LinuxFileVersionReader : public FileVersionReader
{
public:
    QString fileVersion(const QString& path) override;
};

#endif // LINUXFILEVERSIONREADER_H
