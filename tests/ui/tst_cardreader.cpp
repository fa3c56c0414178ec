// The card-reader window: key strokes of a keyboard-wedge reader into the
// real window (offscreen) and the card codes it emits.
#include "CardKeys.h"
#include "CardReaderWindow.h"
#include "Globals.h"
#include "GraphicsBackend.h"
#include "Verbosity.h"

#include <QQmlComponent>
#include <QRegularExpression>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

// QtTest runs the private slots as tests and takes the rows for a slot from the _data slot of the
// same name, if there is one; typeTokens sits in a plain private section, so it is not run as a
// test. Tests that need a window build a fresh one, so no buffer, timer or setting passes to the
// next test or row.
class TestCardReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keySequences_data();
    void keySequences();
    void pauseEndsCode();
    void enterWithoutDigitsWarns();
    void oddReaderType2Warns();
    void flipBytes_data();
    void flipBytes();
    void settersSignalOnlyOnChange();
    void timeoutIntervalSetter();
    void qmlPropertiesBind();
    void debugLinesMaskCodes();

private:
    // Types a sequence of tokens (see keySequences_data) into the window.
    void typeTokens(CardReaderWindow* window, const QString& tokens);
};

// QtTest calls this once before the other slots. The backend comes first because Qt Quick settles
// its scene graph with the first window, and the QML type must be registered before
// qmlPropertiesBind can load its component.
void TestCardReader::initTestCase()
{
    chooseSceneGraphBackend();
    CardReaderWindow::registerQmlType();
}

// Each character is one stroke, except 'p', which sends nothing and runs the event loop until the
// gap timer has stopped. An unknown character fails the test.
void TestCardReader::typeTokens(CardReaderWindow* window, const QString& tokens)
{
    // Keypad keys with Num Lock off (X11 key symbols) by the digit they stand for.
    static const quint32 keypad[10] = {0xFF9E, 0xFF9C, 0xFF99, 0xFF9B, 0xFF96,
                                       0xFF9D, 0xFF98, 0xFF95, 0xFF97, 0xFF9A};
    for (const QChar t : tokens) {
        const char c = t.toLatin1();
        // The letters a to j index the table from zero, so 'b' gives keypad[1]. All ten are sent
        // with the same Qt key, Key_Home, and no text, so the window can tell the digit only from
        // the native key code.
        if (c >= '0' && c <= '9')
            CardKeys::strokeDigit(window, t);
        else if (c >= 'a' && c <= 'j')
            CardKeys::strokeKey(window, Qt::Key_Home, keypad[c - 'a'], QString());
        else if (c == 'E')
            CardKeys::strokeReturn(window);
        else if (c == 'W')
            CardKeys::strokeKey(window, Qt::Key_Return, 13, QStringLiteral("\r"));
        else if (c == 'Q')
            CardKeys::strokeKey(window, Qt::Key_Return, Qt::Key_Return, QStringLiteral("\r"));
        else if (c == 'N')
            CardKeys::strokeKey(window, Qt::Key_Enter, Qt::Key_Enter, QStringLiteral("\r"));
        else if (c == 'x')
            CardKeys::strokeKey(window, Qt::Key_A, 0x61, QStringLiteral("a"));
        else if (c == 'k')
            CardKeys::strokeKey(window, Qt::Key_1, 0xFFB1, QStringLiteral("1")); // keypad 1, Num Lock on
        else if (c == 'p')
            QTRY_VERIFY_WITH_TIMEOUT(!window->mGapTimer->isActive(), 10000);  // the gap ran out
        else
            QFAIL(qPrintable(QStringLiteral("unknown token %1").arg(t)));
    }
}

