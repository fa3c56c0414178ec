// The suite's common helpers and the module names, with the time zone
// pinned (Europe/Bratislava, by the test runner).
#include "FileVersionReader.h"
#include "ModuleNames.h"
#include "SuiteHelpers.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Checks the suite's shared helpers against fixed inputs: duration and calendar arithmetic, texts
// and colours, user rights, database loading, module names and version comparison. Expected times
// are built from local wall-clock values, so they match the helpers only in the one zone that is
// checked before anything else runs. Several helpers read or fill globals such as showSeconds,
// currentAdminId, currentUser and moduleVersions, so a test sets these before the call whose
// result depends on them. The database and version tests bring their own surroundings, an
// in-memory SQLite connection and a fake version reader, and take them out again at the end.
qint64 at(int y, int m, int d, int h = 0, int min = 0)
{
    // The offset in force on that date applies: on 29 March 2020 midnight is UTC+1 and noon UTC+2,
    // so the two results are only 11 hours apart.
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime).toSecsSinceEpoch();
}

class FakeVersions : public FileVersionReader
{
public:
    // The bare file name is the key, so the random temporary folder does not matter. A file that
    // is not in the map gives a null string, which the report shows as "?.?.?.?".
    QString fileVersion(const QString& path) override { return versions.value(QFileInfo(path).fileName()); }
    QMap<QString, QString> versions;
};
} // namespace

