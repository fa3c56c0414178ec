// The demo terminal that scripts/start-terminal.sh makes in a new folder: its
// settings file and the demo switches give demo people with cards and demo
// event kinds, so a badge records an event with no attendance server at all,
// and the same badges still identify their people once the stand-in
// attendance server has given the terminal its own people.
#include "AttendanceServerDouble.h"
#include "AttendanceTerminal.h"
#include "BoundPort.h"
#include "CardKeys.h"
#include "CardReaderWindow.h"
#include "FreePorts.h"
#include "Globals.h"
#include "LudiaModel.h"

#include <QFile>
#include <QQmlContext>
#include <QQuickItem>
#include <QSqlQuery>
#include <QtTest>

class TestDemo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void badgeRecordsAnEventWithoutAServer_data();
    void badgeRecordsAnEventWithoutAServer();
    void badgesStillWorkWithTheStandInServer_data();
    void badgesStillWorkWithTheStandInServer();
};

namespace {

// The command line the start script gives a new folder, for as long as it lives.
class DemoArguments
{
public:
    DemoArguments() : mSaved(gArguments) { gArguments = QStringLiteral("TEV -fillDemoData -noRandomData "); }
    ~DemoArguments() { gArguments = mSaved; }

private:
    const QString mSaved;
};

QByteArray demoIni()
{
    QFile file(QStringLiteral(TEV_SOURCE_DIR "/scripts/demo-tev.ini"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void TestDemo::initTestCase()
{
    CardReaderWindow::registerQmlType();
    QVERIFY2(!demoIni().isEmpty(), "scripts/demo-tev.ini is there");
}

void TestDemo::badgeRecordsAnEventWithoutAServer_data()
{
    // The digits the README tells a newcomer to type for each demo person.
    QTest::addColumn<QString>("digits");
    QTest::addColumn<uint>("dochid");
    QTest::addColumn<QString>("card");
    QTest::newRow("Admin") << "11111" << 1u << "672B";
    QTest::newRow("Tobel") << "22222" << 2u << "CE56";
}

void TestDemo::badgeRecordsAnEventWithoutAServer()
{
    QFETCH(QString, digits);
    QFETCH(uint, dochid);
    QFETCH(QString, card);

    // The attendance server's port is held closed: nothing answers there.
    const QList<quint16> ports = freeLocalPorts(1);
    QVERIFY(!ports.isEmpty());
    BoundPort closed(ports.first());
    QVERIFY(closed.isBound());

    // The demo's own settings; the test only keeps the window off the top,
    // takes generated pictures for the camera and points the server address
    // at the closed port.
    DemoArguments arguments;
    AttendanceTerminal t(demoIni() + "\n[global]\nstayOnTop=false\n[camera]\nbackend=scripted\nscript=changing\n"
                         "[serverNQD]\nip=127.0.0.1\nport=" + QByteArray::number(ports.first()) + "\n");
    t.start();
    QVERIFY(t.waitForScreen());
    QCOMPARE(t.state(), QString());

    CardKeys::typeBadge(t.window, digits);
    QTRY_COMPARE(t.state(), QString("inters"));
    for (const char* kind : {"kind_P", "kind_L", "kind_O"})
        QVERIFY2(t.item(kind) && t.item(kind)->isVisible(), kind);
    t.tap(t.item("kind_P"));
    QTRY_COMPARE(t.state(), QString("type"));
    t.tap(t.item("btnEntry"));
    QTRY_COMPARE(t.state(), QString("check"));
    t.tap(t.item("btnOk"));
    QTRY_COMPARE(t.state(), QString());

    QSqlQuery q(t.eventDatabase());
    QVERIFY(q.exec("SELECT pid, smer, karta, uid FROM prerusenia"));
    QVERIFY2(q.next(), "an event is recorded");
    QCOMPARE(q.value(0).toUInt(), 1u);
    QCOMPARE(q.value(1).toUInt(), 1u);
    QCOMPARE(q.value(2).toString(), card);
    QCOMPARE(q.value(3).toUInt(), t.uidOf(dochid));
    QVERIFY2(!q.next(), "one event only");
}

void TestDemo::badgesStillWorkWithTheStandInServer_data()
{
    badgeRecordsAnEventWithoutAServer_data();
}

// The README's next step: the stand-in attendance server runs (started anew,
// so it knows nothing of what the terminal sent it before) and the terminal
// takes its people in place of its own. The README's badges still identify
// their people.
void TestDemo::badgesStillWorkWithTheStandInServer()
{
    QFETCH(QString, digits);
    QFETCH(uint, dochid);
    QFETCH(QString, card);

    const QList<quint16> ports = freeLocalPorts(1);
    QVERIFY(!ports.isEmpty());
    DemoArguments arguments;
    AttendanceTerminal t(demoIni() + "\n[global]\nstayOnTop=false\n[camera]\nbackend=scripted\nscript=changing\n"
                         "[serverNQD]\nip=127.0.0.1\nport=" + QByteArray::number(ports.first()) + "\n");
    t.start();
    QVERIFY(t.waitForScreen());
    {
        // The demo people went to a server before: the terminal sends them no more.
        QSqlQuery q(t.eventDatabase());
        QVERIFY(q.exec("UPDATE ludia SET syn = 1"));
    }
    AttendanceServerDouble server;
    server.setPeople(AttendanceServerDouble::samplePeople());
    server.setKinds(AttendanceServerDouble::sampleKinds());
    QVERIFY(server.listen(ports.first()));

    // The stand-in's people are the terminal's now (its third person came with them).
    auto* people = qobject_cast<LudiaModel*>(t.engine().rootContext()->contextProperty("ludiaModel").value<QObject*>());
    QVERIFY(people);
    QTRY_VERIFY_WITH_TIMEOUT(people->indexByDochId(1001) >= 0, 60000);
    QCOMPARE(people->getKartaKod(people->indexByDochId(dochid)), card);

    CardKeys::typeBadge(t.window, digits);
    QTRY_COMPARE(t.state(), QString("inters"));
    QCOMPARE(t.item("messageBox")->isVisible(), false);
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
