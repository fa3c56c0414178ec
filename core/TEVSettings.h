#ifndef TEVSETTINGS_H
#define TEVSETTINGS_H

#include <QMutex>
#include <QSettings>
#include <QVariant>

// The terminal's settings store on the INI file "tev.ini". Every read and
// write is announced (onRead / onWrite) and traced in the debug log. The store
// is shared by the GUI thread and worker threads, so every touch of it is
// serialised by one lock: reads, writes, the file write that setValue() does
// at once, and QSettings' own deferred write from the event loop.
class TEVSettings : public QSettings
{
    Q_OBJECT
public:
    TEVSettings(const QString& fileName, QSettings::Format format, QObject* parent = nullptr);
    ~TEVSettings() override;

    // A value read from an INI file converted to the type of the default
    // (the zero of that type when it does not convert).
    static QVariant toTypeOf(const QVariant& value, const QVariant& defaultValue);

signals:
    void onRead(QString key = QString());
    void onWrite(QString key = QString());

public slots:
    // The stored value converted to the type of the default (an INI file keeps
    // every value as text); the default when the key is missing.
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant());
    void setValue(const QString& key, const QVariant& value);
    void syncSettings();

protected:
    bool event(QEvent* event) override;

private:
    friend class TestSettings;

    void restrictPermissions();

    QRecursiveMutex mMutex;
};

#endif // TEVSETTINGS_H
