#include "MessageHandler.h"
#include "Globals.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QTextStream>

#include <cstdlib>

namespace {
QMutex logMutex;

const char* prefixFor(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "D: ";
    case QtWarningMsg: return "W: ";
    case QtCriticalMsg: return "C: ";
    case QtFatalMsg: return "F: ";
    case QtInfoMsg: return "";
    }
    return "";
}
} // namespace

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    {
        QMutexLocker lock(&logMutex);
        QFile file(DEBUG_LOG_FILE);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&file);
            out << QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-hhmmss "))
                << prefixFor(type) << text << '\n';
            out.flush();
            file.close();
        }
    }
    if (type == QtFatalMsg)
        std::abort();
}