void TestCardReader::keySequences_data()
{
    QTest::addColumn<uint>("readerType");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("rightmost");
    // Digits are main-row keys; a-j keypad keys (Num Lock off) for 0-9; E X11
    // Return, W Windows Return, Q/N the Qt Return/Enter values; x a letter; k a
    // keypad digit with Num Lock on; p a pause longer than the gap.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QStringList>("codes");

    const QString fifteen = QStringLiteral("123456789012345E");
    // The digits are 0x7048860DDF79. Flipping comes before trimming: the reversed bytes are
    // 79DF0D864870, and the last ten digits of that are DF0D864870. Trimming first would give
    // 79DF0D8648, the value of the next row.
    QTest::newRow("flip, rightmost 10") << 1u << true << 10 << true << fifteen << QStringList{"DF0D864870"};
    QTest::newRow("flip, leftmost 10") << 1u << true << 10 << false << fifteen << QStringList{"79DF0D8648"};
    QTest::newRow("no flip, rightmost 10") << 1u << false << 10 << true << fifteen << QStringList{"48860DDF79"};
    // A limit of 0 means no trimming.
    QTest::newRow("no limit") << 1u << false << 0 << true << fifteen << QStringList{"7048860DDF79"};
    QTest::newRow("limit equal to length") << 1u << false << 12 << true << fifteen << QStringList{"7048860DDF79"};
    // 4095 is FFF, an odd number of digits, so a zero goes in front and 0FFF flips to FF0F.
    QTest::newRow("short code padded before flip") << 1u << true << 10 << true << "4095E" << QStringList{"FF0F"};
    // Zero prints as one digit; only the flip pads it to a whole byte.
    QTest::newRow("zeros") << 1u << false << 10 << true << "0000E" << QStringList{"0"};
    QTest::newRow("zeros flipped") << 1u << true << 10 << true << "0000E" << QStringList{"00"};
    QTest::newRow("leading zeros") << 1u << false << 10 << true << "0004095E" << QStringList{"FFF"};
    QTest::newRow("largest 64-bit") << 1u << false << 0 << true << "18446744073709551615E"
                                    << QStringList{"FFFFFFFFFFFFFFFF"};
    // One more than the largest unsigned 64-bit value, so the conversion fails and no code comes
    // out.
    QTest::newRow("above 64 bits") << 1u << false << 0 << true << "18446744073709551616E" << QStringList{};
    QTest::newRow("enter alone") << 1u << true << 10 << true << "E" << QStringList{};
    // Type 2 reads the digits in pairs as decimal character codes: 49, 50, 51 are '1', '2', '3',
    // and 123 is 7B.
    QTest::newRow("type 2") << 2u << true << 10 << true << "495051E" << QStringList{"7B"};
    QTest::newRow("type 2, 4849") << 2u << true << 10 << true << "4849E" << QStringList{"01"};
    QTest::newRow("type 2, 4849 no flip") << 2u << false << 10 << true << "4849E" << QStringList{"1"};
    QTest::newRow("type 2, odd") << 2u << true << 10 << true << "495E" << QStringList{};
    QTest::newRow("type 2, not digits") << 2u << true << 10 << true << "6566E" << QStringList{};
    QTest::newRow("type 0 is decimal") << 0u << false << 10 << true << "4095E" << QStringList{"FFF"};
    // 1234 is 4D2, padded to 04D2 and flipped to D204. Several rows below expect this same code
    // from other keys, because neither the end key nor the source of the digits may change the
    // result.
    QTest::newRow("windows return") << 1u << true << 10 << true << "1234W" << QStringList{"D204"};
    QTest::newRow("qt return value") << 1u << true << 10 << true << "1234Q" << QStringList{"D204"};
    QTest::newRow("qt enter value") << 1u << true << 10 << true << "1234N" << QStringList{"D204"};
    QTest::newRow("keypad, num lock off") << 1u << true << 10 << true << "bcdeE" << QStringList{"D204"};
    QTest::newRow("all keypad keys") << 1u << false << 0 << true << "abcdefghijE" << QStringList{"75BCD15"};
    // The two extra strokes carry Key_1 and the text 1, yet must add no digit: the native code
    // decides.
    QTest::newRow("keypad, num lock on ignored") << 1u << true << 10 << true << "12kk34E" << QStringList{"D204"};
    QTest::newRow("letter does not disturb") << 1u << true << 10 << true << "12x34E" << QStringList{"D204"};
    QTest::newRow("pause ends the code") << 1u << true << 10 << true << "1234p" << QStringList{"D204"};
    QTest::newRow("enter after pause adds nothing") << 1u << true << 10 << true << "1234pE" << QStringList{"D204"};
    // One string gives two codes: 12 is 0C, sent when the gap runs out, and 34 is 22, sent by
    // Enter.
    QTest::newRow("pause splits a code") << 1u << true << 10 << true << "12p34E" << QStringList{"0C", "22"};
    QTest::newRow("two badges") << 1u << true << 10 << true << "12E34E" << QStringList{"0C", "22"};
}

