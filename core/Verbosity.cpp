/*
 * Turns a verbosity number into Qt logging filter rules and installs them for the whole process.
 */
#include "Verbosity.h"

#include "Globals.h"

#include <QLoggingCategory>
#include <QStringList>

QString Verbosity::filterRules(unsigned level)
{
    // The suffix of each level's categories, from verbosity 1 up.
    static const char* const suffixes[] = { "steps", "detail", "data" };
    QStringList rules;
    // Level 2 turns on steps (0) and detail (1) and leaves data (2) off, as 2 > 2 is false.
    for (unsigned i = 0; i < sizeof(suffixes) / sizeof(suffixes[0]); ++i) {
        rules << QStringLiteral("*.%1.debug=%2")
                     .arg(QLatin1String(suffixes[i]),
                          level > i ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return rules.join(QLatin1Char('\n'));
}

void Verbosity::apply(unsigned level)
{
    debugLevel = level;
    QLoggingCategory::setFilterRules(filterRules(level));
}
