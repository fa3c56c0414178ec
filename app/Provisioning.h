#ifndef PROVISIONING_H
#define PROVISIONING_H

#include <QString>

class FileLog;
class QTextStream;

// Gives the terminal its cloud identity: reads "tid=", "sn=" and "key="
// lines (from standard input, never from the command line, which other
// users can see) and stores them in the terminal record of tev.db.
class Provisioning
{
public:
    // 0 when stored; non-zero, storing nothing, for bad input or a failed write.
    static int run(QTextStream& in, FileLog& journal, QString* error = nullptr);
};

#endif // PROVISIONING_H
