/*
 * Hands out the installed reader or else a Linux one built on first use; installed readers stay
 * the caller's property.
 */
#include "FileVersionReader.h"
#include "LinuxFileVersionReader.h"

namespace {
FileVersionReader* installed = nullptr;
}

FileVersionReader::~FileVersionReader() = default;

FileVersionReader* FileVersionReader::instance()
{
    static LinuxFileVersionReader linuxReader;
    return installed ? installed : &linuxReader;
}

void FileVersionReader::setInstance(FileVersionReader* reader)
{
    installed = reader;
}
