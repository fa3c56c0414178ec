#ifndef SETUPSCREENHARNESS_H
#define SETUPSCREENHARNESS_H

// The setup screen in a real window on the real settings store, sounds,
// camera and people model, with a stand-in controller `base` that records
// the calls the screen makes and lets the test send the controller's signals.
#include "CamControl.h"
#include "LudiaModel.h"
#include "ScriptedCameraCapture.h"
#include "SoundManager.h"
#include "TerminalFolder.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>
#include <QTranslator>

#include <memory>

class FakeBase;

// The stand-in of the controller's setup-PIN unit (base.setupPin): its calls
// go to the stand-in controller's record.
class FakeSetupPin : public QObject
{
    Q_OBJECT
public:
    explicit FakeSetupPin(FakeBase* base);
    Q_INVOKABLE bool isSet() const;
    Q_INVOKABLE bool verify(uint pin);
    Q_INVOKABLE void save(uint pin);
    Q_INVOKABLE int lockSeconds() const;
    Q_INVOKABLE int lockMs() const;

private:
    FakeBase* mBase;
};

// Stand-ins of the controller's other units the setup screen calls
// (base.link, base.faceFlows, base.handOver, base.usage), recording likewise;
// the test sends their signals.
class FakeLink : public QObject
{
    Q_OBJECT
public:
    explicit FakeLink(FakeBase* base) : mBase(base) {}
    Q_INVOKABLE void checkServerSetup(QString host, ushort port);
    Q_INVOKABLE void setNetworkProxy(bool enabled, bool forAll);
    Q_INVOKABLE int proxyState() const;

signals:
    void proxyStateChanged(int status);
    void serverFinded(QString serverHost, ushort serverPort);
    void findServerDone(bool isOK);

private:
    FakeBase* mBase;
};

class FakeFaceFlows : public QObject
{
    Q_OBJECT
public:
    explicit FakeFaceFlows(FakeBase* base) : mBase(base) {}
    Q_INVOKABLE void startFaceEnroll(uint dochid);
    Q_INVOKABLE void stopFaceEnroll();
    Q_INVOKABLE void applyFaceEnroll();

signals:
    void faceEnrolled(uint enrolled);

private:
    FakeBase* mBase;
};

class FakeHandOver : public QObject
{
    Q_OBJECT
public:
    explicit FakeHandOver(FakeBase* base) : mBase(base) {}
    Q_INVOKABLE bool runUpdate();
    Q_INVOKABLE void checkForNewVersion();

signals:
    void newVersionAvailable(QString version);

private:
    FakeBase* mBase;
};

class FakeUsage : public QObject
{
    Q_OBJECT
public:
    explicit FakeUsage(FakeBase* base) : mBase(base) {}
    Q_INVOKABLE QString text(QString key) const;

private:
    FakeBase* mBase;
};

class FakeBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* setupPin READ setupPin CONSTANT)
    Q_PROPERTY(QObject* link READ link CONSTANT)
    Q_PROPERTY(QObject* faceFlows READ faceFlows CONSTANT)
    Q_PROPERTY(QObject* handOver READ handOver CONSTANT)
    Q_PROPERTY(QObject* usage READ usage CONSTANT)
public:
    bool pinStored = false;
    uint acceptedPin = 1234;
    int lockSeconds = 0;
    int lockAfterWrong = 0; // seconds of lock a wrong PIN starts
    int proxyState = 0;
    bool schemaToken = false;
    bool updateResult = true;
    bool supportResult = true;
    QString language;  // the language the terminal was started in
    QStringList calls;

    int count(const QString& prefix) const;
    QObject* setupPin() { return &mSetupPin; }
    FakeLink* link() { return &mLink; }
    FakeFaceFlows* faceFlows() { return &mFaceFlows; }
    FakeHandOver* handOver() { return &mHandOver; }
    QObject* usage() { return &mUsage; }

signals:
    void kyvorReplyFinished();
    void ozrSyncFinished();

