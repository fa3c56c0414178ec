/*
 * Turns key releases into card codes. keyReleaseEvent() collects digits in rawCode until an end
 * key arrives or the gap timer fires; both lead to processCardCode(), which takes the digits,
 * converts them to a number, writes it as hexadecimal, optionally flips and cuts it, and emits
 * cardCodeReaded(). Text that does not convert is logged and dropped without a signal. The window
 * also resizes itself when it becomes maximised or full screen.
 */
#include "CardReaderWindow.h"
#include "Globals.h"
#include "LogUnit.h"
#include "WallClockTimer.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMutexLocker>
#include <QScreen>
#include <QTimer>
#include <QtQml>

TEV_LOG_UNIT(lcCardReader, "tev.cardreader")

namespace {
// The digit a key appends to the code, by its native virtual key; 0 for other keys.
QChar digitOfKey(quint32 nativeKey)
{
    // Native codes 0x30 to 0x39 equal the ASCII digits, so the code itself is the character: 0x37
    // gives '7'.
    if (nativeKey >= 0x30 && nativeKey <= 0x39)
        return QChar(char(nativeKey));
    // Keypad keys of a numeric keypad with Num Lock off (X11 key symbols).
    switch (nativeKey) {
    case 0xFF95: return QLatin1Char('7'); // Home
    case 0xFF96: return QLatin1Char('4'); // Left
    case 0xFF97: return QLatin1Char('8'); // Up
    case 0xFF98: return QLatin1Char('6'); // Right
    case 0xFF99: return QLatin1Char('2'); // Down
    case 0xFF9A: return QLatin1Char('9'); // Page Up
    case 0xFF9B: return QLatin1Char('3'); // Page Down
    case 0xFF9C: return QLatin1Char('1'); // End
    case 0xFF9D: return QLatin1Char('5'); // Begin
    case 0xFF9E: return QLatin1Char('0'); // Insert
    default: return QChar();
    }
}

// An unsigned 64-bit decimal number made of digits only (no sign, no blanks).
quint64 parseDecimal(const QString& text, bool* ok)
{
    *ok = false;
    if (text.isEmpty())
        return 0;
    // toULongLong() alone would also accept blanks around the number and a sign, so the characters
    // are checked first.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    // 18446744073709551615 is the largest value that fits; one more overflows, ok turns false and
    // the result is 0.
    const quint64 value = text.toULongLong(ok, 10);
    return *ok ? value : 0;
}

bool isEndKey(quint32 nativeKey)
{
    return nativeKey == 0x0D              // Windows Return
            || nativeKey == 0xFF0D        // X11 Return
            || nativeKey == Qt::Key_Return
            || nativeKey == Qt::Key_Enter;
}
} // namespace

CardReaderWindow::CardReaderWindow(QWindow* parent)
    : QQuickWindow(parent)
{
    mGapTimer = new QTimer(this);
    mGapTimer->setInterval(timeoutInterval);
    connect(mGapTimer, &QTimer::timeout, this, &CardReaderWindow::timeout);
    connect(this, &QWindow::windowStateChanged, this, &CardReaderWindow::fitScreen);
}

CardReaderWindow::~CardReaderWindow() = default;

void CardReaderWindow::registerQmlType()
{
    qmlRegisterType<CardReaderWindow>("com.zorvandek.tev", 2, 0, "CRWindow");
    // The screens inside the window time themselves with it.
    WallClockTimer::registerQmlType();
}

void CardReaderWindow::setFlipCardCode(bool flipCardCode)
{
    if (mFlipCardCode == flipCardCode)
        return;
    mFlipCardCode = flipCardCode;
    emit flipCardCodeChanged(mFlipCardCode);
}

// 0 means no limit, and because the parameter has 8 bits, a value of 256 arrives as 0.
void CardReaderWindow::setCardCodeLimit(uchar cardCodeLimit)
{
    if (mCardCodeLimit == cardCodeLimit)
        return;
    mCardCodeLimit = cardCodeLimit;
    emit cardCodeLimitChanged(mCardCodeLimit);
}

void CardReaderWindow::setTrimCodeRightmost(bool trimCodeRightmost)
{
    if (mTrimCodeRightmost == trimCodeRightmost)
        return;
    mTrimCodeRightmost = trimCodeRightmost;
    emit trimCodeRightmostChanged(mTrimCodeRightmost);
}

void CardReaderWindow::setReaderType(uint type)
{
    qCDebug(lcCardReaderData, "CardReaderWindow::setReaderType(%u)", type);
    readerType = type;
}

void CardReaderWindow::setTimeoutInterval(int interval)
{
    qCDebug(lcCardReaderData, "CardReaderWindow::setTimeoutInterval(%i)", interval);
    if (interval == timeoutInterval)
        return;
    timeoutInterval = interval;
    mGapTimer->setInterval(timeoutInterval);
}

