// The kinds panel and the confirmation of the attendance screen in the real
// window on the real back end, on the panel sizes the terminal is sold with
// and with few and many event kinds: the kinds fill the panel in the order of
// the list, the plain background never takes most of either screen, and the
// confirmation's buttons stay where the finger aims while the screen changes
// under it (a delete).
#include "AttendanceTerminal.h"
#include "CardKeys.h"
#include "CardReaderWindow.h"
#include "CiselnikyDBManager.h"
#include "ClovekData.h"
#include "DataDBManager.h"
#include "Globals.h"
#include "Prerusenie.h"
#include "QuickItems.h"
#include "ScriptedCameraCapture.h"
#include "ScreenSizes.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QString JANA_KEYS = QStringLiteral("123456789012345");
// The card 7B of a person without attendance number, who may not record.
const QString NONUMBER_KEYS = QStringLiteral("123");

// Names of event kinds as terminals carry them, short and long.
const char* const KIND_NAMES[] = {
    "Práca", "Lekár", "Obed", "Služobná cesta", "Dovolenka", "Súkromne", "Sprevádzanie rodinného príslušníka",
    "Školenie", "Práca z domu", "Prestávka", "Nadčas", "Návšteva"};

// The smallest touch target and text every screen keeps to.
const qreal MIN_TARGET = 48;
const qreal MIN_TEXT = 14;

const QList<QSize> PANELS = {QSize(1024, 600), QSize(800, 1280), QSize(1280, 800), QSize(1920, 1080)};

// A terminal with one person and the given number of event kinds (K1, K2, ...
// in the order the list gives them).
class KindsTerminal : public AttendanceTerminal
{
public:
    explicit KindsTerminal(int kinds, const QByteArray& authMode = "5")
        : AttendanceTerminal("[global]\nstayOnTop=false\nnetworking=false\nauthMode=" + authMode + "\n"
                             "[camera]\nbackend=scripted\nscript=changing\n"
                             "[time]\nuseNTPH=false\n[timeout]\ndefaultPrerus=120\n")
    {
        {
            DataDBManager data(DATA_DB_FILE, true);
            ClovekData jana;
            jana.dochid = 42;
            jana.karta = QStringLiteral("DF0D864870");
            jana.meno = QStringLiteral("Jana");
            jana.priez = QString::fromUtf8("Nová");
            jana.saldo1 = 90.5;
            jana.acc = true;
            data.pridajCloveka(jana);
            ClovekData noNumber;
            noNumber.karta = QStringLiteral("7B");
            noNumber.meno = QStringLiteral("Bez");
            noNumber.priez = QString::fromUtf8("Čísla");
            noNumber.acc = true;
            data.pridajCloveka(noNumber);
            CiselnikyDBManager codeLists(CISDB_FILE, true);
            for (int i = 0; i < kinds; ++i)
                codeLists.syncPrerus(Prerusenie(i + 1, QString::fromUtf8(KIND_NAMES[i]), QStringLiteral("K%1").arg(i + 1)));
        }
        start();
    }

    // The window as drawn, saved beside the test as screens/panels-<name>.png.
    QImage shot(const QString& name) const
    {
        const QImage image = grab();
        const QString out = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
        QDir().mkpath(out);
        image.save(QStringLiteral("%1/panels-%2.png").arg(out, name));
        return image;
    }

    // Resizes the window and waits until the screen is laid out and drawn at that size.
    bool showAt(const QSize& panel)
    {
        window->resize(panel);
        if (!QTest::qWaitFor([&] { return screen()->size() == QSizeF(panel); }, 5000))
            return false;
        waitForStrip();
        waitForFrame();
        waitForFrame();
        return true;
    }

    // The kind buttons as they stand, row by row (top to bottom, left to right).
    QList<QQuickItem*> kindsByPlace() const
    {
        QList<QQuickItem*> kinds;
        for (int i = 1; QQuickItem* kind = item(QStringLiteral("kind_K%1").arg(i)); ++i)
            kinds << kind;
        std::sort(kinds.begin(), kinds.end(), [](QQuickItem* a, QQuickItem* b) {
            const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
            return qFuzzyCompare(pa.y() + 1, pb.y() + 1) ? pa.x() < pb.x() : pa.y() < pb.y();
        });
        return kinds;
    }

    QRectF sceneRect(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
    }

