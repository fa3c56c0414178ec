// The camera over the scripted capture layer: frames, rotation, devices,
// photos, the image provider "camera" and the watchdog's restart requests.
#include "BackLight.h"
#include "CamControl.h"
#include "CameraImageProvider.h"
#include "CameraWatchdogShutdown.h"
#include "Globals.h"
#include "FakePowerControl.h"
#include "ScriptedCameraCapture.h"
#include "TEVSettings.h"
#include "TestWorkDir.h"
#include "V4l2CameraCapture.h"

#include <linux/videodev2.h>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>


// Runs the camera code without hardware: init() installs a scripted capture layer as the
// process-wide CameraCapture, and CamControl starts devices and fetches frames through it.
// updatePicture() turns a finished frame and keeps it as currentImage(), from which the image
// provider and saveImage() work, while the watchdog looks for frames that stop changing and sends
// restart requests to the fake power control. The layer has to be installed and set up before a
// CamControl is made, because its constructor already counts the devices. The V4L2 tests go around
// CamControl and hand frames or device folders straight to V4l2CameraCapture.
class TestCamera : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsAndCaptures();
    void rotation_data();
    void rotation();
    void pollLimit_data();
    void pollLimit();
    void pollPauseIsUsed();
    void deviceSelection();
    void failingStart();
    void noDevice();
    void disabled();
    void saveImage();
    void imageProvider();
    void backendFromSettings();
    void screensCallTheCamera();
    void v4l2Frames_data();
    void v4l2Frames();
    void v4l2OtherFrames();
    void v4l2NodesThatCannotCapture();
    void v4l2WithoutDevice();

    void watchdog_data();
    void watchdog();
    void watchdogNoDevice();
    void watchdogFailedRestart();
    void watchdogInterval();

    void backLight();

private:
    // Holds the journal camcontrol.log, and photos saved under a bare file name land here too.
    std::unique_ptr<TestWorkDir> mDir;
    // The test keeps ownership; CameraCapture only gets the raw pointer.
    std::unique_ptr<ScriptedCameraCapture> mCapture;
    // Records the watchdog's requests in calls. With accept set to false each request is recorded
    // but reported as failed.
    std::unique_ptr<FakePowerControl> mPower;

    // Gives a camera on which setDeviceNo() has already tried to start the device. A device
    // scripted to fail still yields an object, with isCamera() false. The rotation stays at the
    // default quarter turn, so frames are 240x320 unless a test sets another value.
    std::unique_ptr<CamControl> startedCamera(uchar device = 0)
    {
        auto camera = std::make_unique<CamControl>(true);
        camera->setPollPause(0);
        camera->setDeviceNo(device);
        return camera;
    }
};

void TestCamera::init()
{
    mDir = std::make_unique<TestWorkDir>();
    mCapture = std::make_unique<ScriptedCameraCapture>();
    // Must come before the first CamControl of a test, which would otherwise reach for the capture
    // layer named in the settings.
    CameraCapture::setInstance(mCapture.get());
    mPower = std::make_unique<FakePowerControl>();
}

void TestCamera::cleanup()
{
    mPower.reset();
    // The pointer is withdrawn before the object behind it is destroyed.
    CameraCapture::setInstance(nullptr);
    mCapture.reset();
    mDir.reset();
}

void TestCamera::startsAndCaptures()
{
    mCapture->setDeviceCount(2);
    CamControl camera(true);
    camera.setPollPause(0);
    QCOMPARE(camera.getDevicesCount(), uchar(2));
    QCOMPARE(camera.getDeviceNo(), uchar(0));
    // A device number is reported from the start, but the device only runs after setDeviceNo().
    QVERIFY(!camera.isCamera());

    QSignalSpy started(&camera, SIGNAL(cameraStarted(bool)));
    camera.setDeviceNo(1);
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toBool(), true);
    QVERIFY(camera.isCamera());
    QCOMPARE(mCapture->startedDevice(), 1);

    // With the default quarter turn the pixel positions below would not match those of the capture
    // buffer.
    camera.setRotateValue(0);
    QSignalSpy ready(&camera, SIGNAL(imageReady()));
    camera.updatePicture();
    QCOMPARE(ready.count(), 1);
    const QImage first = camera.currentImage();
    QCOMPARE(first.size(), QSize(320, 240));
    // The buffer's 0x00RRGGBB pixels: red grows to the right, green downwards.
    QCOMPARE(first.pixel(0, 0), qRgb(0, 0, 1));
    // The last column (319) has full red and the last row (239) full green.
    QCOMPARE(first.pixel(319, 239), qRgb(255, 255, 1));
    camera.updatePicture();
    // The first image must have kept its own pixels. If it were a view of the capture buffer, both
    // images would show the second frame and be equal.
    QVERIFY(camera.currentImage() != first);

    const QByteArray journal = mDir->readFile(QStringLiteral("camcontrol.log"));
    QVERIFY(journal.contains("CamControl::CamControl()"));
    QVERIFY(journal.contains("Camera devices: 2"));
    QVERIFY(journal.contains("startCamera(): 1"));
}