void CardReaderWindow::keyReleaseEvent(QKeyEvent* event)
{
    const quint32 nativeKey = event->nativeVirtualKey();
    const QChar digit = digitOfKey(nativeKey);
    // A digit is part of a card code: the line does not show which one.
    if (!digit.isNull())
        qCDebug(lcCardReaderData, "CardReaderWindow::keyReleaseEvent(): scanCode: *, nativeKey: *, key: *, text: '*'");
    else
        qCDebug(lcCardReaderData, "CardReaderWindow::keyReleaseEvent(): scanCode: %u, nativeKey: %u, key: %i, text: '%s'",
                event->nativeScanCode(), nativeKey, event->key(), qUtf8Printable(event->text()));

    if (!digit.isNull()) {
        rawCode.append(digit);
    } else if (isEndKey(nativeKey)) {
        processCardCode();
    } else {
        // Other keys go to the base class; they neither end the code nor restart the gap timer.
        QQuickWindow::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Each accepted key restarts the timer, so it measures the pause since the last one. After an
    // end key it still fires once and finds rawCode empty.
    mGapTimer->start(timeoutInterval);
}

void CardReaderWindow::timeout()
{
    qCDebug(lcCardReaderData, "CardReaderWindow::timeout()");
    // The timer repeats by default; without the stop it would go on firing while no key comes.
    mGapTimer->stop();
    if (!rawCode.isEmpty())
        processCardCode();
}

void CardReaderWindow::fitScreen(Qt::WindowState state)
{
    QScreen* panel = screen();
    if (!panel)
        return;
    QRect area;
    // Full screen takes the whole panel, maximised leaves out the areas the desktop reserves. If
    // the window already has that area, its geometry is not set again.
    if (state == Qt::WindowFullScreen)
        area = panel->geometry();
    else if (state == Qt::WindowMaximized)
        area = panel->availableGeometry();
    else
        return;
    if (frameGeometry() != area) {
        qCDebug(lcCardReaderDetail, "CardReaderWindow::fitScreen(): %dx%d at %d,%d", area.width(), area.height(), area.x(), area.y());
        setGeometry(area);
    }
}

void CardReaderWindow::processCardCode()
{
    QString raw;
    {
        QMutexLocker locker(&mKeyMutex);
        // The digits are taken and cleared before the conversion, so a code that fails to convert
        // does not run into the next one.
        raw = rawCode;
        rawCode.clear();
    }
    qCDebug(lcCardReaderData, "CardReaderWindow::processCardCode(): rawCode: %s", qUtf8Printable(maskedCardCode(raw)));

    bool ok = false;
    const quint64 number = convertRawCode(raw, &ok);
    // An end key without any digits before it ends here as well, since an empty text is no number.
    if (!ok) {
        qCWarning(lcCardReader, "CardReaderWindow::processCardCode(): Can't convert rawCode '%s' to numeric format!",
                                qUtf8Printable(maskedCardCode(raw)));
        return;
    }

    // Leading zeros are lost because the text is rebuilt from the number: "0012345678" becomes
    // 12345678 and then "BC614E".
    cardCode = QString::number(number, 16).toUpper();
    // Flipping comes before cutting, so the limit applies to the flipped code. With "BC614E" and a
    // limit of 4, the flip gives "4E61BC", the rightmost cut "61BC" and the leftmost cut "4E61".
    if (mFlipCardCode)
        cardCode = flipBytes(cardCode);

    const char* limitText = "NO";
    if (mCardCodeLimit != 0 && mCardCodeLimit < cardCode.length()) {
        if (mTrimCodeRightmost) {
            cardCode = cardCode.right(mCardCodeLimit);
            limitText = "YES - rightmost";
        } else {
            cardCode = cardCode.left(mCardCodeLimit);
            limitText = "YES - leftmost";
        }
    }
    qCDebug(lcCardReaderSteps, "CardReaderWindow::processCardCode() RAW code: %s, Card code: %s (flipped: %s, limited[%u]: %s)",
                               qUtf8Printable(maskedCardCode(QString::number(number))), qUtf8Printable(maskedCardCode(cardCode)),
                               mFlipCardCode ? "YES" : "NO", uint(mCardCodeLimit), limitText);

    if (!cardCode.isEmpty())
        emit cardCodeReaded(cardCode);
}

quint64 CardReaderWindow::convertRawCode(const QString& raw, bool* ok) const
{
    qCDebug(lcCardReaderData, "CardReaderWindow::convertRawCode(): code: %s", qUtf8Printable(maskedCardCode(raw)));

    bool parsed = false;
    quint64 result = 0;
    if (readerType != 2) {
        result = parseDecimal(raw, &parsed);
    } else if (raw.length() % 2 != 0) {
        qCWarning(lcCardReader, "CardReaderWindow::convertRawCode(): Can't convert code '%s' there is no even number of characters!",
                                qUtf8Printable(maskedCardCode(raw)));
    } else {
        QString text;
        // For reader type 2 each pair is a decimal character code: "495051" is read as 49, 50, 51
        // and becomes "123". A pair that gives 0 is skipped; any other character that is no digit
        // makes parseDecimal() fail.
        for (int i = 0; i < raw.length(); i += 2) {
            const int charCode = raw.midRef(i, 2).toInt();
            if (charCode != 0)
                text.append(QChar(charCode));
        }
        result = parseDecimal(text, &parsed);
    }
    if (ok)
        *ok = parsed;
    return result;
}

QString CardReaderWindow::flipBytes(const QString& hex)
{
    QString text = hex;
    // The padding keeps whole bytes together: "ABC" becomes "0ABC" and then "BC0A". An empty text
    // never enters the loop and stays empty.
    if (text.length() % 2 != 0)
        text.prepend(QLatin1Char('0'));
    QString result;
    result.reserve(text.length());
    for (int i = text.length() - 2; i >= 0; i -= 2)
        result.append(text.midRef(i, 2));
    return result;
}