    // The window drawn, measured and saved: its plain share, with what does
    // not meet the minimums failing the calling test.
    qreal shownPlain(const QString& name) const
    {
        waitForFrame();
        const qreal plain = plainShare(shot(name));
        Sizes sizes;
        measure(window->contentItem(), QRectF(QPointF(), window->size()), MIN_TARGET, MIN_TEXT, sizes);
        [&] { QVERIFY2(sizes.faults.isEmpty(), qPrintable(name + ": " + sizes.faults.join('\n'))); }();
        return plain;
    }
};

// Where a panel is read: its diagonal in inches, assumed for each size.
// 1024x600 is the 7" panel, 800x1280 and 1280x800 the 10.1" one; 1920x1080
// is taken as a 15.6" panel, the smallest that size is sold in for walls.
qreal assumedInches(const QSize& panel)
{
    if (panel == QSize(1024, 600))
        return 7;
    if (panel == QSize(1920, 1080))
        return 15.6;
    return 10.1;
}

qreal millimetres(qreal px, const QSize& panel)
{
    return px * assumedInches(panel) * 25.4 / std::hypot(panel.width(), panel.height());
}

// The height of a capital of the item's font, as drawn.
qreal capHeight(QQuickItem* text)
{
    return QFontMetricsF(text->property("font").value<QFont>()).capHeight();
}

// A camera that gives no picture, for the rows without one (the default otherwise).
class CameraForRow
{
public:
    explicit CameraForRow(bool camera)
    {
        mNone.setFailingDevice(0);
        if (!camera)
            CameraCapture::setInstance(&mNone);
    }
    ~CameraForRow() { CameraCapture::setInstance(nullptr); }

private:
    ScriptedCameraCapture mNone;
};

} // namespace

class TestAttendancePanels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); }
    void kindsAndConfirmationFillThePanel_data();
    void kindsAndConfirmationFillThePanel();
    void doorScreensReadFromAMetreAndFillThePanel_data();
    void doorScreensReadFromAMetreAndFillThePanel();
    void noKindsSaysWhatToDoAndLeadsBack_data();
    void noKindsSaysWhatToDoAndLeadsBack();
    void menuDrawsNoFaceOnWhatCannotBeTapped();
    void cameraPanelSaysWhyItIsDead_data();
    void cameraPanelSaysWhyItIsDead();
};

void TestAttendancePanels::kindsAndConfirmationFillThePanel_data()
{
    QTest::addColumn<int>("kinds");
    for (int kinds : {3, 6, 12})
        QTest::addRow("%d kinds", kinds) << kinds;
}