void TestCamera::rotation_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSize>("size");
    // These two values tell which source corner ended up at the top left: 0/0 is the top left
    // itself, 255/0 the top right, 0/255 the bottom left and 255/255 the bottom right.
    QTest::addColumn<int>("cornerRed");   // red and green of the top-left pixel
    QTest::addColumn<int>("cornerGreen");
    QTest::newRow("0") << 0 << QSize(320, 240) << 0 << 0;
    // A clockwise quarter turn lifts the bottom-left corner to the top left, hence red 0 and green
    // 255. Odd values also swap width and height.
    QTest::newRow("1 (clockwise)") << 1 << QSize(240, 320) << 0 << 255;
    QTest::newRow("2 (upside down)") << 2 << QSize(320, 240) << 255 << 255;
    QTest::newRow("-1 (counter-clockwise)") << -1 << QSize(240, 320) << 255 << 0;
    // Three quarter turns clockwise equal one counter-clockwise, so this row expects the same as
    // -1; likewise 4 equals 0.
    QTest::newRow("3") << 3 << QSize(240, 320) << 255 << 0;
    QTest::newRow("4 (full turn)") << 4 << QSize(320, 240) << 0 << 0;
}

void TestCamera::rotation()
{
    QFETCH(int, rotation);
    QFETCH(QSize, size);
    QFETCH(int, cornerRed);
    QFETCH(int, cornerGreen);

    auto camera = startedCamera();
    camera->setRotateValue(0);
    // An unturned frame is taken first, so that the next size check can show that changing the
    // value leaves the present frame alone.
    camera->updatePicture();
    QCOMPARE(camera->currentImage().size(), QSize(320, 240));
    camera->setRotateValue(qint8(rotation)); // applies from the next capture on
    QCOMPARE(camera->currentImage().size(), QSize(320, 240));
    camera->updatePicture();
    const QImage frame = camera->currentImage();
    QCOMPARE(frame.size(), size);
    QCOMPARE(qRed(frame.pixel(0, 0)), cornerRed);
    QCOMPARE(qGreen(frame.pixel(0, 0)), cornerGreen);
    // The matrix is back at identity after the capture, so turns cannot add up from one frame to
    // the next.
    QVERIFY(camera->mMatrix.isIdentity());
}

void TestCamera::pollLimit_data()
{
    QTest::addColumn<int>("donePoll");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("first poll") << 1 << true;
    // updatePicture() asks at most 31 times whether the frame is finished. One that would be ready
    // at the 32nd poll is given up.
    QTest::newRow("last (31st) poll") << 31 << true;
    QTest::newRow("32nd poll") << 32 << false;
}

void TestCamera::pollLimit()
{
    QFETCH(int, donePoll);
    QFETCH(bool, delivered);

    auto camera = startedCamera();
    // A first frame is needed to show that a capture that is given up keeps the old picture.
    camera->updatePicture();
    const QImage before = camera->currentImage();
    mCapture->setDonePoll(donePoll);
    QSignalSpy ready(camera.get(), SIGNAL(imageReady()));
    camera->updatePicture();
    QCOMPARE(ready.count(), delivered ? 1 : 0);
    // A delivered frame must differ from the earlier one, as the scripted frames change; without
    // delivery the picture stays equal and no imageReady() is sent.
    QCOMPARE(camera->currentImage() == before, !delivered);
}

