#ifndef PROVISIONING_H
#define PROVISIONING_H

#include <QString>

class FileLog;
class QTextStream;

// Gives the terminal its cloud identity: reads "tid=", "sn=" and "key="
// lines (from standard input, never from the command line, which other
// users can see) up to the end of the input, and makes them the one terminal
// record of tev.db (other fields kept from the record there before).
class Provisioning
{
public:
    // 0 when stored; non-zero, storing nothing, for an incomplete identity,
    // bad input (a value with control characters) or a failed write.
    static int run(QTextStream& in, FileLog& journal, QString* error = nullptr);
};

#endif // PROVISIONING_H