// One punch, shown in turn at every panel size: the kinds panel, then the
// confirmation, then the confirmation after a delete.
void TestAttendancePanels::kindsAndConfirmationFillThePanel()
{
    QFETCH(int, kinds);
    KindsTerminal t(kinds);
    QVERIFY(t.waitForScreen());
    QStringList expectedOrder;
    for (int i = 1; i <= kinds; ++i)
        expectedOrder << QStringLiteral("kind_K%1").arg(i);

    CardKeys::typeBadge(t.window, JANA_KEYS);
    QTRY_COMPARE(t.state(), QString("inters"));
    for (const QSize& panel : PANELS) {
        const QString size = QStringLiteral("%1x%2").arg(panel.width()).arg(panel.height());
        QVERIFY(t.showAt(panel));
        const qreal plain = plainShare(t.shot(QStringLiteral("%1-%2kinds-kinds").arg(size).arg(kinds)));
        Sizes sizes;
        measure(t.window->contentItem(), QRectF(QPointF(), QSizeF(panel)), MIN_TARGET, MIN_TEXT, sizes);
        const QList<QQuickItem*> placed = t.kindsByPlace();
        QStringList order;
        for (QQuickItem* k : placed)
            order << k->objectName();
        qInfo("MEASURED: %s %d kinds: kinds panel %.0f %% plain, buttons %.0fx%.0f, text %.0f..%.0f px",
              qPrintable(size), kinds, 100 * plain, placed.first()->width(), placed.first()->height(), sizes.text,
              sizes.textMax);
        QVERIFY2(plain <= 0.40, qPrintable(QStringLiteral("%1: the kinds panel is %2 % plain").arg(size).arg(100 * plain)));
        QCOMPARE(order, expectedOrder);
        QVERIFY2(sizes.faults.isEmpty(), qPrintable(size + ": " + sizes.faults.join('\n')));
        // Every kind is on screen without scrolling.
        const QRectF window(QPointF(0, 0), QSizeF(panel));
        for (QQuickItem* k : placed)
            QVERIFY2(window.contains(k->mapRectToScene(QRectF(0, 0, k->width(), k->height()))), qPrintable(k->objectName()));
    }

    t.tap(t.item("kind_K1"));
    QTRY_COMPARE(t.state(), QString("type"));
    t.tap(t.item("btnEntry"));
    QTRY_COMPARE(t.state(), QString("check"));
    QHash<QString, QRectF> okAt, deleteAt;
    for (const QSize& panel : PANELS) {
        const QString size = QStringLiteral("%1x%2").arg(panel.width()).arg(panel.height());
        QVERIFY(t.showAt(panel));
        const qreal plain = plainShare(t.shot(QStringLiteral("%1-%2kinds-confirmation").arg(size).arg(kinds)));
        Sizes sizes;
        measure(t.window->contentItem(), QRectF(QPointF(), QSizeF(panel)), MIN_TARGET, MIN_TEXT, sizes);
        okAt[size] = t.sceneRect("btnOk");
        deleteAt[size] = t.sceneRect("btnDelete");
        qInfo("MEASURED: %s %d kinds: confirmation %.0f %% plain, OK %.0fx%.0f, Delete %.0fx%.0f", qPrintable(size),
              kinds, 100 * plain, okAt[size].width(), okAt[size].height(), deleteAt[size].width(),
              deleteAt[size].height());
        QVERIFY2(plain <= 0.40, qPrintable(QStringLiteral("%1: the confirmation is %2 % plain").arg(size).arg(100 * plain)));
        QVERIFY2(sizes.faults.isEmpty(), qPrintable(size + ": " + sizes.faults.join('\n')));
    }

    // After a delete the title no longer names the deleted event, and the
    // buttons stay where they were at every size.
    QVERIFY(t.text("title").contains(QString::fromUtf8(KIND_NAMES[0])));
    t.tap(t.item("btnDelete"));
    QTRY_VERIFY(t.text("checkText").endsWith("THE EVENT WAS DELETED."));
    QCOMPARE(t.text("title"), QString::fromUtf8("[0042] Nová Jana"));
    for (const QSize& panel : PANELS) {
        const QString size = QStringLiteral("%1x%2").arg(panel.width()).arg(panel.height());
        QVERIFY(t.showAt(panel));
        QCOMPARE(t.sceneRect("btnOk"), okAt[size]);
        QCOMPARE(t.sceneRect("btnDelete"), deleteAt[size]);
    }
}

void TestAttendancePanels::doorScreensReadFromAMetreAndFillThePanel_data()
{
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<bool>("camera");
    for (const bool camera : {true, false}) {
        for (const QSize& panel : PANELS)
            QTest::addRow("%dx%d %s", panel.width(), panel.height(), camera ? "camera" : "no camera")
                    << panel << camera;
    }
}

