/*
 * Turns Qt's messages into single lines of the log file and the compiler's date and time texts
 * into a build stamp. Each message opens, writes and closes the file by itself, so no handle is
 * kept between messages; when the file cannot be opened, the message is dropped.
 */
#include "UpdaterLog.h"
#include "MessageHandler.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextStream>

#include <cstdlib>

const QString UPDATER_VERSION = QStringLiteral("2.4.8.1");
const QString UPDATER_LOG_FILE = QStringLiteral("updater.log");

QDateTime updaterBuildStamp()
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // The compiler writes English month names and pads a one-digit day with a blank, hence the
    // fixed locale and simplified(): "Jan  5" becomes "Jan 5", which fits "MMM d".
    const QDate date = en.toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    const QTime time = QTime::fromString(QString::fromLatin1(__TIME__).simplified(), QStringLiteral("hh:mm:ss"));
    return QDateTime(date, time, Qt::LocalTime);
}

void updaterMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const char* prefix = "D: ";
    switch (type) {
    case QtDebugMsg: prefix = "D: "; break;
    case QtWarningMsg: prefix = "W: "; break;
    case QtCriticalMsg: prefix = "C: "; break;
    case QtFatalMsg: prefix = "F: "; break;
    case QtInfoMsg: prefix = "I: "; break;
    }
    // Like every log of the terminal, its owner's only: created so, and
    // narrowed when an earlier version left it readable by others.
    restrictToOwner(UPDATER_LOG_FILE);
    QFile file(UPDATER_LOG_FILE);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        QTextStream out(&file);
        out.setCodec("UTF-8");
        out << QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-hhmmss ")) << prefix << text;
        if (type != QtDebugMsg) {
            out << '\t' << '{' << QFileInfo(QString::fromLocal8Bit(context.file)).fileName() << ':' << context.line
                << '}';
        }
        out << '\n';
        out.flush();
        file.close();
    }
    // Ends the process only after the file is closed, so the fatal line is already written.
    if (type == QtFatalMsg)
        std::abort();
}
