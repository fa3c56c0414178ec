#ifndef CAMERACAPTURE_H
#define CAMERACAPTURE_H

#include <QString>
#include <QtGlobal>

// Still-frame capture from the terminal's camera devices. A request fills the
// caller's buffer with one frame of 0x00RRGGBB pixels, row after row.
//
// The process uses one instance (instance()); the setting "camera/backend"
// chooses it when it is first needed: "v4l2" (default) captures from the
// Video4Linux devices, "scripted" delivers made-up frames for machines without
// a camera and for tests (see ScriptedCameraCapture).
class CameraCapture
{
public:
    // Where a started device delivers its frames.
    struct Params
    {
        quint32* buffer = nullptr;
        int width = 0;
        int height = 0;
    };

    // The version every usable capture layer reports.
    static constexpr int SUPPORTED_VERSION = 0x200;

    virtual ~CameraCapture();

    // Version of the layer; the camera uses it only when it is SUPPORTED_VERSION.
    virtual int version() const = 0;
    // Number of capture devices (0 = none).
    virtual int countDevices() = 0;
    // Starts capture on a device into the given buffer; greater than 0 when ready.
    virtual int initCapture(uint device, const Params& params) = 0;
    virtual void deinitCapture(uint device) = 0;
    // Requests one frame into the buffer of the started device.
    virtual void doCapture(uint device) = 0;
    // Non-zero once the requested frame is in the buffer.
    virtual int isCaptureDone(uint device) = 0;
    // Readable name of a device (empty when there is no such device).
    virtual QString deviceName(uint device) = 0;

    // The instance the camera uses (made from the setting unless one was installed).
    static CameraCapture* instance();
    // Installs another instance (not owned); nullptr goes back to the one the setting chooses.
    static void setInstance(CameraCapture* capture);
};

#endif // CAMERACAPTURE_H