void TestCardReader::keySequences()
{
    QFETCH(uint, readerType);
    QFETCH(bool, flip);
    QFETCH(int, limit);
    QFETCH(bool, rightmost);
    QFETCH(QString, keys);
    QFETCH(QStringList, codes);

    auto window = std::make_unique<CardReaderWindow>();
    window->setReaderType(readerType);
    window->setFlipCardCode(flip);
    window->setCardCodeLimit(uchar(limit));
    window->setTrimCodeRightmost(rightmost);
    window->show();
    QSignalSpy spy(window.get(), SIGNAL(cardCodeReaded(QString)));

    typeTokens(window.get(), keys);
    // Any gap timer still running fires.
    QTRY_VERIFY_WITH_TIMEOUT(!window->mGapTimer->isActive(), 10000);

    QStringList emitted;
    for (const QList<QVariant>& args : qAsConst(spy))
        emitted << args.at(0).toString();
    // Comparing the whole list catches extra, missing and reordered codes alike. The buffer must
    // be empty afterwards even for rows whose input was rejected.
    QCOMPARE(emitted, codes);
    QVERIFY(window->rawCode.isEmpty());
}

// Without an Enter the gap timer alone has to end the code. The timer needs the event loop, which
// runs inside the QTRY macro, so the checks just after typing still see a waiting code.
void TestCardReader::pauseEndsCode()
{
    CardReaderWindow window;
    window.show();
    QSignalSpy spy(&window, SIGNAL(cardCodeReaded(QString)));
    QElapsedTimer sinceLastKey;
    CardKeys::typeBadge(&window, QStringLiteral("4095"), false);
    sinceLastKey.start();
    // Nothing yet: the code waits for the 100 ms gap after the last key.
    QCOMPARE(spy.count(), 0);
    QVERIFY(window.mGapTimer->isActive());
    QCOMPARE(window.mGapTimer->interval(), 100);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    // The clock starts just after the last key and so can read slightly less than the 100 ms the
    // timer counts; 95 allows for that and for timer tolerance.
    QVERIFY2(sinceLastKey.elapsed() >= 95, qPrintable(QString::number(sinceLastKey.elapsed())));
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("FFF")); // constructor values: no flip
    QVERIFY(!window.mGapTimer->isActive());

    // An Enter now processes the empty buffer: warning, no code.
    QTest::ignoreMessage(QtWarningMsg,
                         "CardReaderWindow::processCardCode(): Can't convert rawCode '' to numeric format!");
    CardKeys::strokeReturn(&window);
    // Twice the gap, so that a timer started by this Enter would have run out and a second code
    // would be counted.
    QTest::qWait(200);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(window.cardCode, QStringLiteral("FFF")); // the last good code stays
}

void TestCardReader::enterWithoutDigitsWarns()
{
    CardReaderWindow window;
    QSignalSpy spy(&window, SIGNAL(cardCodeReaded(QString)));
    // This is also a check: the test fails if the expected warning does not appear.
    QTest::ignoreMessage(QtWarningMsg,
                         "CardReaderWindow::processCardCode(): Can't convert rawCode '' to numeric format!");
    CardKeys::strokeReturn(&window);
    QCOMPARE(spy.count(), 0);
}

// Three digits cannot be split into pairs, so convertRawCode warns and processCardCode warns as
// well. Both warnings are required, and no code may come out.
void TestCardReader::oddReaderType2Warns()
{
    CardReaderWindow window;
    window.setReaderType(2);
    QSignalSpy spy(&window, SIGNAL(cardCodeReaded(QString)));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("convertRawCode\\(\\): Can't convert code '.*' there is "
                                                          "no even number of characters!"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("processCardCode\\(\\): Can't convert rawCode '.*' to "
                                                          "numeric format!"));
    CardKeys::typeBadge(&window, QStringLiteral("495"));
    QCOMPARE(spy.count(), 0);
}

void TestCardReader::flipBytes_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("even") << "0A1B2C" << "2C1B0A";
    // An odd length gets a leading zero first: FFF becomes 0FFF, then FF0F. The same padding turns
    // 0 into 00.
    QTest::newRow("odd") << "FFF" << "FF0F";
    QTest::newRow("one digit") << "0" << "00";
    QTest::newRow("one byte") << "7B" << "7B";
    QTest::newRow("empty") << "" << "";
}

void TestCardReader::flipBytes()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(CardReaderWindow::flipBytes(in), out);
}