void TestCamera::pollPauseIsUsed()
{
    auto camera = startedCamera();
    camera->setPollPause(3);
    // A capture that never finishes forces all 31 polls, so the pauses take at least 31 * 3 = 93
    // ms. Only a lower bound is checked, because a sleep may last longer than asked.
    mCapture->setMode(ScriptedCameraCapture::Never);
    QElapsedTimer timer;
    timer.start();
    camera->updatePicture();
    QVERIFY2(timer.elapsed() >= 31 * 3, qPrintable(QString::number(timer.elapsed())));
}

void TestCamera::deviceSelection()
{
    mCapture->setDeviceCount(2);
    auto camera = startedCamera(1);
    // Created after the device was started, so that start is not counted.
    QSignalSpy started(camera.get(), SIGNAL(cameraStarted(bool)));
    // With two devices the valid numbers are 0 and 1, which makes 2 the first one refused.
    camera->setDeviceNo(2);   // not below the count: nothing changes
    camera->setDeviceNo(200);
    QCOMPARE(started.count(), 0);
    QCOMPARE(camera->getDeviceNo(), uchar(1));
    QVERIFY(camera->isCamera());
    QCOMPARE(mCapture->startedDevice(), 1);

    camera->setDeviceNo(0); // the running device is stopped first
    QCOMPARE(started.count(), 1);
    QCOMPARE(mCapture->startedDevice(), 0);
    // The stop of device 1 sends no signal that is checked here; the journal is the evidence for
    // it.
    QVERIFY(mDir->readFile(QStringLiteral("camcontrol.log")).contains("stopCamera()"));
}

void TestCamera::failingStart()
{
    mCapture->setFailingDevice(0);
    CamControl camera(true);
    QSignalSpy started(&camera, SIGNAL(cameraStarted(bool)));
    camera.setDeviceNo(0);
    // A failed start is reported through the same signal as a good one, with false as its
    // argument.
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).toBool(), false);
    QVERIFY(!camera.isCamera());
    QVERIFY(mDir->readFile(QStringLiteral("camcontrol.log")).contains("startCamera(): 0"));
}

void TestCamera::noDevice()
{
    mCapture->setDeviceCount(0);
    // Has to be announced before the constructor, where the warning is written. An announced
    // message that does not come fails the test.
    QTest::ignoreMessage(QtWarningMsg, "ESCAPI initialization failure or no devices found");
    CamControl camera(true);
    camera.setPollPause(0);
    QCOMPARE(camera.getDevicesCount(), uchar(0));
    // 255 stands for no device selected when there are none.
    QCOMPARE(camera.getDeviceNo(), uchar(255));
    // 0 is not below a count of 0, so this request changes nothing.
    camera.setDeviceNo(0);
    QVERIFY(!camera.isCamera());
    QSignalSpy ready(&camera, SIGNAL(imageReady()));
    camera.updatePicture();
    QCOMPARE(ready.count(), 0);
    QVERIFY(camera.currentImage().isNull());
    QVERIFY(mDir->readFile(QStringLiteral("camcontrol.log")).contains("ESCAPI initialization failure or no devices found"));
}

void TestCamera::disabled()
{
    // A camera made with false never runs its init(), so it reports no devices although the
    // capture layer has one, and the calls below do nothing.
    CamControl camera(false);
    QCOMPARE(camera.getDevicesCount(), uchar(0));
    QSignalSpy ready(&camera, SIGNAL(imageReady()));
    camera.setDeviceNo(0);
    camera.updatePicture();
    QCOMPARE(ready.count(), 0);
    QCOMPARE(mCapture->framesDelivered(), 0);
    QVERIFY(!mDir->readFile(QStringLiteral("camcontrol.log")).contains("CamControl::init()"));
}

