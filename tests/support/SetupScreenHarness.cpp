#include "SetupScreenHarness.h"
#include "CameraImageProvider.h"
#include "ClovekData.h"
#include "Globals.h"
#include "PictureProvider.h"
#include "WallClockTimer.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QQmlComponent>
#include <QQmlContext>
#include <QSignalSpy>
#include "QuickItems.h"

#include <QtTest>

namespace {
// The keys sounds() can translate a played file back to.
const char* const SOUND_KEYS[] = {"keyclick", "click", "buton", "butoff", "srvcin", "dlge", "camera"};

// The two numbers differ on purpose of telling them apart: dochid 42 gets uid 142.
ClovekData person(uint dochid, const QString& meno, const QString& priez)
{
    ClovekData c;
    c.uid = dochid + 100;
    c.dochid = dochid;
    c.meno = meno;
    c.priez = priez;
    c.acc = true;
    return c;
}
} // namespace

FakeSetupPin::FakeSetupPin(FakeBase* base)
    : mBase(base)
{
}

bool FakeSetupPin::isSet() const
{
    return mBase->checkSetupPin();
}

bool FakeSetupPin::verify(uint pin)
{
    return mBase->verifySetupPin(pin);
}

void FakeSetupPin::save(uint pin)
{
    mBase->saveSetupPin(pin);
}

int FakeSetupPin::lockSeconds() const
{
    return mBase->setupPinLockSeconds();
}

int FakeSetupPin::lockMs() const
{
    return mBase->setupPinLockMs();
}

void FakeLink::checkServerSetup(QString host, ushort port)
{
    mBase->checkServerSetup(host, port);
}

void FakeLink::setNetworkProxy(bool enabled, bool forAll)
{
    mBase->setNetworkProxy(enabled, forAll);
}

int FakeLink::proxyState() const
{
    return mBase->proxyState;
}

void FakeFaceFlows::startFaceEnroll(uint dochid)
{
    mBase->startFaceEnroll(dochid);
}

void FakeFaceFlows::stopFaceEnroll()
{
    mBase->stopFaceEnroll();
}

void FakeFaceFlows::applyFaceEnroll()
{
    mBase->applyFaceEnroll();
}

bool FakeHandOver::runUpdate()
{
    return mBase->runUpdate();
}

void FakeHandOver::checkForNewVersion()
{
    mBase->check4NewVersion();
}

QString FakeUsage::text(QString key) const
{
    return mBase->getHWInfo(key);
}

// Matches by prefix, so "startFaceEnroll" counts the calls for anyone and "startFaceEnroll(42)"
// those for one person.
int FakeBase::count(const QString& prefix) const
{
    int n = 0;
    for (const QString& call : calls)
        n += call.startsWith(prefix) ? 1 : 0;
    return n;
}

bool FakeBase::verifySetupPin(uint pin)
{
    calls << QStringLiteral("verifySetupPin(%1)").arg(pin);
    // The right PIN is refused too while a lock runs or no PIN is stored.
    const bool ok = pinStored && pin == acceptedPin && lockSeconds == 0;
    // Every refused try sets the full lock again, also one made during a lock. Nothing here counts
    // it down; the test changes lockSeconds itself.
    if (!ok && lockAfterWrong > 0)
        lockSeconds = lockAfterWrong;
    return ok;
}

void FakeBase::saveSetupPin(uint pin)
{
    calls << QStringLiteral("saveSetupPin(%1)").arg(pin);
    // Saving 0 removes the PIN: isSet() is false afterwards.
    pinStored = pin != 0;
    acceptedPin = pin;
}