void TestCardReader::settersSignalOnlyOnChange()
{
    CardReaderWindow window;
    QSignalSpy flip(&window, SIGNAL(flipCardCodeChanged(bool)));
    QSignalSpy limit(&window, SIGNAL(cardCodeLimitChanged(uchar)));
    QSignalSpy trim(&window, SIGNAL(trimCodeRightmostChanged(bool)));
    // These repeat the constructor values, so no signal may follow.
    window.setFlipCardCode(false);
    window.setCardCodeLimit(10);
    window.setTrimCodeRightmost(true);
    QCOMPARE(flip.count() + limit.count() + trim.count(), 0);
    window.setFlipCardCode(true);
    window.setCardCodeLimit(8);
    window.setTrimCodeRightmost(false);
    // Setting the same value again must not signal, so the flip count stays at 1.
    window.setFlipCardCode(true);
    QCOMPARE(flip.count(), 1);
    QCOMPARE(flip.at(0).at(0).toBool(), true);
    QCOMPARE(limit.count(), 1);
    QCOMPARE(trim.count(), 1);
}

void TestCardReader::timeoutIntervalSetter()
{
    CardReaderWindow window;
    QCOMPARE(window.mGapTimer->interval(), 100);
    QVERIFY(!window.mGapTimer->isActive());
    CardKeys::typeBadge(&window, QStringLiteral("1"), false);
    QVERIFY(window.mGapTimer->isActive());
    window.setTimeoutInterval(100); // unchanged: the running timer is left alone
    QVERIFY(window.mGapTimer->isActive());
    // The new value has to reach both the timer and the timeoutInterval member.
    window.setTimeoutInterval(30);
    QCOMPARE(window.mGapTimer->interval(), 30);
    QCOMPARE(window.timeoutInterval, 30);
}

void TestCardReader::qmlPropertiesBind()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport com.zorvandek.tev 2.0\n"
                      "CRWindow { flipCardCode: false; cardCodeLimit: 4; trimCodeRightmost: false;"
                      " readerType: 2; timeoutInterval: 50 }",
                      QUrl());
    // The caller owns the created object. It is declared after the engine and the component, so it
    // is destroyed before them.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* window = qobject_cast<CardReaderWindow*>(object.get());
    QVERIFY(window);
    QCOMPARE(window->flipCardCode(), false);
    QCOMPARE(window->cardCodeLimit(), uchar(4));
    QCOMPARE(window->trimCodeRightmost(), false);
    QCOMPARE(window->readerType, 2u);
    QCOMPARE(window->mGapTimer->interval(), 50);

    QSignalSpy spy(window, SIGNAL(cardCodeReaded(QString)));
    CardKeys::typeBadge(window, QStringLiteral("495051525354")); // "123456" = 0x1E240, leftmost 4
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("1E24"));
}

void TestCardReader::debugLinesMaskCodes()
{
    // All but the last two characters are starred; a code of only two is starred completely, as
    // those two would be the whole code.
    QCOMPARE(maskedCardCode(QStringLiteral("DF0D864870")), QStringLiteral("********70"));
    QCOMPARE(maskedCardCode(QStringLiteral("7B")), QStringLiteral("**"));

    const unsigned oldLevel = debugLevel;
    Verbosity::apply(3);
    QStringList lines;
    // A message handler is a plain function pointer, so the lambda may capture nothing; it reaches
    // the local list through this static pointer.
    static QStringList* sink = nullptr;
    sink = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& msg) { sink->append(msg); });
    CardReaderWindow window;
    window.setFlipCardCode(true);
    CardKeys::typeBadge(&window, QStringLiteral("123456789012345"));
    // Handler and level are restored before the checks, because a failing check leaves the
    // function at once and the handler would then point at a list that no longer exists.
    qInstallMessageHandler(previous);
    Verbosity::apply(oldLevel);

    // Without this, an empty list would let the loop below pass with nothing checked.
    QVERIFY(!lines.isEmpty());
    for (const QString& line : qAsConst(lines)) {
        QVERIFY2(!line.contains(QLatin1String("123456789012345")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("DF0D864870")), qPrintable(line));
        // 48 to 57 are the character codes of the digits 0 to 9, so a key's text or native code
        // would give away the number one digit at a time. The word boundary keeps longer numbers
        // such as 480 from matching.
        QVERIFY2(!line.contains(QRegularExpression("text: '[0-9]'|nativeKey: (4[89]|5[0-7])\\b")), qPrintable(line));
    }
    QVERIFY(lines.join('\n').contains(QLatin1String("keyReleaseEvent(): scanCode: *, nativeKey: *")));
    QVERIFY(lines.join('\n').contains(QLatin1String("Card code: ********70 (flipped: YES, limited[10]: YES - rightmost)")));
}

// The windows need a GUI application object, which this macro creates. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCardReader)
#include "tst_cardreader.moc"