void TestCamera::saveImage()
{
    // Not running: false, nothing captured or written, the journal line still written.
    {
        // The idle camera lives in a block of its own and is gone before the running one is made.
        CamControl camera(true);
        QVERIFY(!camera.saveImage(QStringLiteral("idle.jpg"), true));
        QVERIFY(!QFile::exists(mDir->filePath(QStringLiteral("idle.jpg"))));
        QCOMPARE(mCapture->framesDelivered(), 0);
        QVERIFY(mDir->readFile(QStringLiteral("camcontrol.log")).contains("CamControl::saveImage(idle.jpg, true)"));
    }
    auto camera = startedCamera();
    camera->updatePicture();
    QVERIFY(camera->saveImage(QStringLiteral("photo.jpg"), false));
    QCOMPARE(mCapture->framesDelivered(), 1); // the frame last captured, no new one
    QImage photo(mDir->filePath(QStringLiteral("photo.jpg")));
    QCOMPARE(photo.size(), QSize(240, 320)); // a new camera turns frames one quarter
    // The true asks for a new capture before writing, so the layer's frame count goes from 1 to 2.
    QVERIFY(camera->saveImage(QStringLiteral("fresh.png"), true));
    QCOMPARE(mCapture->framesDelivered(), 2);
    // PNG is lossless, so the pixels can be compared exactly, while the JPEG above is checked by
    // size only. The conversion is needed because images of different formats do not compare
    // equal.
    QCOMPARE(QImage(mDir->filePath(QStringLiteral("fresh.png"))).convertToFormat(QImage::Format_RGB32),
             camera->currentImage());
    // A folder that does not exist: the write fails.
    QVERIFY(!camera->saveImage(QStringLiteral("missing/photo.jpg"), false));
}

void TestCamera::imageProvider()
{
    auto camera = startedCamera();
    CameraImageProvider provider(camera.get());
    // Before the first capture there is no picture, and the provider passes that on as a null
    // image.
    QVERIFY(provider.requestImage(QStringLiteral("userPicture_1"), nullptr, QSize()).isNull());
    camera->updatePicture();
    // Only the start "userPicture_" counts; the rest may vary, so that QML sees a new address and
    // does not reuse its cached picture. The requested size of 10x10 is ignored and the full frame
    // returned.
    QCOMPARE(provider.requestImage(QStringLiteral("userPicture_0.5123"), nullptr, QSize(10, 10)),
             camera->currentImage());
    QVERIFY(provider.requestImage(QStringLiteral("somethingElse"), nullptr, QSize()).isNull());
    // The prefix is matched with its exact upper and lower case.
    QVERIFY(provider.requestImage(QStringLiteral("userpicture_1"), nullptr, QSize()).isNull());
}