// The options' lines follow the [global] header, so they belong to that group until they open
// another.
SetupScreenHarness::SetupScreenHarness(const SetupScreenOptions& options)
    : TerminalFolder("[global]\nstayOnTop=false\n" + options.ini)
{
    SoundManager::setPlayHook([this](const QString& file) { played << file; });
    sndMan = std::make_unique<SoundManager>();
    // Zero devices still installs the scripted capture, as a camera that finds nothing; only a
    // negative number leaves the camera off.
    if (options.cameraDevices >= 0) {
        capture = std::make_unique<ScriptedCameraCapture>(ScriptedCameraCapture::Changing, options.cameraDevices);
        CameraCapture::setInstance(capture.get());
    }
    camera = std::make_unique<CamControl>(options.cameraDevices >= 0);
    camera->setPollPause(1);
    camera->setRotateValue(qint8(settings->value(QStringLiteral("global/CameraRotateValue"), 0).toInt()));
    if (options.cameraDevices > 0)
        camera->setDeviceNo(0);
    people = std::make_unique<LudiaModel>();
    people->addClovek(person(42, QStringLiteral("Jana"), QString::fromUtf8("Nová")));
    people->addClovek(person(0, QStringLiteral("Bez"), QString::fromUtf8("Čísla")));
    people->addClovek(person(7, QStringLiteral("Peter"), QString::fromUtf8("Kráľ")));
    // Slovak wins when both languages are asked for.
    if (options.slovak || options.english) {
        translator = std::make_unique<QTranslator>();
        if (translator->load(options.slovak ? QStringLiteral(":/translations/tev_sk.qm")
                                            : QStringLiteral(":/translations/tev_en.qm")))
            QCoreApplication::installTranslator(translator.get());
    }
    size = options.size;
}

// The order matters: the screen goes while its window, engine and context objects still live, and
// the engine goes before the camera that its image provider was given.
SetupScreenHarness::~SetupScreenHarness()
{
    delete screen;
    window.reset();
    engine.reset();
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    camera.reset();
    CameraCapture::setInstance(nullptr);
    // The hook writes to this object's list, so it must not outlive it.
    SoundManager::setPlayHook(nullptr);
}

bool SetupScreenHarness::load()
{
    WallClockTimer::registerQmlType();
    engine = std::make_unique<QQmlEngine>();
    // The engine takes ownership of the provider.
    engine->addImageProvider(QStringLiteral("camera"), new CameraImageProvider(camera.get()));
    PictureProvider::addTo(*engine);
    QQmlContext* ctx = engine->rootContext();
    // Set before the component is created, so that the screen's bindings find these names at their
    // first evaluation.
    ctx->setContextProperty(QStringLiteral("base"), &base);
    ctx->setContextProperty(QStringLiteral("tevSettings"), settings.get());
    ctx->setContextProperty(QStringLiteral("camCtrl"), camera.get());
    ctx->setContextProperty(QStringLiteral("netManager"), &network);
    ctx->setContextProperty(QStringLiteral("sndMan"), sndMan.get());
    ctx->setContextProperty(QStringLiteral("ludiaModel"), people.get());
    ctx->setContextProperty(QStringLiteral("root"), &loader);
    window = std::make_unique<QQuickWindow>();
    window->resize(size);
    window->setColor(Qt::black);
    QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qml/TEV/tevSettings.qml")));
    QObject* object = component.create();
    if (!object) {
        qWarning() << component.errors();
        return false;
    }
    screen = qobject_cast<QQuickItem*>(object);
    // This sets the visual parent only; the destructor still deletes the screen itself.
    screen->setParentItem(window->contentItem());
    screen->setSize(window->size());
    // With the screen as context object, the connections end when it is deleted, before the window
    // goes.
    QObject::connect(window.get(), &QWindow::widthChanged, screen, [this](int w) { screen->setWidth(w); });
    QObject::connect(window.get(), &QWindow::heightChanged, screen, [this](int h) { screen->setHeight(h); });
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
}

QQuickItem* SetupScreenHarness::item(const QString& name) const
{
    return QuickItems::find(screen, name);
}

QQuickItem* SetupScreenHarness::itemIn(const QString& parent, const QString& name) const
{
    return QuickItems::find(item(parent), name);
}

