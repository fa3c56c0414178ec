#ifndef VERBOSITY_H
#define VERBOSITY_H

#include <QString>

// The process-wide verbosity ("global/debugLevel") as logging filter rules:
//   0   warnings, critical messages and the lines every unit writes always
//   1   and each unit's main steps (<unit>.steps)
//   2   and its details (<unit>.detail)
//   3+  and its full data (<unit>.data)
// Rules given in QT_LOGGING_RULES or the file QT_LOGGING_CONF names take
// precedence, so one unit can be turned on or off in the field.
class Verbosity
{
public:
    // The filter rules for the level, as QLoggingCategory::setFilterRules takes them.
    static QString filterRules(unsigned level);

    // Sets debugLevel and the filter rules that follow from it.
    static void apply(unsigned level);
};

#endif // VERBOSITY_H
