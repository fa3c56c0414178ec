#ifndef ROOTUPDATESETTINGS_H
#define ROOTUPDATESETTINGS_H

#include <QCoreApplication>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

// The update settings that only the system's administrator may change:
// /etc/tev/update.ini. They decide what gets installed (the update service,
// the download address, whether a package must carry a SHA-256, and how the
// switch of the program folder is asked for), so a program running as the
// terminal's user must not be able to change them.
//
// The file is honoured only when it is a regular file (not a link) owned by
// root (or by the trusted owner given, for a step that runs as that user),
// neither it nor its folder writable by group or others, and at most 64 KiB.
// It is read once, through the descriptor that was checked. A file that is
// there but fails a check is refused: the update must not go on then.
class RootUpdateSettings
{
    Q_DECLARE_TR_FUNCTIONS(RootUpdateSettings)
public:
    enum State { Absent, Trusted, Refused };
    enum Problem { NoProblem, NotAFile, WrongOwner, Writable, FolderUnsafe, TooLarge, Unreadable };

    // The file every installed updater reads.
    static QString defaultPath();
    // With the file: these keys come from it alone (its value or the
    // default, never a value of the files the terminal's user may write).
    static QStringList decisiveKeys();

    explicit RootUpdateSettings(const QString& path = defaultPath(), uint trustedOwner = 0);

    QString path() const { return mPath; }
    State state() const { return mState; }
    bool trusted() const { return mState == Trusted; }
    // Why the file was refused: for the log (English) and for the page.
    QString problem() const { return mProblem; }
    QString problemInWords() const;

    bool contains(const QString& key) const { return mValues.contains(key); }
    QVariant value(const QString& key, const QVariant& defaultValue = QVariant()) const
    {
        return mValues.value(key, defaultValue);
    }

private:
    void refuse(Problem problem, const QString& text);

    QString mPath;
    State mState = Absent;
    Problem mKind = NoProblem;
    QString mProblem;
    QMap<QString, QVariant> mValues;
};

#endif // ROOTUPDATESETTINGS_H
