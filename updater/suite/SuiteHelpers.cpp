/*
 * Turns times, durations, periods and labels into text and numbers, draws small pictures and reads
 * a few facts from the database. Times passed in are Unix seconds and go through one conversion to
 * local time, so results follow the machine's time zone. The global variables are shared state:
 * the seconds switch changes the time texts, the admin id decides which people are loaded, and
 * customer data and the current user go into the support chat address. Set the admin id before
 * loading the allowed people, whose ids are stored in the current user. The queries use Qt's
 * default database connection, which must be open for them to find anything.
 */
#include "SuiteHelpers.h"
#include "LogUnit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrlQuery>

TEV_LOG_UNIT(lcHelpers, "updater.helpers")

QStringList contractTypeNames = {
    QString(),
    QCoreApplication::translate("Suite", "zamestnanec"),
    QCoreApplication::translate("Suite", "brigádnik"),
    QCoreApplication::translate("Suite", "agentúrny zamestnanec"),
    QCoreApplication::translate("Suite", "dohodár"),
    QCoreApplication::translate("Suite", "Dohoda o brigádnickej práci študenta"),
    QCoreApplication::translate("Suite", "Dohoda o pracovnej činnosti"),
    QCoreApplication::translate("Suite", "Dohoda o vykonaní práce"),
};
const QString pluginFolder = QStringLiteral("plugins/zod");
QString closedPeriodMessage = QCoreApplication::translate(
        "Suite", "dochádzka je zablokovaná voči úpravám z dôvodu uzavretia dochádzky v nasledujúcich mesiacoch");
const QString supportToolFile = QStringLiteral("TeamViewerQS.exe");
QString makerContactMail = QStringLiteral("podpora@zorvandek.sk");
bool productVariantFlag = false;
bool showSeconds = false;
// Ids below 2 get every person with status 1 in loadAllowedPeople; higher ids get their own list.
quint8 currentAdminId = 0;
SuiteUser currentUser;
QString customerCompany = QStringLiteral("?");
QString customerMail;
QString supportChatHost = QStringLiteral("podpora.zorvandek.sk");

namespace {
QDateTime local(qint64 time)
{
    return QDateTime::fromSecsSinceEpoch(time, Qt::LocalTime);
}

// Two digits are a minimum width, not a limit: 5 gives "05" and 123 hours stay "123".
QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

QString dateText(uint time)
{
    return QLocale::system().toString(local(time).date(), QLocale::ShortFormat);
}

QString dateTimeText(uint time)
{
    return QStringLiteral("%1 %2").arg(dateText(time),
                                       local(time).time().toString(showSeconds ? QStringLiteral("HH:mm:ss")
                                                                               : QStringLiteral("HH:mm")));
}

// Works on the absolute value and puts the sign in front, because dividing a negative number would
// give each part its own minus: -5400 with two parts gives "-01:30". The hours-only form carries
// no sign.
QString durationText(qint64 seconds, int parts, bool wrapDay)
{
    const QString sign = seconds < 0 ? QStringLiteral("-") : QString();
    const qint64 a = seconds < 0 ? -seconds : seconds;
    qint64 hours = a / 3600;
    // Exactly 86400 stays "24:00", so the end of a day differs from its start; 90000 wraps to
    // "01:00". Negative values are never wrapped.
    if (wrapDay && seconds > 86400)
        hours %= 24;
    const qint64 minutes = (a % 3600) / 60;
    const qint64 secs = a % 60;
    if (parts == 1)
        return twoDigits(hours);
    if (parts == 2)
        return sign + twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes);
    return sign + twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(secs);
}

QString hoursMinutesText(qint64 seconds)
{
    return durationText(seconds, showSeconds ? 3 : 2, false);
}

QString timeOfDayText(qint64 seconds)
{
    return durationText(seconds, showSeconds ? 3 : 2, true);
}

// Read from the wall clock, so on a day with a clock change it can differ from the seconds elapsed
// since dayStart.
uint secondsOfDay(uint time)
{
    const QTime t = local(time).time();
    return uint(t.hour() * 3600 + t.minute() * 60 + t.second());
}

uint dayStart(uint time)
{
    return uint(local(time).date().startOfDay().toSecsSinceEpoch());
}

