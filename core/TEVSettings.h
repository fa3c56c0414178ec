#ifndef TEVSETTINGS_H
#define TEVSETTINGS_H

#include <QHash>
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

    // A value read from an INI file converted to the type of the default.
    // A value that does not convert (a text that is not a number, a truth
    // value other than true/false/1/0), and an empty value where the default
    // is not a text, give the default; *valid is then false for the former.
    static QVariant toTypeOf(const QVariant& value, const QVariant& defaultValue, bool* valid = nullptr);

    // Every secret setting ("group/key"): masked in the debug log and kept out
    // of the settings text the cloud service gets. The proxy password, and
    // the update service's token that the updater may read from tev.ini. A
    // new secret setting is added here and nowhere else.
    static const QStringList& secretKeys();

    // The largest settings file taken (1 MiB): a settings file is a page of text.
    static constexpr qint64 maxFileSize = 1024 * 1024;
    // Why the settings file of that name cannot be used, in a line: it is not
    // a regular file (a folder, a pipe, a device), is larger than
    // maxFileSize, cannot be read, or holds NUL bytes (no text). Empty when
    // it can be used or is absent (it is then made empty); *empty tells an
    // empty file. Never waits (a pipe is not read) and reads at most
    // maxFileSize bytes.
    static QString refusal(const QString& fileName, bool* empty = nullptr);

signals:
    void onRead(QString key = QString());
    void onWrite(QString key = QString());

public slots:
    // The stored value converted to the type of the default (an INI file keeps
    // every value as text); the default when the key is missing. A value that
    // does not fit the default gives the default and a journal line naming
    // the key and the default (once per key and value).
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant());
    void setValue(const QString& key, const QVariant& value);
    // Several related keys in one write of the file: the file on disk holds
    // either all of the old values or all of the new ones, never a mix, even
    // when the program is killed during the write. Each item is a list of a
    // key and its value; onWrite is announced for every key, in the order
    // given, once all of them are stored.
    void setValues(const QVariantList& keysAndValues);
    void syncSettings();
    // syncSettings(), then the file and its folder flushed to the disk, so
    // that what the file holds now outlives a power cut. False when a change
    // could not be written to the file (whenever that was tried), or the
    // file or its folder could not be flushed.
    bool syncToDisk();

protected:
    bool event(QEvent* event) override;

private:
    friend class TestSettings;

    void restrictPermissions();

    QRecursiveMutex mMutex;
    QHash<QString, QString> mReportedInvalid; // key -> value already journaled
};

#endif // TEVSETTINGS_H