void TestCamera::backendFromSettings()
{
    // Takes away the scripted layer from init(), so that instance() has to make one from the
    // settings.
    CameraCapture::setInstance(nullptr);
    TEVSettings settings(mDir->filePath(QStringLiteral("tev.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("camera/backend"), QStringLiteral("scripted"));
    settings.setValue(QStringLiteral("camera/script"), QStringLiteral("constant"));
    settings.setValue(QStringLiteral("camera/devices"), 2);
    TEVSettings* previous = gSettings;
    gSettings = &settings;
    auto* made = dynamic_cast<ScriptedCameraCapture*>(CameraCapture::instance());
    // The global is put back before the first check: a failing QVERIFY leaves the function at
    // once, and gSettings would then point to a destroyed local.
    gSettings = previous;
    QVERIFY(made);
    QCOMPARE(made->mode(), ScriptedCameraCapture::Constant);
    QCOMPARE(made->countDevices(), 2);
    QCOMPARE(CameraCapture::instance(), made); // made once, then kept
    CameraCapture::setInstance(nullptr);
}

void TestCamera::screensCallTheCamera()
{
    mCapture->setDeviceCount(2);
    CamControl camera(true);
    camera.setPollPause(0);
    QQmlEngine engine;
    // The camera is declared before the engine, so it still exists while the engine is torn down.
    engine.rootContext()->setContextProperty(QStringLiteral("camCtrl"), &camera);
    QQmlComponent component(&engine);
    // The start values (-1, -1, false, 0) differ from the results expected below, so each check
    // proves that its call went through from QML. Device and rotation are set before
    // updatePicture() because they have to apply to that frame.
    component.setData("import QtQuick 2.15\n"
                      "Item { property int count: -1; property int device: -1; property bool running: false\n"
                      "  property int frames: 0\n"
                      "  Connections { target: camCtrl; function onImageReady() { frames++ } }\n"
                      "  Component.onCompleted: { camCtrl.setDeviceNo(1); camCtrl.setRotateValue(-1);\n"
                      "    camCtrl.updatePicture(); count = camCtrl.getDevicesCount();\n"
                      "    device = camCtrl.getDeviceNo(); running = camCtrl.isCamera() } }",
                      QUrl());
    std::unique_ptr<QObject> item(component.create());
    QVERIFY2(item, qPrintable(component.errorString()));
    QCOMPARE(item->property("count").toInt(), 2);
    QCOMPARE(item->property("device").toInt(), 1);
    QCOMPARE(item->property("running").toBool(), true);
    // imageReady() is sent within updatePicture(), so the handler has already counted the frame
    // when create() returns.
    QCOMPARE(item->property("frames").toInt(), 1);
    QCOMPARE(camera.currentImage().size(), QSize(240, 320));
    QCOMPARE(qRed(camera.currentImage().pixel(0, 0)), 255); // turned counter-clockwise
}

void TestCamera::v4l2Frames_data()
{
    QTest::addColumn<quint32>("pixelFormat");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("padding"); // bytes after each row
    QTest::newRow("RGB24 640x480, scaled") << quint32(V4L2_PIX_FMT_RGB24) << 640 << 480 << 0;
    QTest::newRow("RGB24 320x240") << quint32(V4L2_PIX_FMT_RGB24) << 320 << 240 << 0;
    // 320 * 3 + 64 gives rows of 1024 bytes, so the next row must be found by bytesPerLine and not
    // by the width.
    QTest::newRow("RGB24 320x240, padded rows") << quint32(V4L2_PIX_FMT_RGB24) << 320 << 240 << 64;
    QTest::newRow("BGR24 320x240") << quint32(V4L2_PIX_FMT_BGR24) << 320 << 240 << 0;
    QTest::newRow("BGR24 160x120, scaled up") << quint32(V4L2_PIX_FMT_BGR24) << 160 << 120 << 0;
}

void TestCamera::v4l2Frames()
{
    QFETCH(quint32, pixelFormat);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, padding);
    // Left half pure red, right half pure blue, in the frame's own byte order.
    const bool bgr = pixelFormat == V4L2_PIX_FMT_BGR24;
    V4l2CameraCapture::Frame frame;
    frame.width = width;
    frame.height = height;
    frame.bytesPerLine = width * 3 + padding;
    frame.pixelFormat = pixelFormat;
    // The filler stays in the padding bytes. A reader that takes padding for pixels would bring in
    // 0x77 instead of pure red or blue.
    frame.data = QByteArray(frame.bytesPerLine * height, char(0x77));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            char* px = frame.data.data() + y * frame.bytesPerLine + 3 * x;
            const bool red = x < width / 2;
            // For a red pixel in RGB order the test is true and byte 0 gets 0xFF. In BGR order it
            // is false, so byte 0 gets 0 and byte 2 gets 0xFF. Blue pixels come out the other way
            // round.
            px[0] = char(red != bgr ? 0xFF : 0);
            px[1] = 0;
            px[2] = char(red != bgr ? 0 : 0xFF);
        }
    }
    // Prefilled with a value that no expected pixel has, so a checked pixel that was not written
    // shows up.
    QVector<quint32> buffer(320 * 240, 0xDEADBEEF);
    CameraCapture::Params params;
    params.buffer = buffer.data();
    params.width = 320;
    params.height = 240;
    QVERIFY(V4l2CameraCapture::frameToBuffer(frame, params));
    QCOMPARE(buffer.at(0), 0x00FF0000u);
    // The last pixel of the buffer, index 76799; with scaling it also shows that the whole target
    // is filled.
    QCOMPARE(buffer.at(239 * 320 + 319), 0x000000FFu);

    // A frame shorter than its rows say is refused, not read past its end.
    V4l2CameraCapture::Frame shortFrame = frame;
    // One missing byte at the very end is enough for the frame to be refused.
    shortFrame.data.chop(1);
    QVERIFY(!V4l2CameraCapture::frameToBuffer(shortFrame, params));
}

void TestCamera::v4l2OtherFrames()
{
    QVector<quint32> buffer(320 * 240, 0xDEADBEEF);
    CameraCapture::Params params{buffer.data(), 320, 240};
    V4l2CameraCapture::Frame grey;
    grey.width = 320;
    grey.height = 240;
    grey.bytesPerLine = 320;
    grey.pixelFormat = V4L2_PIX_FMT_GREY;
    grey.data = QByteArray(320 * 240, char(0x40));
    QVERIFY(V4l2CameraCapture::frameToBuffer(grey, params));
    // Grey has one byte per pixel, which is repeated for red, green and blue; the top byte stays
    // 0.
    QCOMPARE(buffer.at(100), 0x00404040u);

    V4l2CameraCapture::Frame yuyv = grey;
    yuyv.pixelFormat = V4L2_PIX_FMT_YUYV;
    // YUYV takes two bytes per pixel, so 640 per row is consistent and the refusal comes from the
    // format alone.
    yuyv.bytesPerLine = 640;
    yuyv.data = QByteArray(640 * 240, char(0x40));
    QVERIFY(!V4l2CameraCapture::frameToBuffer(yuyv, params));
    // A default-constructed frame holds no picture and is refused as well.
    QVERIFY(!V4l2CameraCapture::frameToBuffer(V4l2CameraCapture::Frame(), params));
    V4l2CameraCapture::Frame narrowRows = grey;
    narrowRows.pixelFormat = V4L2_PIX_FMT_RGB24; // rows of 320 bytes cannot hold 320 RGB pixels
    QVERIFY(!V4l2CameraCapture::frameToBuffer(narrowRows, params));
}