// A missing item gives a text such as "<no gateBut>", so a failed comparison shows which name was
// not found.
QString SetupScreenHarness::text(const QString& name) const
{
    QQuickItem* i = item(name);
    return i ? i->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

QString SetupScreenHarness::state(const QString& name) const
{
    QQuickItem* i = item(name);
    return i ? i->state() : QStringLiteral("<no %1>").arg(name);
}

// An item can also be switched off by its state alone, so both are checked.
bool SetupScreenHarness::enabled(const QString& name) const
{
    QQuickItem* i = item(name);
    return i && i->isEnabled() && i->state() != QLatin1String("disabled");
}

// A file that belongs to none of the known keys stays in the list under its path.
QStringList SetupScreenHarness::sounds() const
{
    QStringList keys;
    for (const QString& file : played) {
        QString key = file;
        for (const char* k : SOUND_KEYS) {
            if (sndMan->getFilePath(QLatin1String(k)) == file)
                key = QLatin1String(k);
        }
        keys << key;
    }
    return keys;
}

// False means that no click was sent: the target is missing, hidden or still outside the window
// after scrolling.
bool SetupScreenHarness::tap(QQuickItem* target)
{
    if (!target || !target->isVisible())
        return false;
    // Positioners lay their children out before a frame is drawn: wait for one.
    QSignalSpy frame(window.get(), &QQuickWindow::frameSwapped);
    // Asks for a frame, as an idle window draws none; the spy already listens, so the frame cannot
    // be missed.
    window.get()->update();
    frame.wait(2000);
    // Scroll a flickable that holds the item so that the item is in its middle.
    for (QQuickItem* p = target->parentItem(); p; p = p->parentItem()) {
        // Only the nearest flickable is scrolled.
        if (p->inherits("QQuickFlickable")) {
            const qreal contentHeight = p->property("contentHeight").toReal();
            const QPointF inContent = target->mapToItem(p->property("contentItem").value<QQuickItem*>(),
                                                        QPointF(0, target->height() / 2));
            const qreal wanted = inContent.y() - p->height() / 2;
            // Keeps the scroll within the content: for an item at 900 in content 1000 high, seen
            // through 400, the wanted 700 becomes 600.
            p->setProperty("contentY", qBound(0.0, wanted, qMax(0.0, contentHeight - p->height())));
            break;
        }
    }
    settle();
    // Taken after scrolling and settling, since both move the item.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    if (centre.x() < 0 || centre.y() < 0 || centre.x() >= window->width() || centre.y() >= window->height())
        return false;
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

void SetupScreenHarness::settle()
{
    QQuickItem* gate = item(QStringLiteral("pinGate"));
    // The gate's parent is the item that slides, so its position is watched rather than the gate's
    // own. Without a gate there is nothing to wait for.
    QQuickItem* pages = gate ? gate->parentItem() : nullptr;
    if (!pages)
        return;
    QuickItems::waitUntilStill(pages);
}

bool SetupScreenHarness::screenshot(const QString& name)
{
    settle();
    const QString out = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(out);
    // The software renderer draws into the window's backing store, which the screen hands out.
    QSignalSpy frame(window.get(), &QQuickWindow::frameSwapped);
    window->update();
    frame.wait(2000);
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    return !image.isNull() && image.save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool SetupScreenHarness::typeOnPad(const QString& pad, const QString& digits)
{
    QQuickItem* p = item(pad);
    if (!p)
        return false;
    // Stops at the first digit that cannot be tapped; those before it stay typed.
    for (const QChar d : digits) {
        if (!tap(QuickItems::find(p, QStringLiteral("numKey_") + d)))
            return false;
    }
    return true;
}

// Types the PIN as a plain number, so it has no leading zeros, then waits up to five seconds for
// the screen to reach its "setup" state.
bool SetupScreenHarness::enterSetup()
{
    if (!typeOnPad(QStringLiteral("gatePad"), QString::number(base.acceptedPin)))
        return false;
    if (!tap(QStringLiteral("gateBut")))
        return false;
    return QTest::qWaitFor([&] { return screen->state() == QLatin1String("setup"); }, 5000);
}
