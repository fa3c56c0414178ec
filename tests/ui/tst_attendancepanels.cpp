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
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

const QString JANA_KEYS = QStringLiteral("123456789012345");

// Names of event kinds as terminals carry them, short and long.
const char* const KIND_NAMES[] = {
    "Práca", "Lekár", "Obed", "Služobná cesta", "Dovolenka", "Súkromne", "Sprevádzanie rodinného príslušníka",
    "Školenie", "Práca z domu", "Prestávka", "Nadčas", "Návšteva"};

// The smallest touch target and text every screen keeps to.
const qreal MIN_TARGET = 48;
const qreal MIN_TEXT = 14;

const QList<QSize> PANELS = {QSize(1024, 600), QSize(800, 1280), QSize(1280, 800), QSize(1920, 1080)};

// The share of the image in its most common colour: the plain background.
qreal plainShare(const QImage& shot)
{
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    int most = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            most = qMax(most, ++counts[line[x]]);
    }
    return image.isNull() ? 1.0 : qreal(most) / (image.width() * image.height());
}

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
};

} // namespace

class TestAttendancePanels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { CardReaderWindow::registerQmlType(); }
    void kindsAndConfirmationFillThePanel_data();
    void kindsAndConfirmationFillThePanel();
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
    QTRY_COMPARE(t.text("checkNote"), QString("The event was deleted."));
    QCOMPARE(t.text("title"), QString::fromUtf8("[0042] Nová Jana"));
    for (const QSize& panel : PANELS) {
        const QString size = QStringLiteral("%1x%2").arg(panel.width()).arg(panel.height());
        QVERIFY(t.showAt(panel));
        QCOMPARE(t.sceneRect("btnOk"), okAt[size]);
        QCOMPARE(t.sceneRect("btnDelete"), deleteAt[size]);
    }
}

namespace {

// The contrast ratio of two colours (WCAG relative luminance).
qreal contrast(const QColor& a, const QColor& b)
{
    auto luminance = [](const QColor& c) {
        auto channel = [](qreal v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const qreal la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace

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