void TestCamera::v4l2NodesThatCannotCapture()
{
    // Nodes named like capture devices that are none: a character device that
    // knows no video request, a plain file, a link to nothing. None is counted,
    // none can be started, and a request on them does nothing.
    QTemporaryDir folder;
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), folder.filePath(QStringLiteral("video0"))));
    QFile plain(folder.filePath(QStringLiteral("video1")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("not a device");
    plain.close();
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone")), folder.filePath(QStringLiteral("video2"))));

    QVector<quint32> buffer(320 * 240);
    CameraCapture::Params params{buffer.data(), 320, 240};
    // The second path is a folder that does not exist, which has to behave like one without usable
    // nodes.
    for (const QString& path : {folder.path(), folder.filePath(QStringLiteral("missing"))}) {
        V4l2CameraCapture capture(path);
        QCOMPARE(capture.countDevices(), 0);
        // 0 reports that the device could not be started. The later calls on it must still return
        // normally.
        QCOMPARE(capture.initCapture(0, params), 0);
        QVERIFY(capture.deviceName(0).isEmpty());
        capture.doCapture(0);
        QCOMPARE(capture.isCaptureDone(0), 0);
        capture.deinitCapture(0);
    }
}

void TestCamera::v4l2WithoutDevice()
{
    V4l2CameraCapture capture;
    QCOMPARE(capture.version(), CameraCapture::SUPPORTED_VERSION);
    // The machine running the test may or may not have cameras, so only index count is used, which
    // is invalid in either case and leaves real devices alone.
    const int count = capture.countDevices();
    QVERIFY(count >= 0);
    QVector<quint32> buffer(320 * 240);
    CameraCapture::Params params{buffer.data(), 320, 240};
    QCOMPARE(capture.initCapture(uint(count), params), 0); // past the last device
    QVERIFY(capture.deviceName(uint(count)).isEmpty());
    capture.doCapture(uint(count));
    QCOMPARE(capture.isCaptureDone(uint(count)), 0);
}

void TestCamera::watchdog_data()
{
    QTest::addColumn<int>("failingDevice");
    // What the camera delivers at each check: c changing frames, k a constant
    // frame, n no frame at all.
    QTest::addColumn<QString>("frames");
    // Restart requests expected after each check.
    QTest::addColumn<QString>("restarts");
    QTest::newRow("changing frames") << -1 << "cccccc" << "000000";
    // The first check only takes the picture to compare with. Each later check finds the same
    // picture and sends one request: 0, 1, 2, 3.
    QTest::newRow("constant frame") << -1 << "kkkk" << "0123";
    // The first constant frame still differs from the last changing one, so the request only comes
    // with the second constant frame.
    QTest::newRow("frames stop changing") << -1 << "ccckk" << "00001";
    QTest::newRow("capture never completes") << -1 << "nnn" << "012";
    // The changing frame ends the requests, and the total stays at 1.
    QTest::newRow("stuck, then changing again") << -1 << "kkc" << "011";
    QTest::newRow("camera not started: one interval of grace") << 0 << "nnn" << "012";
}

void TestCamera::watchdog()
{
    QFETCH(int, failingDevice);
    QFETCH(QString, frames);
    QFETCH(QString, restarts);

    // Has to be set before startedCamera(), where the start is tried.
    mCapture->setFailingDevice(failingDevice);
    auto camera = startedCamera();
    QCOMPARE(camera->isCamera(), failingDevice != 0);
    // The checks are called by hand; with an interval of 60 seconds the timer does not interfere.
    CameraWatchdogShutdown watchdog(camera.get(), 60);
    for (int i = 0; i < frames.size(); ++i) {
        const QChar f = frames.at(i);
        mCapture->setMode(f == 'c' ? ScriptedCameraCapture::Changing
                                   : f == 'k' ? ScriptedCameraCapture::Constant : ScriptedCameraCapture::Never);
        watchdog.checkCamera();
        QCOMPARE(mPower->calls.size(), restarts.at(i).digitValue());
    }
    for (const auto& call : qAsConst(mPower->calls))
        QCOMPARE(call, qMakePair(true, true)); // forced restart
}

void TestCamera::watchdogNoDevice()
{
    mCapture->setDeviceCount(0);
    QTest::ignoreMessage(QtWarningMsg, "ESCAPI initialization failure or no devices found");
    CamControl camera(true);
    camera.setPollPause(0);
    CameraWatchdogShutdown watchdog(&camera, 60);
    QTest::ignoreMessage(QtWarningMsg, "CameraWatchdogShutdown: no camera device - nothing to check");
    // Four checks on a stuck camera would bring three requests. With no device at all there are
    // none, unlike a device that exists but failed to start.
    for (int i = 0; i < 4; ++i)
        watchdog.checkCamera(); // warned once
    QCOMPARE(mPower->calls.size(), 0);
    QCOMPARE(mCapture->framesDelivered(), 0);
}

void TestCamera::watchdogFailedRestart()
{
    mPower->accept = false;
    mCapture->setMode(ScriptedCameraCapture::Constant);
    auto camera = startedCamera();
    CameraWatchdogShutdown watchdog(camera.get(), 60);
    // The first check only remembers the picture, so no warning is announced for it.
    watchdog.checkCamera();
    QTest::ignoreMessage(QtWarningMsg, "CameraWatchdogShutdown: systemShutdown() FAIL!");
    watchdog.checkCamera();
    // A refused request is still recorded.
    QCOMPARE(mPower->calls.size(), 1);
    QTest::ignoreMessage(QtWarningMsg, "CameraWatchdogShutdown: systemShutdown() FAIL!");
    watchdog.checkCamera(); // the picture is still the same: asks again
    QCOMPARE(mPower->calls.size(), 2);
}

void TestCamera::watchdogInterval()
{
    auto camera = startedCamera();
    CameraWatchdogShutdown zero(camera.get(), 0);
    // An interval of 0 is not taken literally but replaced by 60 seconds.
    QCOMPARE(zero.mTimer->interval(), 60000);
    // The timer runs from construction on; there is no separate start call.
    QVERIFY(zero.mTimer->isActive());
    CameraWatchdogShutdown fast(camera.get(), 1);
    QCOMPARE(fast.mTimer->interval(), 1000);
    mCapture->setMode(ScriptedCameraCapture::Constant);
    // The first check after one second takes the picture to compare with and the second one asks
    // for the restart, so the request comes after about two seconds, well within the limit. The
    // 60-second watchdog has not fired by then.
    QTRY_COMPARE_WITH_TIMEOUT(mPower->calls.size(), 1, 5000); // the timer drives the checks
}

void TestCamera::backLight()
{
    const QString path = mDir->filePath(QStringLiteral("backlight_level"));
    QVERIFY(mDir->writeFile(QStringLiteral("backlight_level"), "255"));
    BackLight light(path);
    light.setLevel(128);
    // The level is written as decimal text. Only its leading characters are compared, so the check
    // does not depend on what follows the number.
    QCOMPARE(mDir->readFile(QStringLiteral("backlight_level")).left(3), QByteArray("128"));
    light.setLevel(7);
    QCOMPARE(mDir->readFile(QStringLiteral("backlight_level")).left(1), QByteArray("7"));

    BackLight missing(mDir->filePath(QStringLiteral("no/such/device")));
    // The messages are announced after construction, since the device is only opened in
    // setLevel(). The failed open does not end the call: the write is still tried and brings Qt's
    // own warning, matched by a pattern, and then the final one.
    QTest::ignoreMessage(QtWarningMsg, "BackLight: failure open device!");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("QIODevice::write.*"));
    QTest::ignoreMessage(QtWarningMsg, "BackLight: failure set value to: 128");
    missing.setLevel(128);
}

QTEST_MAIN(TestCamera)
#include "tst_camera.moc"