public slots:
    bool checkSetupPin() { return pinStored; }
    bool verifySetupPin(uint pin);
    void saveSetupPin(uint pin);
    int setupPinLockSeconds() { return lockSeconds; }
    int setupPinLockMs() { return lockSeconds * 1000; }
    void check4NewVersion() { calls << QStringLiteral("check4NewVersion"); }
    bool isSchemaToken() { return schemaToken; }
    QString getHWInfo(QString key) { return key == QLatin1String("tid") ? QStringLiteral("17") : QString(); }
    void checkServerSetup(QString host, ushort port)
    {
        calls << QStringLiteral("checkServerSetup(%1,%2)").arg(host).arg(port);
    }
    void setNetworkProxy(bool enabled, bool forAll)
    {
        calls << QStringLiteral("setNetworkProxy(%1,%2)")
                         .arg(QLatin1String(enabled ? "true" : "false"), QLatin1String(forAll ? "true" : "false"));
    }
    void doSyncOZR() { calls << QStringLiteral("doSyncOZR"); }
    void doSyncKyvor() { calls << QStringLiteral("doSyncKyvor"); }
    bool runUpdate()
    {
        calls << QStringLiteral("runUpdate");
        return updateResult;
    }
    void doQuit() { calls << QStringLiteral("doQuit"); }
    void doRestart() { calls << QStringLiteral("doRestart"); }
    // "": the language of tev.ini, as a terminal started with it runs.
    QString runningLanguage() { return language; }
    bool startSupport()
    {
        calls << QStringLiteral("startSupport");
        return supportResult;
    }
    void applyFaceEnroll() { calls << QStringLiteral("applyFaceEnroll"); }
    void startFaceEnroll(uint dochid) { calls << QStringLiteral("startFaceEnroll(%1)").arg(dochid); }
    void stopFaceEnroll() { calls << QStringLiteral("stopFaceEnroll"); }

private:
    FakeSetupPin mSetupPin{this};
    FakeLink mLink{this};
    FakeFaceFlows mFaceFlows{this};
    FakeHandOver mHandOver{this};
    FakeUsage mUsage{this};
};

// The screen loader's `setState`, as the loaded screen sees it.
class FakeLoader : public QObject
{
    Q_OBJECT
public:
    QStringList states;
public slots:
    void setState(QString state) { states << state; }
};

// Network information with a chosen answer (no interface can be taken down here).
class FakeNetwork : public QObject
{
    Q_OBJECT
public:
    bool active = true;
public slots:
    bool isNetActive() { return active; }
    QString getIP() { return QStringLiteral("192.168.7.21"); }
};

struct SetupScreenOptions
{
    QByteArray ini;          // extra lines of tev.ini
    int cameraDevices = 2;   // scripted devices; -1: camera off
    bool slovak = false;
    bool english = false;    // the English translation, as the terminal loads it for EN
    QSize size{768, 1024};   // the window; the screen fills it and follows its resizes
};

// In a fresh terminal folder (TerminalFolder) whose tev.ini keeps the window
// off the top and adds the options' lines.
class SetupScreenHarness : public TerminalFolder
{
public:
    explicit SetupScreenHarness(const SetupScreenOptions& options = SetupScreenOptions());
    ~SetupScreenHarness() override;

    // Creates the screen (call after setting up `base`).
    bool load();

    QQuickItem* item(const QString& name) const;
    // An item inside another one (the pads and keyboards share key names).
    QQuickItem* itemIn(const QString& parent, const QString& name) const;
    QString text(const QString& name) const;
    QString state(const QString& name) const;
    bool enabled(const QString& name) const;
    // Sound keys played so far.
    QStringList sounds() const;

    // Scrolls the item into view when a flickable holds it, waits for moving
    // parts to stand still and taps its centre.
    bool tap(QQuickItem* target);
    bool tap(const QString& name) { return tap(item(name)); }
    // Types digits on a pad ("gatePad", "pinPad") without pressing Enter.
    bool typeOnPad(const QString& pad, const QString& digits);
    // Through the PIN gate with the stand-in's accepted PIN.
    bool enterSetup();
    void showTab(const QString& tab) { tap(QStringLiteral("tab_") + tab); }
    // Waits until the page stack stands still.
    void settle();
    // The window as drawn, saved as <build>/screens/<name>.png.
    bool screenshot(const QString& name);

    FakeBase base;
    FakeLoader loader;
    FakeNetwork network;
    std::unique_ptr<ScriptedCameraCapture> capture;
    std::unique_ptr<CamControl> camera;
    std::unique_ptr<SoundManager> sndMan;
    std::unique_ptr<LudiaModel> people;
    std::unique_ptr<QTranslator> translator;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* screen = nullptr;
    QStringList played;
    QSize size;
};

#endif // SETUPSCREENHARNESS_H
