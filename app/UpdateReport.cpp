/*
 * Turns the JSON report of a failed update into one journal line, once per report. takeNew finds
 * the file through the settings, checks its size and form, and compares its time with the last one
 * kept in the same settings. That stored time is the only memory of what was taken; the report
 * file itself is left in place.
 */
#include "UpdateReport.h"
#include "LogUnit.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

TEV_LOG_UNIT(lcReport, "tev.updatereport")

namespace {
const char* const REPORT_FILE_KEY = "update/reportFile";
const char* const REPORT_SEEN_KEY = "update/reportSeen";
const char* const DEFAULT_REPORT_FILE = "/var/lib/tev-update/update-report.json";
// A report is a few hundred bytes; anything far larger is not one.
constexpr qint64 MAX_REPORT_SIZE = 64 * 1024;
} // namespace

QString UpdateReport::path(const QSettings& settings)
{
    return settings.value(QLatin1String(REPORT_FILE_KEY), QLatin1String(DEFAULT_REPORT_FILE)).toString();
}

QString UpdateReport::takeNew(QSettings& settings)
{
    const QString file = path(settings);
    QFile f(file);
    if (file.isEmpty() || !f.exists())
        return QString();
    // The size is checked before readAll, so an oversized file is never loaded; exactly 65536
    // bytes still pass.
    if (!f.open(QIODevice::ReadOnly) || f.size() > MAX_REPORT_SIZE) {
        qCWarning(lcReport).noquote() << "UpdateReport:" << file << "cannot be read:" << f.errorString();
        return QString();
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (!doc.isObject()) {
        qCWarning(lcReport).noquote() << "UpdateReport:" << file << "is not a report:" << error.errorString();
        return QString();
    }
    const QJsonObject report = doc.object();
    const QString time = report.value(QStringLiteral("time")).toString();
    // Compared for equality, not order: a report with an earlier time than the kept one also
    // counts as new.
    if (time.isEmpty() || time == settings.value(QLatin1String(REPORT_SEEN_KEY)).toString())
        return QString();
    // Marked as seen and synced before the line is returned, so a restart right afterwards does
    // not report it again.
    settings.setValue(QLatin1String(REPORT_SEEN_KEY), time);
    settings.sync();
    const QString result = report.value(QStringLiteral("result")).toString();
    const QString from = report.value(QStringLiteral("from")).toString();
    const QString to = report.value(QStringLiteral("to")).toString();
    if (result == QLatin1String("rolled back"))
        return QStringLiteral("Nova verzia sa nespustila, vratena predchadzajuca: %1 -> %2 (%3)").arg(from, to, time);
    // Any other result lands here, a missing one included, as an empty text.
    return QStringLiteral("Nova verzia sa nespustila, predchadzajucu sa vratit nepodarilo (%1: %2) (%3)")
            .arg(result, report.value(QStringLiteral("reason")).toString(), time);
}