// A person at the door, on each panel, with and without a camera: a refusal
// that reads from a metre where they look, then a punch whose direction and
// confirmation fill the panel, OK the main button, and a delete that the
// confirmation's own large type shows.
void TestAttendancePanels::doorScreensReadFromAMetreAndFillThePanel()
{
    QFETCH(QSize, panel);
    QFETCH(bool, camera);
    const CameraForRow cameraForRow(camera);
    KindsTerminal t(3);
    QVERIFY(t.waitForScreen());
    QVERIFY(t.showAt(panel));
    const QString tag = QStringLiteral("%1x%2-%3").arg(panel.width()).arg(panel.height())
                                .arg(camera ? "camera" : "nocamera");
    const QString size = QStringLiteral("%1x%2").arg(panel.width()).arg(panel.height());

    // The refusal: capitals 30 px high at the screens' own size, as much
    // larger as the sub-title's type is elsewhere; its text wraps; it
    // leaves the header, sub-title and clock in view and stands in the
    // middle of the panel.
    CardKeys::typeBadge(t.window, NONUMBER_KEYS);
    QTRY_VERIFY(t.item("messageBox")->isVisible());
    QCOMPARE(t.text("message"), QString("No access: this card may not record attendance here."));
    const qreal refusedPlain = t.shownPlain(tag + "-refusal");
    QQuickItem* message = t.item("message");
    const qreal cap = capHeight(message);
    const qreal subtitlePx = t.item("subtitle")->property("font").value<QFont>().pixelSize();
    qInfo("MEASURED: %s refusal cap height %.1f px, %.1f mm on a %.1f\" panel (%.0f arcminutes at 1 m), %d lines; "
          "sub-title %.0f px",
          qPrintable(size), cap, millimetres(cap, panel), assumedInches(panel),
          millimetres(cap, panel) / 1000 * 180 / M_PI * 60, message->property("lineCount").toInt(), subtitlePx);
    QVERIFY2(cap >= 30 * subtitlePx / 25 - 0.5, qPrintable(QString::number(cap)));
    QVERIFY(message->property("lineCount").toInt() >= 2);
    const QRectF band = t.sceneRect("messageBox");
    for (const char* kept : {"subtitle", "clock", "linkLabel"})
        QVERIFY2(!band.intersects(t.sceneRect(kept)), kept);
    QVERIFY2(qAbs(band.center().y() - t.sceneRect("attendanceContent").center().y()) < 2,
             "the refusal stands in the middle of the panel");
    QVERIFY2(refusedPlain <= 0.40, qPrintable(QString::number(refusedPlain)));
    t.tap(t.item("messageBox"));
    QVERIFY(!t.item("messageBox")->isVisible());

    CardKeys::typeBadge(t.window, JANA_KEYS);
    QTRY_COMPARE(t.state(), QString("inters"));
    t.tap(t.item("kind_K1"));
    QTRY_COMPARE(t.state(), QString("type"));
    QVERIFY(t.showAt(panel));
    const qreal directionPlain = t.shownPlain(tag + "-direction");
    const QRectF entry = t.sceneRect("btnEntry");
    const QRectF leave = t.sceneRect("btnLeave");
    // Without a picture the buttons have the panel to themselves.
    QCOMPARE(t.item("directionFrame")->isVisible(), camera);
    if (!camera) {
        QVERIFY2(leave.right() - entry.left() >= 0.9 * panel.width(), "the buttons span the panel");
        QVERIFY2(entry.height() >= 0.6 * panel.height(), "the buttons take the panel's height");
    }

    t.tap(t.item("btnEntry"));
    QTRY_COMPARE(t.state(), QString("check"));
    QVERIFY(t.showAt(panel));
    const qreal checkPlain = t.shownPlain(tag + "-confirmation");
    QCOMPARE(t.item("checkPicture")->isVisible(), camera);
    // OK is the main button: at least as wide, in bold; Delete in plain type
    // with room at either end of its label.
    const QRectF ok = t.sceneRect("btnOk");
    const QRectF del = t.sceneRect("btnDelete");
    QQuickItem* deleteLabel = t.item("btnDelete")->property("butLabel").value<QQuickItem*>();
    QQuickItem* okLabel = t.item("btnOk")->property("butLabel").value<QQuickItem*>();
    const qreal deleteFill = deleteLabel->property("contentWidth").toReal() / del.width();
    QVERIFY2(ok.width() >= del.width(), qPrintable(QStringLiteral("OK %1, Delete %2").arg(ok.width()).arg(del.width())));
    QVERIFY(okLabel->property("font").value<QFont>().bold());
    QVERIFY(!deleteLabel->property("font").value<QFont>().bold());
    QVERIFY2(deleteFill <= 0.85, qPrintable(QString::number(deleteFill)));

    // The delete: the large type says the event is gone, and no longer
    // names its kind and direction.
    QVERIFY(t.text("checkText").contains(QString::fromUtf8("PRÁCA - ENTRY")));
    t.tap(t.item("btnDelete"));
    QTRY_VERIFY(t.text("checkText").endsWith("THE EVENT WAS DELETED."));
    QVERIFY(!t.text("checkText").contains(QString::fromUtf8("PRÁCA")));
    QVERIFY(!t.text("checkText").contains("ENTRY"));
    QQuickItem* checkText = t.item("checkText");
    const qreal line = checkText->property("contentHeight").toReal() / checkText->property("lineCount").toInt();
    QVERIFY2(line >= 1.5 * subtitlePx, qPrintable(QString::number(line)));
    const qreal deletedPlain = t.shownPlain(tag + "-deleted");
    qInfo("MEASURED: %s %s: plain: refusal %.0f %%, direction %.0f %%, confirmation %.0f %%, after a delete %.0f %%; "
          "OK %.0f px, Delete %.0f px wide, its label %.0f %% of it",
          qPrintable(size), camera ? "camera" : "no camera", 100 * refusedPlain, 100 * directionPlain,
          100 * checkPlain, 100 * deletedPlain, ok.width(), del.width(), 100 * deleteFill);
    for (const qreal plain : {directionPlain, checkPlain, deletedPlain})
        QVERIFY2(plain <= 0.40, qPrintable(QString::number(plain)));
}

