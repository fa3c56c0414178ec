/*
 * Picks the capture backend for the process: an installed instance comes first, otherwise one is
 * made from the settings on first use and kept. Later changes of the settings have no effect until
 * setInstance(nullptr) discards the made one.
 */
#include "CameraCapture.h"
#include "Globals.h"
#include "LogUnit.h"
#include "ScriptedCameraCapture.h"
#include "TEVSettings.h"
#include "V4l2CameraCapture.h"

#include <QDebug>

#include <memory>

TEV_LOG_UNIT(lcCapture, "tev.capture")

namespace {
CameraCapture* installed = nullptr;
// Owned here, unlike the installed one.
std::unique_ptr<CameraCapture> made;
} // namespace

CameraCapture::~CameraCapture() = default;

CameraCapture* CameraCapture::instance()
{
    if (installed)
        return installed;
    if (!made) {
        const QString backend = gSettings
                ? gSettings->value(QStringLiteral("camera/backend"), QStringLiteral("v4l2")).toString()
                : QStringLiteral("v4l2");
        // Reached only with settings present, as the backend is "v4l2" without them; gSettings
        // therefore needs no check inside.
        if (backend == QLatin1String("scripted")) {
            const QString script = gSettings->value(QStringLiteral("camera/script"), QStringLiteral("changing")).toString();
            const int devices = gSettings->value(QStringLiteral("camera/devices"), 1).toInt();
            made = std::make_unique<ScriptedCameraCapture>(ScriptedCameraCapture::modeFromText(script), devices);
        } else {
            if (backend != QLatin1String("v4l2"))
                qCWarning(lcCapture) << "CameraCapture: unknown camera/backend" << backend << "- using v4l2";
            made = std::make_unique<V4l2CameraCapture>();
        }
    }
    return made.get();
}

void CameraCapture::setInstance(CameraCapture* capture)
{
    installed = capture;
    // Pointers obtained earlier from instance() to the made backend become invalid here.
    if (!capture)
        made.reset();
}
