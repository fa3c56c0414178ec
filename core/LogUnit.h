#ifndef LOGUNIT_H
#define LOGUNIT_H

#include <QLoggingCategory>

// The logging categories of one unit, defined in its .cpp file:
//
//   TEV_LOG_UNIT(lcCloud, "tev.cloud")
//
// gives four categories, file-local:
//   lcCloud        "tev.cloud"         warnings, critical messages and the
//                                      debug lines written at every verbosity
//   lcCloudSteps   "tev.cloud.steps"   main steps       (global/debugLevel 1)
//   lcCloudDetail  "tev.cloud.detail"  details          (global/debugLevel 2)
//   lcCloudData    "tev.cloud.data"    full data dumps  (global/debugLevel 3)
//
// The last three are off until the verbosity turns them on through the
// filter rules (Verbosity::apply), as at verbosity 0. QT_LOGGING_RULES
// overrides them in the field: "tev.cloud*.debug=true" shows everything the
// cloud unit writes.

// Qt matches a rule "*.data" against the first ".data" in a category's name,
// so a unit named "tev.data" would have its full data never shown and its
// warnings' category switched off below verbosity 3. Such names do not build.
constexpr bool tevLogUnitNameFits(const char* name)
{
    const char* const levels[] = { ".steps", ".detail", ".data" };
    for (const char* p = name; *p; ++p) {
        for (const char* level : levels) {
            const char* a = p;
            const char* b = level;
            while (*b && *a == *b) {
                ++a;
                ++b;
            }
            if (!*b)
                return false;
        }
    }
    return true;
}

#define TEV_LOG_UNIT(var, name)                                   \
    static_assert(tevLogUnitNameFits(name),                       \
                  "a unit's category name holds no .steps, .detail or .data"); \
    namespace {                                                   \
    Q_LOGGING_CATEGORY(var, name)                                 \
    Q_LOGGING_CATEGORY(var##Steps, name ".steps", QtInfoMsg)      \
    Q_LOGGING_CATEGORY(var##Detail, name ".detail", QtInfoMsg)    \
    Q_LOGGING_CATEGORY(var##Data, name ".data", QtInfoMsg)        \
    }

#endif // LOGUNIT_H