// QtTest runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the test of the same name.
class TestSuiteHelpers : public QObject
{
    Q_OBJECT

private slots:
    // When initTestCase fails, QtTest runs none of the tests, so a wrong zone shows up as one
    // clear failure and not as many shifted timestamps.
    void initTestCase() { QVERIFY(qgetenv("TZ") == "Europe/Bratislava"); }

    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        // How many fields are printed: 1 is hours, 2 adds minutes, 3 adds seconds.
        QTest::addColumn<int>("parts");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QString>("text");
        // The sign stands once before the whole text: 5400 s is 1 h 30 min, so the result is
        // "-01:30".
        QTest::newRow("-5400 h:m") << qint64(-5400) << 2 << false << "-01:30";
        // 90000 is 86400 + 3600; wrapping drops the full day and leaves one hour.
        QTest::newRow("90000 wrapped") << qint64(90000) << 2 << true << "01:00";
        QTest::newRow("90000 not wrapped") << qint64(90000) << 2 << false << "25:00";
        // Wrapping is for positive durations; a negative one keeps all its hours.
        QTest::newRow("-90000 never wrapped") << qint64(-90000) << 2 << true << "-25:00";
        // With hours alone the 30 minutes are cut, not rounded up to 02, and no sign is printed.
        QTest::newRow("-5400 hours only") << qint64(-5400) << 1 << false << "01";
        // Two digits are a minimum width, so 100 hours are not cut.
        QTest::newRow("360000") << qint64(360000) << 2 << false << "100:00";
        QTest::newRow("h:m:s") << qint64(7215) << 3 << false << "02:00:15";
    }

    void durations()
    {
        QFETCH(qint64, seconds);
        QFETCH(int, parts);
        QFETCH(bool, wrap);
        QTEST(durationText(seconds, parts, wrap), "text");
    }

    void parseDurations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::newRow("1:30") << "1:30" << 5400;
        // The sign has to be taken from the text, because the hour part "-0" is zero as a number
        // and would lose it.
        QTest::newRow("-0:30") << "-0:30" << -1800;
        QTest::newRow("2:00:15") << " 2:00:15 " << 7215;
        // Without a colon the result is 0; the 12 is taken neither as hours nor as minutes.
        QTest::newRow("12") << "12" << 0;
        // An unreadable hour part counts as 0 and the minutes still count: 5 * 60 = 300.
        QTest::newRow("x:5") << "x:5" << 300;
    }

    void parseDurations()
    {
        QFETCH(QString, text);
        QTEST(parseDuration(text), "seconds");
    }

    void calendar()
    {
        // The DST day: 23 hours long.
        const uint noon = uint(at(2020, 3, 29, 12));
        // Midnight is 11 hours before this noon, so subtracting a fixed 12 hours would land on the
        // day before.
        QCOMPARE(dayStart(noon), uint(at(2020, 3, 29)));
        QCOMPARE(nextDayStart(noon) - qint64(dayStart(noon)), qint64(23 * 3600));
        QCOMPARE(previousDayStart(noon), at(2020, 3, 28));
        // This goes by the clock face, not by elapsed time: 12 hours, although only 11 have passed
        // since midnight.
        QCOMPARE(secondsOfDay(noon), 12u * 3600);
        QCOMPARE(monthStart(noon), uint(at(2020, 3, 1)));
        // The month's end is the start of its last day, not its last second; 2020 is a leap year,
        // hence the 29th.
        QCOMPARE(monthEnd(uint(at(2020, 2, 10, 8))), uint(at(2020, 2, 29)));
        QCOMPARE(weekdayOf(noon), 7);
        // The key is the number, an underscore and the weekday; with false the weekday place holds
        // 0.
        QCOMPARE(weekdayKey(noon, 3, true), QStringLiteral("3_7"));
        QCOMPARE(weekdayKey(noon, 3, false), QStringLiteral("3_0"));
        // The period is year * 100 + month: 2020 * 100 + 7.
        QCOMPARE(periodOf(at(2020, 7, 31, 23, 59)), 202007);
        QCOMPARE(periodOf(QDate(2020, 7, 1)), 202007);
        // Local midnight on 1 July is 22:00 UTC on 30 June, so a conversion in UTC would give
        // 202006.
        QCOMPARE(periodText(at(2020, 7, 1)), QStringLiteral("202007"));
        QCOMPARE(periodLabel(202007), QStringLiteral("7 / 2020"));
        QCOMPARE(todayStart(), QDate::currentDate().startOfDay().toSecsSinceEpoch());
        // A global switch that the text helpers read at each call; it is set back to false below,
        // which the shorter texts rely on.
        showSeconds = true;
        QVERIFY(dateTimeText(noon).endsWith(QStringLiteral(" 12:00:00")));
        QCOMPARE(hoursMinutesText(5400), QStringLiteral("01:30:00"));
        showSeconds = false;
        QVERIFY(dateTimeText(noon).endsWith(QStringLiteral(" 12:00")));
        QCOMPARE(timeOfDayText(90000), QStringLiteral("01:00"));
    }

    void days()
    {
        QCOMPARE(countWorkdays(7, 3, 0), 5);
        // The third argument is subtracted without a floor at zero, so no days minus 2 gives -2.
        QCOMPARE(countWorkdays(0, 3, 2), -2);
        // Three days from Saturday (6) are Saturday, Sunday and Monday, which holds one workday.
        QCOMPARE(countWorkdays(3, 6, 0), 1);
        QCOMPARE(countUnsetDays(127), 0);
        // One bit per weekday: 31 sets the five low bits and leaves two of the seven unset.
        QCOMPARE(countUnsetDays(31), 2);
        QCOMPARE(weekdayName(0, false), QStringLiteral("Nedeľa"));
        // A number outside the week gives Sunday, as 0 does; folding 9 by 7 would give Tuesday.
        QCOMPARE(weekdayName(9, true), QStringLiteral("NE"));
        QCOMPARE(weekdayName(4, true), QStringLiteral("ŠT"));
        QCOMPARE(roundingSeconds(3), 900);
        QCOMPARE(roundingIndex(1800), 4);
        // A length that matches no rounding step gives index 0.
        QCOMPARE(roundingIndex(61), 0);
        QCOMPARE(roundingName(7), QStringLiteral("bez zaokrúhľovania"));
    }

    void texts()
    {
        QVERIFY(isValidEmail(QStringLiteral("Jana.Novak+x@Firma.SK")));
        // The trailing space is refused, so callers have to trim the address first.
        QVERIFY(!isValidEmail(QStringLiteral("jana@firma.sk ")));
        QVERIFY(!isValidEmail(QString()));
        QVERIFY(isDuplicateEntryError(QStringLiteral("... DUPLICATE ENTRY '5' ...")));
        // Each digit becomes 9 and the hyphen becomes #; with true one more # goes in front.
        QCOMPARE(maskFromSample(QStringLiteral("123-45"), false), QStringLiteral("999#99"));
        QCOMPARE(maskFromSample(QStringLiteral("123-45"), true), QStringLiteral("#999#99"));
        QCOMPARE(bracketedPart(QStringLiteral("Name [ab]")), QStringLiteral("[ab]"));
        // A closing bracket that comes before the opening one does not count as a pair.
        QVERIFY(bracketedPart(QStringLiteral("x] long [y")).isNull());
        QVERIFY(bracketedPart(QStringLiteral("[short]")).isNull());
        QCOMPARE(taggedIdentifier(QStringLiteral("K1234 abc")), QStringLiteral("1234"));
        QCOMPARE(taggedIdentifier(QStringLiteral("M K1234 x")), QStringLiteral("1234"));
        // The tag is K with four digits, returned without the K; three digits give null.
        QVERIFY(taggedIdentifier(QStringLiteral("K123")).isNull());
        QCOMPARE(numberLabel(0, true, 1, 0), QStringLiteral("P"));
        QVERIFY(numberLabel(0, false, 1, 0).isNull());
        QCOMPARE(numberLabel(255, true, 0, 1), QStringLiteral("UD"));
        QCOMPARE(numberLabel(1, true, 0, 1), QStringLiteral("P V"));
        // Number 0 without the P has a label when the last argument is 1 and none when it is 0.
        QVERIFY(!numberLabel(0, false, 1, 1).isNull());
        QCOMPARE(numberLabel(3, true, 1, 1), QStringLiteral("P 3."));
        QCOMPARE(numberLabel(3, false, 1, 1), QStringLiteral("3."));
        QCOMPARE(productName(), QStringLiteral("OZR"));
        QCOMPARE(constantMinusOne(), -1);
        // With true the answer is plain white on dark or black on light.
        QCOMPARE(contrastColor(QColor(10, 10, 10), true), QColor(Qt::white));
        QCOMPARE(contrastColor(QColor(200, 200, 200), true), QColor(Qt::black));
        // With false each channel is inverted: 255 - 10, 255 - 20, 255 - 30. The light grey below
        // is inverted to 55 and then darkened to half its brightness.
        QCOMPARE(contrastColor(QColor(10, 20, 30), false), QColor(245, 235, 225));
        QCOMPARE(contrastColor(QColor(200, 200, 200), false), QColor(55, 55, 55).darker(200));
        // On an empty list value(0) returns an invalid size, so a missing pixmap fails the
        // comparison and does not crash.
        QCOMPARE(colorIcon(Qt::red, "A", true, 24, Qt::white, 0.5f).availableSizes().value(0), QSize(24, 24));
        QVERIFY(terminalPicture(QStringLiteral("unknown")).isNull());
    }

    void users()
    {
        SuiteUser u;
        u.login = QStringLiteral("jana");
        // Both IDs contain the digit 1, so a plain text search would wrongly find person 1; whole
        // list entries must match.
        u.allowedPeople = QStringLiteral("12,21");
        QVERIFY(!u.canSeePerson(1));
        u.allowedPeople = QStringLiteral("12,1");
        QVERIFY(u.canSeePerson(1));
        QVERIFY(u.hasRight(0));
        // The level sits above the low byte (0x304 >> 8 is 3) and the single rights are bits of
        // the low byte, here only 4. Right 0 stands for having none, so it is no longer held.
        u.rights = 0x300 | 4;
        QVERIFY(!u.hasRight(0));
        QVERIFY(u.hasRight(4));
        QVERIFY(!u.hasRight(8));
        QCOMPARE(u.rightsLevel(), 3);
        QCOMPARE(u.displayName(), QStringLiteral("jana"));
        u.fullName = QStringLiteral("Jana Nováková");
        QCOMPARE(u.displayName(), QStringLiteral("Jana Nováková (jana)"));
        u.login = QStringLiteral("SYSTEM");
        // The SYSTEM login sees everyone: 99 is not in the list "12,1".
        QVERIFY(u.isSystem() && u.canSeePerson(99));
    }

    void databaseHelpers()
    {
        {
            // No connection name is given, so this is the default connection, which a QSqlQuery
            // made without arguments uses. The inner block destroys the query and the handle
            // before the connection is removed; otherwise Qt warns that it is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
            db.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(db.open());
            QSqlQuery q;
            QVERIFY(q.exec("CREATE TABLE people (uid INTEGER, status INTEGER)"));
            QVERIFY(q.exec("INSERT INTO people VALUES (3, 1), (4, 0), (7, 1)"));
            QVERIFY(q.exec("CREATE TABLE admins_people (aid INTEGER, uid INTEGER)"));
            QVERIFY(q.exec("INSERT INTO admins_people VALUES (2, 5), (3, 6), (2, 8)"));
            // Admin 0 gets every person with status 1, here 3 and 7; any other admin gets the uids
            // assigned in admins_people.
            currentAdminId = 0;
            QVERIFY(loadAllowedPeople());
            QCOMPARE(currentUser.allowedPeople, QStringLiteral("3,7"));
            currentAdminId = 2;
            QVERIFY(loadAllowedPeople());
            QCOMPARE(currentUser.allowedPeople, QStringLiteral("5,8"));
            // No attendance table: the start of this month.
            QCOMPARE(attendanceStartDate(), monthStart(uint(todayStart())));
            QVERIFY(q.exec("CREATE TABLE atten (date INTEGER)"));
            QVERIFY(q.exec("INSERT INTO atten VALUES (0), (1590000000), (1580000000)"));
            // The row with date 0 is skipped, and the smallest remaining date wins.
            QCOMPARE(attendanceStartDate(), 1580000000u);
            QVERIFY(q.exec("DROP TABLE admins_people"));
            // Has to be registered before the call; the test also fails if the message never
            // comes.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Cannot load from admin_people, ERROR:"));
            QVERIFY(!loadAllowedPeople());
            // A failed load leaves the previous list untouched.
            QCOMPARE(currentUser.allowedPeople, QStringLiteral("5,8"));
            currentAdminId = 0;
            currentUser = SuiteUser();
        }
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }

    void supportAddress()
    {
        // An unescaped & would end the parameter and a + would be read back as a space, so both
        // must arrive percent-encoded.
        customerCompany = QStringLiteral("Firma & syn");
        customerMail = QStringLiteral("a+b@x.sk");
        currentUser.login = QStringLiteral("jana");
        const QUrl url = supportChatUrl();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), supportChatHost);
        QCOMPARE(url.path(), QStringLiteral("/liveagent.php"));
        QCOMPARE(url.query(QUrl::FullyEncoded), QStringLiteral("company=Firma%20%26%20syn&mail=a%2Bb%40x.sk&name=jana"));
        // As a web server reads it back.
        QCOMPARE(QUrlQuery(url).queryItemValue("mail", QUrl::FullyDecoded), QStringLiteral("a+b@x.sk"));
        currentUser = SuiteUser();
        customerCompany = QStringLiteral("?");
        customerMail.clear();
        // Empty values keep their keys in the query.
        QCOMPARE(supportChatUrl().query(QUrl::FullyEncoded), QStringLiteral("company=%3F&mail=&name="));
    }

    void moduleLookups()
    {
        QCOMPARE(moduleName(QStringLiteral("AT")), QStringLiteral("Attendance"));
        // Codes match in capitals only; a word that is not found comes back unchanged.
        QCOMPARE(moduleName(QStringLiteral("at")), QStringLiteral("at"));
        QCOMPARE(moduleName(QStringLiteral("QQ")), QStringLiteral("QQ"));
        QCOMPARE(moduleCode(QStringLiteral("PlannerPro")), QStringLiteral("PP"));
        // An unknown two-letter word passes as a code, while a longer unknown name gives an empty
        // string.
        QCOMPARE(moduleCode(QStringLiteral("QQ")), QStringLiteral("QQ"));
        QCOMPARE(moduleCode(QStringLiteral("Nothing")), QString());
        QCOMPARE(normalizeModuleName(QStringLiteral("E2")), QStringLiteral("E2Export"));
        // Names are matched without regard to case and returned in their table spelling.
        QCOMPARE(normalizeModuleName(QStringLiteral("PLANNERpro")), QStringLiteral("PlannerPro"));
        QCOMPARE(normalizeModuleName(QStringLiteral("Other")), QStringLiteral("Other"));
    }

    // Numeric, part by part, whatever the optimisation level the suite is built at.
    void olderVersions_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("older");
        // As text "1.10" would sort before "1.9"; as numbers 10 is above 9.
        QTest::newRow("10 > 9") << "1.10.1" << "1.9.0" << false;
        QTest::newRow("9 < 11, leading zero") << "4.3.9.1" << "4.3.11.04" << true;
        QTest::newRow("equal with leading zero") << "4.3.11.4" << "4.3.11.04" << false;
        // If either side cannot be read as a version, the answer is false, so no module is marked
        // on a guess.
        QTest::newRow("no version") << "?.?.?.?" << "1.0" << false;
        QTest::newRow("expected no version") << "1.0" << "x" << false;
        // One version to the update service, so neither is older.
        QTest::newRow("shorter prefix, one version") << "1.2" << "1.2.0" << false;
        QTest::newRow("longer, one version") << "1.2.0" << "1.2" << false;
        QTest::newRow("shorter prefix, older") << "1.2" << "1.2.0.1" << true;
        QTest::newRow("trailing text") << "1.2b" << "1.3" << false;
        QTest::newRow("empty part") << "1..2" << "1.3" << false;
        QTest::newRow("empty") << "" << "1.0" << false;
        QTest::newRow("signed part") << "1.-2" << "1.3" << false;
        // Parts may exceed 16 bits: 100000 against 1000000 must not be cut to 65535.
        QTest::newRow("big parts") << "2024.1.100000" << "2024.1.1000000" << true;
    }

    void olderVersions()
    {
        QFETCH(QString, installed);
        QFETCH(QString, expected);
        QTEST(isOlderVersion(installed, expected), "older");
    }

    void versionReport()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath("plugins/zod"));
        // Empty files are enough, since the fake supplies the versions. The text file must not
        // appear in the report, while .so and .dll both count.
        for (const char* f : {"ZHL", "plugins/Planner.so", "plugins/Mystery.so", "plugins/readme.txt",
                              "plugins/zod/csv.so", "plugins/zod/pdf.dll"}) {
            QFile file(dir.filePath(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        FakeVersions fake;
        fake.versions = {{"ZHL", "4.3.9.1"}, {"Planner.so", "1.10.1"}, {"csv.so", "1.0.4"}, {"pdf.dll", "1.0.9"}};
        // The reader is held by pointer to a local object, so it has to be taken out before this
        // function returns.
        FileVersionReader::setInstance(&fake);
        moduleVersions.clear();
        // Starts at -1 so that the 0 below proves the report wrote it, even for a folder that does
        // not exist.
        int count = -1;
        QCOMPARE(installedVersionsReport(true, &count, dir.path() + "/nothing"),
                 QStringLiteral("<html><head/><body><p></p></body></html>"));
        QCOMPARE(count, 0);
        // Empty table: nothing is marked.
        QStringList plain = installedVersionLines(false, dir.path());
        plain.sort();
        const QStringList unmarked{"Mystery ?.?.?.?", "Planner 1.10.1", "ZHL 4.3.9.1", "ZoD Export csv 1.0.4",
                                   "ZoD Export pdf 1.0.9"};
        QCOMPARE(plain, unmarked);
        fillModuleVersions();
        // Adding a module to the table means changing this count.
        QCOMPARE(moduleVersions.size(), 22);
        QStringList html = installedVersionLines(true, dir.path());
        html.sort();
        // A line turns red when the installed version is older, with the expected one in brackets.
        // Mystery has no readable version and csv is not older, so both stay plain; "<" sorts
        // before letters, which puts the marked lines first.
        const QStringList expected{"<span style=\"color: red;\">Planner 1.10.1 (2.0.11)</span>",
                                   "<span style=\"color: red;\">ZHL 4.3.9.1 (4.3.11.04)</span>",
                                   "<span style=\"color: red;\">ZoD Export pdf 1.0.9 (1.1.7)</span>",
                                   "Mystery ?.?.?.?", "ZoD Export csv 1.0.4"};
        QCOMPARE(html, expected);
        const QString text = installedVersionsReport(false, &count, dir.path());
        QCOMPARE(count, 5);
        // The order of the lines is not fixed, so ZHL may be the last one, without a newline after
        // it.
        QVERIFY(text.contains(QStringLiteral("ZHL 4.3.9.1 (4.3.11.04)\n")) || text.endsWith(QStringLiteral("ZHL 4.3.9.1 (4.3.11.04)")));
        FileVersionReader::setInstance(nullptr);
        moduleVersions.clear();
        // With the fake gone the regular reader is back; it finds no version in an empty file,
        // warns and returns an empty string.
        QTest::ignoreMessage(QtWarningMsg, "error in GetFileVersionInfo");
        QCOMPARE(fileVersion(dir.filePath("ZHL")), QString());
    }
};

QTEST_MAIN(TestSuiteHelpers)
#include "tst_suitehelpers.moc"
