/*
 * Sends brightness levels to a device file, opening it for each write and closing it afterwards,
 * so the device is not held in between.
 */
#include "BackLight.h"
#include "LogUnit.h"

#include <QDebug>
#include <QFile>

TEV_LOG_UNIT(lcBackLight, "tev.backlight")

const QString BackLight::DEFAULT_DEVICE = QStringLiteral("/dev/backlight_level");

BackLight::BackLight(const QString& devicePath)
    : mDevice(new QFile(devicePath))
{
}

BackLight::~BackLight()
{
    delete mDevice;
}

void BackLight::setLevel(int level)
{
    if (mDevice->isOpen())
        mDevice->close();
    // Unbuffered, so that write() itself returns the device's answer rather than that of a buffer.
    if (!mDevice->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        qCWarning(lcBackLight) << "BackLight: failure open device!";
    const QByteArray text = QByteArray::number(level);
    if (mDevice->write(text) != text.size())
        qCWarning(lcBackLight) << "BackLight: failure set value to:" << level;
    mDevice->close();
}