qint64 todayStart()
{
    return QDate::currentDate().startOfDay().toSecsSinceEpoch();
}

// Steps by calendar date instead of adding 86400 seconds, since a day with a clock change lasts 23
// or 25 hours.
qint64 nextDayStart(qint64 time)
{
    return local(time).date().addDays(1).startOfDay().toSecsSinceEpoch();
}

qint64 previousDayStart(qint64 time)
{
    return local(time).date().addDays(-1).startOfDay().toSecsSinceEpoch();
}

uint monthStart(uint time)
{
    const QDate d = local(time).date();
    return uint(QDate(d.year(), d.month(), 1).startOfDay().toSecsSinceEpoch());
}

// Gives the start of the month's last day, not its last second: any time in February 2024 leads to
// 29 February, 00:00. Going through the first of the next month handles the different month
// lengths.
uint monthEnd(uint time)
{
    const QDate d = local(time).date();
    return uint(QDate(d.year(), d.month(), 1).addMonths(1).addDays(-1).startOfDay().toSecsSinceEpoch());
}

int weekdayOf(uint time)
{
    return local(time).date().dayOfWeek();
}

// Value 5 on a Wednesday gives "5_3", or "5_0" without the day; 0 can't clash with a weekday
// because Qt numbers them 1 (Monday) to 7 (Sunday).
QString weekdayKey(uint time, quint8 value, bool withDay)
{
    return QStringLiteral("%1_%2").arg(value).arg(withDay ? weekdayOf(time) : 0);
}

QString weekdayName(quint8 day, bool shortForm)
{
    switch (day) {
    case 1: return shortForm ? QStringLiteral("PO") : QStringLiteral("Pondelok");
    case 2: return shortForm ? QStringLiteral("UT") : QStringLiteral("Utorok");
    case 3: return shortForm ? QStringLiteral("ST") : QStringLiteral("Streda");
    case 4: return shortForm ? QStringLiteral("ŠT") : QStringLiteral("Štvrtok");
    case 5: return shortForm ? QStringLiteral("PI") : QStringLiteral("Piatok");
    case 6: return shortForm ? QStringLiteral("SO") : QStringLiteral("Sobota");
    // Sunday is 7, but every other number outside 1 to 6 ends here too.
    default: return shortForm ? QStringLiteral("NE") : QStringLiteral("Nedeľa");
    }
}

int periodOf(qint64 time)
{
    return periodOf(local(time).date());
}

// March 2024 becomes 202403, so periods compare in calendar order as plain integers. Adding 1
// doesn't carry from December into the next year.
int periodOf(const QDate& date)
{
    return date.year() * 100 + date.month();
}

QString periodText(qint64 time)
{
    return local(time).toString(QStringLiteral("yyyyMM"));
}

// Splits the number made by periodOf: 202403 gives "3 / 2024", with no leading zero.
QString periodLabel(uint period)
{
    return QStringLiteral("%1 / %2").arg(period % 100).arg(period / 100);
}

// Walks the days from firstWeekday (1 is Monday) and skips 6 and 7. 31 days from a Friday hold 21
// workdays; subtract is then taken off, and the result may fall below zero.
int countWorkdays(quint8 days, quint8 firstWeekday, int subtract)
{
    int count = 0;
    int day = firstWeekday;
    for (int i = 0; i < days; ++i) {
        if (day > 7)
            day = 1;
        if (day != 6 && day != 7)
            ++count;
        ++day;
    }
    return count - subtract;
}

// Looks at bits 0 to 6 and ignores bit 7: mask 0x1F leaves 2 days unset.
int countUnsetDays(quint8 mask)
{
    int n = 0;
    for (int bit = 0; bit < 7; ++bit)
        n += (mask & (1 << bit)) ? 0 : 1;
    return n;
}

// Reads "h:mm" or "h:mm:ss"; text without a colon gives 0, and a part that isn't a number counts
// as 0.
int parseDuration(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QStringList parts = trimmed.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return 0;
    const int h = parts.at(0).toInt();
    const int m = parts.at(1).toInt();
    const int s = parts.size() == 3 ? parts.at(2).toInt() : 0;
    const int total = qAbs(h) * 3600 + m * 60 + s;
    // The sign comes from the text, as "-0" parses to plain 0: "-0:30" gives -1800. That is also
    // why the hours enter the total as an absolute value.
    return trimmed.startsWith(QLatin1Char('-')) ? -total : total;
}

