/*
 * Declares one shared set of globals and free functions, so a change that one part of a program
 * makes to the current user or to a flag is what its other parts read next. The globals without
 * const can be written from anywhere that includes this header. Time arguments come as uint in
 * some functions and as qint64 in others, so a caller has to mind the conversion between them.
 */
#ifndef SUITEHELPERS_H
#define SUITEHELPERS_H

#include "SuiteUser.h"

#include <QColor>
#include <QDate>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QUrl>

// Process-wide values and small helpers shared by the server suite's
// programs: dates, periods, rounding steps, weekdays, texts, colours, the
// current user and the support-chat address. All times are seconds since
// 1970 in the local time zone.

extern QStringList contractTypeNames;
extern const QString pluginFolder;
extern QString closedPeriodMessage;
extern const QString supportToolFile;
extern QString makerContactMail;
extern bool productVariantFlag;
extern bool showSeconds;
extern quint8 currentAdminId;
// A single object, not a pointer: there is no null state to test for, and until it is filled it
// has role 0 and no rights.
extern SuiteUser currentUser;
extern QString customerCompany;
extern QString customerMail;
extern QString supportChatHost;

QString dateText(uint time);
QString dateTimeText(uint time);
QString durationText(qint64 seconds, int parts, bool wrapDay);
QString hoursMinutesText(qint64 seconds);
QString timeOfDayText(qint64 seconds);
uint secondsOfDay(uint time);
// A qint64 passed as uint wraps without an error: -1 arrives as 4294967295.
uint dayStart(uint time);
qint64 todayStart();
// A local day can last 23 or 25 hours when the clocks change, so adding 86400 to a day's start
// does not reliably give the next one.
qint64 nextDayStart(qint64 time);
qint64 previousDayStart(qint64 time);
uint monthStart(uint time);
uint monthEnd(uint time);
int weekdayOf(uint time);
QString weekdayKey(uint time, quint8 value, bool withDay);
QString weekdayName(quint8 day, bool shortForm);
int periodOf(qint64 time);
int periodOf(const QDate& date);
QString periodText(qint64 time);
QString periodLabel(uint period);
int countWorkdays(quint8 days, quint8 firstWeekday, int subtract);
int countUnsetDays(quint8 mask);
int parseDuration(const QString& text);
uint attendanceStartDate();

int roundingSeconds(int index);
int roundingIndex(int seconds);
QString roundingName(int seconds);

bool isValidEmail(const QString& text);
bool isDuplicateEntryError(const QString& error);
QString maskFromSample(const QString& sample, bool leadingHash);
QString bracketedPart(const QString& text);
QString taggedIdentifier(const QString& text);
QString numberLabel(quint8 number, bool prefixed, quint8 firstCount, quint8 secondCount);
QString productName();
bool isShowSeconds();
bool showSecondsEnabled();
int constantMinusOne();

QColor contrastColor(const QColor& color, bool blackOrWhite);
// size is one byte, so 255 is the largest request; 256 would arrive as 0.
QIcon colorIcon(const QColor& fill, const QString& text, bool frame, quint8 size, const QColor& textColor,
                float textScale);
QPixmap terminalPicture(const QString& model);

bool loadAllowedPeople();
QUrl supportChatUrl();

#endif // SUITEHELPERS_H