void TestAttendancePanels::noKindsSaysWhatToDoAndLeadsBack_data()
{
    QTest::addColumn<QSize>("panel");
    for (const QSize& panel : PANELS)
        QTest::addRow("%dx%d", panel.width(), panel.height()) << panel;
}

// A terminal without event kinds: the person identified gets the kinds
// panel filled with what happened and what to do, in the refusals' type,
// and a button back to idle.
void TestAttendancePanels::noKindsSaysWhatToDoAndLeadsBack()
{
    QFETCH(QSize, panel);
    KindsTerminal t(0);
    QVERIFY(t.waitForScreen());
    QVERIFY(t.showAt(panel));
    CardKeys::typeBadge(t.window, JANA_KEYS);
    QTRY_COMPARE(t.state(), QString("inters"));
    QVERIFY(t.showAt(panel));
    QVERIFY(t.item("attendanceNotice")->isVisible());
    QVERIFY(!t.item("messageBox")->isVisible());
    QCOMPARE(t.text("noticeText"),
             QString("No event kinds on this terminal, and it talks to no server (networking is off)."));
    QCOMPARE(t.text("noticeAdvice"), QString("Ask the administrator to set up the event kinds."));
    const QString size = QStringLiteral("%1x%2").arg(panel.width()).arg(panel.height());
    const qreal plain = t.shownPlain(size + "-nokinds");
    const qreal cap = capHeight(t.item("noticeText"));
    const qreal subtitlePx = t.item("subtitle")->property("font").value<QFont>().pixelSize();
    qInfo("MEASURED: %s no kinds: %.0f %% plain, cap height %.1f px", qPrintable(size), 100 * plain, cap);
    QVERIFY2(plain <= 0.40, qPrintable(QString::number(plain)));
    QVERIFY2(cap >= 30 * subtitlePx / 25 - 0.5, qPrintable(QString::number(cap)));

    t.played.clear();
    t.tap(t.item("btnNoticeBack"));
    QTRY_COMPARE(t.state(), QString());
    QVERIFY(t.played.contains(":/sounds/button_click.wav"));
    QVERIFY(!t.item("attendanceNotice")->isVisible());
}

// The menu's Catering and Production do nothing: drawn as an outline on the
// menu's background, not as a face like the buttons that work.
void TestAttendancePanels::menuDrawsNoFaceOnWhatCannotBeTapped()
{
    KindsTerminal t(3);
    QVERIFY(t.waitForScreen());
    t.tap(t.item("menuButton"));
    QQuickItem* menu = QuickItems::find(t.window->contentItem(), "mainMenu");
    QTRY_VERIFY(menu && menu->isVisible());
    t.waitForFrame();
    const QImage shot = t.shot(QStringLiteral("menu"));
    // Inside the border, clear of the label.
    auto faceOf = [&](const char* name) {
        QQuickItem* b = QuickItems::find(menu, QLatin1String(name));
        return shot.pixelColor(b->mapToScene(QPointF(b->width() * 0.06, b->height() * 0.25)).toPoint());
    };
    QQuickItem* setup = QuickItems::find(menu, "menuSetup");
    const QColor background = shot.pixelColor(setup->mapToScene(QPointF(-20, setup->height() / 2)).toPoint());
    for (const char* name : {"menuCatering", "menuProduction"}) {
        const qreal c = contrast(faceOf(name), background);
        qInfo("MEASURED: %s face against the menu %.2f:1", name, c);
        QVERIFY2(c < 1.2, name);
    }
    for (const char* name : {"menuAttendance", "menuSetup"})
        QVERIFY2(contrast(faceOf(name), background) >= 3, name);
}

void TestAttendancePanels::cameraPanelSaysWhyItIsDead_data()
{
    QTest::addColumn<bool>("camera");
    QTest::newRow("camera") << true;
    QTest::newRow("no camera") << false;
}

// Identification by QR code on a terminal whose camera does not start: the
// camera panel says why it shows nothing.
void TestAttendancePanels::cameraPanelSaysWhyItIsDead()
{
    QFETCH(bool, camera);
    ScriptedCameraCapture noCamera;
    noCamera.setFailingDevice(0);
    if (!camera)
        CameraCapture::setInstance(&noCamera);
    struct Restore {
        ~Restore() { CameraCapture::setInstance(nullptr); }
    } restore;
    KindsTerminal t(3, "3");
    QVERIFY(t.waitForScreen());
    t.waitForFrame();
    QCOMPARE(t.item("noCameraNote")->isVisible(), !camera);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    TestAttendancePanels tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_attendancepanels.moc"