// Earliest positive date in the table; when the query fails or finds no row, the start of the
// current month stands in.
uint attendanceStartDate()
{
    QSqlQuery query;
    if (query.exec(QStringLiteral("SELECT date FROM atten WHERE date > 0 ORDER BY date ASC LIMIT 1")) && query.next()) {
        const uint value = query.value(0).toUInt();
        if (value != 0)
            return value;
    }
    return monthStart(uint(todayStart()));
}

int roundingSeconds(int index)
{
    switch (index) {
    case 1: return 60;
    case 2: return 300;
    case 3: return 900;
    case 4: return 1800;
    case 5: return 3600;
    default: return 0;
    }
}

// Inverse of roundingSeconds for indexes 1 to 5. Any other length gives 0, which roundingSeconds
// maps back to 0, no rounding; keep both tables and roundingName in step.
int roundingIndex(int seconds)
{
    switch (seconds) {
    case 60: return 1;
    case 300: return 2;
    case 900: return 3;
    case 1800: return 4;
    case 3600: return 5;
    default: return 0;
    }
}

QString roundingName(int seconds)
{
    switch (seconds) {
    case 60: return QCoreApplication::translate("Suite", "minúta");
    case 300: return QCoreApplication::translate("Suite", "5 minút");
    case 900: return QCoreApplication::translate("Suite", "15 minút");
    case 1800: return QCoreApplication::translate("Suite", "30 minút");
    case 3600: return QCoreApplication::translate("Suite", "hodina");
    default: return QCoreApplication::translate("Suite", "bez zaokrúhľovania");
    }
}

bool isValidEmail(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Anchoring makes the whole text match, so an address inside a longer text is refused. The
    // pattern lists capitals only and relies on the case-insensitive option.
    static const QRegularExpression re(
            QRegularExpression::anchoredPattern(QStringLiteral("\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,15}\\b")),
            QRegularExpression::CaseInsensitiveOption);
    return re.match(text).hasMatch();
}

bool isDuplicateEntryError(const QString& error)
{
    return error.contains(QLatin1String("Duplicate entry"), Qt::CaseInsensitive);
}

// Turns a sample into a pattern: "-12.5" becomes "#99.9", and "12.5" does too with leadingHash.
// Every minus is replaced, not just the first one.
QString maskFromSample(const QString& sample, bool leadingHash)
{
    QString out;
    for (const QChar c : sample) {
        // isDigit also accepts digits of other scripts; the limit of 128 keeps those as literal
        // characters.
        if (c.isDigit() && c.unicode() < 128)
            out += QLatin1Char('9');
        else if (c == QLatin1Char('-'))
            out += QLatin1Char('#');
        else
            out += c;
    }
    if (leadingHash && !out.isEmpty() && !out.startsWith(QLatin1Char('#')))
        out.prepend(QLatin1Char('#'));
    return out;
}

// The result keeps its brackets. Text of 8 characters or fewer, or whose first "]" comes before
// its first "[", gives an empty string.
QString bracketedPart(const QString& text)
{
    if (text.size() <= 8)
        return QString();
    const int open = text.indexOf(QLatin1Char('['));
    const int close = text.indexOf(QLatin1Char(']'));
    if (open >= 0 && close > open)
        return text.mid(open, close - open + 1);
    return QString();
}

QString taggedIdentifier(const QString& text)
{
    if (text.size() < 4)
        return QString();
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return QString();
    // A lone "M" in front is skipped, then the first character of the chosen word is dropped: both
    // "M X123 a" and "X123 a" give "123".
    const QString word = words.at(0) == QLatin1String("M") ? words.at(1) : words.at(0);
    return word.mid(1);
}

// The order of the checks matters: the special cases for 0, 1 and 255 must come before the plain
// form, where 3 gives "3." or "P 3.".
QString numberLabel(quint8 number, bool prefixed, quint8 firstCount, quint8 secondCount)
{
    if (number == 0 && secondCount == 0)
        return prefixed ? QStringLiteral("P") : QString();
    if (number == 255)
        return QStringLiteral("UD");
    if (prefixed && firstCount == 0 && (number == 0 || number == 1))
        return QCoreApplication::translate("Suite", "P V");
    if (number == 0)
        return QLatin1String("");
    return prefixed ? QStringLiteral("P %1.").arg(number) : QStringLiteral("%1.").arg(number);
}

