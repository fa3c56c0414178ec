#ifndef BACKLIGHT_H
#define BACKLIGHT_H

#include <QString>

class QFile;

// Writes a level to the display-backlight device file ("/dev/backlight_level"
// unless another path is given).
class BackLight
{
public:
    static const QString DEFAULT_DEVICE;

    explicit BackLight(const QString& devicePath = DEFAULT_DEVICE);
    ~BackLight();

    BackLight(const BackLight&) = delete;
    BackLight& operator=(const BackLight&) = delete;

    // Writes the level as decimal text; failures are logged and otherwise ignored.
    void setLevel(int level);

private:
    QFile* mDevice;
};

#endif // BACKLIGHT_H
