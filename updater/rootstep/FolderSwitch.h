#ifndef FOLDERSWITCH_H
#define FOLDERSWITCH_H

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// Replaces a program folder (for example /opt/tev) whole or not at all.
//
// The new tree is prepared in full beside the folder, on the same file
// system: a copy of the folder in use ("prepare"), into which the caller
// moves the new files. Every file and folder of it is flushed ("flush"), and
// one atomic step then switches ("commit"): renameat2(RENAME_EXCHANGE) of the
// two folders, so that the folder's path never leads to a partial tree. The
// tree it replaced is kept as the one previous version, which "rollback"
// exchanges back in.
//
// The names beside a folder "tev" in its parent folder:
//   .tev.new       the tree being prepared (never switched unless complete)
//   .tev.unpack    the packages' own unpack folders
//   .tev.previous  the previous version
//   .tev.old       the replaced tree, only between a fallback switch's renames
//   .tev.discard   a tree being deleted
//   .tev.switch    what the last switch did (versions, time, and the tree it
//                  put in place, by its inode)
// A run that was killed leaves some of them: "recover" completes the switch
// or undoes it from them, and removes what no longer counts, so that the
// folder is always either the tree before or the tree after.
//
// Where the file system refuses RENAME_EXCHANGE, the switch is two renames
// (the folder to .old, the new tree to the folder), logged as such; a kill
// between them leaves no folder until "recover" puts the right tree back.
class FolderSwitch
{
public:
    explicit FolderSwitch(const QString& folder);

    QString folder() const { return mFolder; }
    QString stagingPath() const { return sibling(QStringLiteral("new")); }
    QString unpackPath() const { return sibling(QStringLiteral("unpack")); }
    QString previousPath() const { return sibling(QStringLiteral("previous")); }
    QString oldPath() const { return sibling(QStringLiteral("old")); }
    QString discardPath() const { return sibling(QStringLiteral("discard")); }
    QString recordPath() const { return sibling(QStringLiteral("switch")); }

    // Each returns an empty string on success, else why not (for the log and
    // the page); what it did is logged.

    // Completes or undoes what an interrupted run left beside the folder and
    // removes the leftovers; the previous version stays.
    QString recover();
    // A fresh copy of the folder at stagingPath() (files, folders and links,
    // with their modes and times) and an empty unpackPath().
    QString prepare();
    // Makes every file, folder and link of the new tree owned by the user
    // and group this program runs as (root for the system's update step),
    // with no write bits for group and others and no set-id or sticky bits.
    QString seal();
    // fsync of every file and folder of the new tree, of the tree itself and
    // of the parent folder.
    QString flush();
    // The atomic switch to the prepared tree; the replaced one becomes the
    // previous version. from and to name the versions for the record.
    QString commit(const QString& from, const QString& to);
    // Removes the new tree and the unpack folders (the folder stays as it is).
    void discard();
    // The previous version back in place of the folder; the version it
    // replaces is removed. *report gets what was rolled back, as "from -> to".
    // Fails when there is no previous version.
    QString rollback(QString* report = nullptr);

    // false: switch by two renames as where the file system refuses the
    // exchange (for tests of that way on file systems that have it).
    void setExchange(bool tryExchange) { mTryExchange = tryExchange; }
    // Whether the last switch or rollback was one exchange (false: two renames).
    bool exchanged() const { return mExchanged; }

    // A watcher of the steps, for tests: ("sync", path) for every flushed
    // file and folder, ("step", name) at each step of prepare and commit.
    using Observer = std::function<void(const QString& kind, const QString& what)>;
    void setObserver(Observer observer) { mObserver = std::move(observer); }

    // Tells the observer of a step of the caller's between prepare and flush.
    void note(const QString& step) const { tell(QStringLiteral("step"), step); }

    // The step names the observer is told, in order.
    static QStringList steps();

    // The record's key=value lines.
    static QMap<QString, QString> readRecord(const QString& path);

private:
    QString sibling(const QString& kind) const;
    void tell(const QString& kind, const QString& what) const;
    QString writeRecord(const QMap<QString, QString>& values) const;
    QString removeTree(const QString& path) const;
    QString exchangeOrRename(const QString& in, const QString& out, const QString& aside);
    QString syncParent() const;

    QString mFolder;
    QString mParent;
    QString mName;
    bool mExchanged = true;
    bool mTryExchange = true;
    Observer mObserver;
};

#endif // FOLDERSWITCH_H