QString productName()
{
    return productVariantFlag ? QStringLiteral("T-OZR") : QStringLiteral("OZR");
}

bool isShowSeconds()
{
    return showSeconds;
}

bool showSecondsEnabled()
{
    return showSeconds;
}

int constantMinusOne()
{
    return -1;
}

QColor contrastColor(const QColor& color, bool blackOrWhite)
{
    // The weights add up to 32, so the brightness stays within 0 to 255 in integer arithmetic.
    // Pure red gives 87 and therefore gets white.
    const int l = (11 * color.red() + 16 * color.green() + 5 * color.blue()) / 32;
    if (blackOrWhite)
        return l <= 100 ? QColor(Qt::white) : QColor(Qt::black);
    const QColor inverse(255 - color.red(), 255 - color.green(), 255 - color.blue());
    // Darkening keeps medium tones apart: grey 128 has the inverse 127, almost the same colour,
    // which drops to about half that value.
    return l >= 128 ? inverse.darker(200) : inverse;
}

QIcon colorIcon(const QColor& fill, const QString& text, bool frame, quint8 size, const QColor& textColor,
                float textScale)
{
    QPixmap pixmap(size, size);
    pixmap.fill(fill);
    QPainter painter(&pixmap);
    if (frame) {
        painter.setPen(QPen(QColor(Qt::lightGray), 1, Qt::DotLine));
        painter.setBrush(QBrush(fill));
        // The rectangle is one pixel smaller than the icon because a 1-pixel pen draws its right
        // and bottom lines just outside it; otherwise they would be cut off.
        painter.drawRect(QRect(QPoint(0, 0), QPoint(size - 2, size - 2)));
    }
    if (!text.isEmpty()) {
        QFont font = painter.font();
        // Qt needs a pixel size above zero, which a small size times textScale could miss.
        font.setPixelSize(qMax(1, int(size * textScale)));
        painter.setFont(font);
        painter.setPen(textColor);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    }
    // Painting has to be finished before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

QPixmap terminalPicture(const QString& model)
{
    // Model words in the order they are tried; the pictures are not among the
    // updater's resources.
    static const struct {
        const char* word;
        const char* picture;
    } models[] = {
        {"TEV-10", ":/images/terminals/tev10.png"},
        {"TEV-7", ":/images/terminals/tev7.png"},
        {"TEV", ":/images/terminals/tev.png"},
    };
    // The first hit wins, so "TEV" must stay last: it is contained in the longer words too. An
    // unknown model gives a null pixmap.
    for (const auto& m : models)
        if (model.contains(QLatin1String(m.word)))
            return QPixmap(QString::fromLatin1(m.picture));
    return QPixmap();
}

bool loadAllowedPeople()
{
    QSqlQuery query;
    bool ok = false;
    if (currentAdminId < 2) {
        ok = query.exec(QStringLiteral("SELECT uid FROM people WHERE status = 1"));
    } else {
        ok = query.prepare(QStringLiteral("SELECT uid FROM admins_people WHERE aid = ?"));
        if (ok) {
            query.addBindValue(int(currentAdminId));
            ok = query.exec();
        }
    }
    // On failure the earlier list of allowed people stays as it was; a successful query without
    // rows empties it.
    if (!ok) {
        qCCritical(lcHelpers) << "Cannot load from admin_people, ERROR:" << query.lastError().driverText();
        return false;
    }
    QStringList uids;
    while (query.next())
        uids << QString::number(query.value(0).toLongLong());
    currentUser.allowedPeople = uids.join(QLatin1Char(','));
    return true;
}

QUrl supportChatUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(supportChatHost);
    url.setPath(QStringLiteral("/liveagent.php"));
    // Values fully percent-encoded ("+" as %2B, so an address with "+" arrives intact).
    auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    // One arg call with three values fills all places in a single pass. Chained calls could take a
    // "%2" inside an encoded value, such as "%2B", for a place marker.
    url.setQuery(QStringLiteral("company=%1&mail=%2&name=%3")
                         .arg(enc(customerCompany), enc(customerMail), enc(currentUser.displayName())),
                 QUrl::StrictMode);
    return url;
}
