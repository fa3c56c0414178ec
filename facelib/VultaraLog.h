#ifndef VULTARALOG_H
#define VULTARALOG_H

#include <QLoggingCategory>

// The logging categories of one unit of the face library, defined in its
// .cpp file:
//
//   VULTARA_LOG_UNIT(lcDetector, "vultara.detector")
//
// gives four categories, file-local:
//   lcDetector        "vultara.detector"         warnings, critical messages
//                                                and the debug lines written
//                                                at every verbosity
//   lcDetectorSteps   "vultara.detector.steps"   main steps
//   lcDetectorDetail  "vultara.detector.detail"  details
//   lcDetectorData    "vultara.detector.data"    full data dumps
//
// The library stands on Qt alone, so it has its own copy of this shape: the
// program that loads it turns the last three on and off with the same filter
// rules ("*.steps.debug=true", ...) as its own units, and QT_LOGGING_RULES
// overrides them in the field, e.g. "vultara.*.debug=true".
#define VULTARA_LOG_UNIT(var, name)                               \
    namespace {                                                   \
    Q_LOGGING_CATEGORY(var, name)                                 \
    Q_LOGGING_CATEGORY(var##Steps, name ".steps", QtInfoMsg)      \
    Q_LOGGING_CATEGORY(var##Detail, name ".detail", QtInfoMsg)    \
    Q_LOGGING_CATEGORY(var##Data, name ".data", QtInfoMsg)        \
    }

#endif // VULTARALOG_H
