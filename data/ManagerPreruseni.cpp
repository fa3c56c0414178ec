#include "ManagerPreruseni.h"
#include "CiselnikyDBManager.h"
#include "Clovek.h"
#include "DataDBManager.h"
#include "FingerData.h"
#include "Globals.h"
#include "LogUnit.h"
#include "MessageHandler.h"
#include "OwnFolder.h"
#include "TEVSettings.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <exception>

TEV_LOG_UNIT(lcRecorder, "tev.recorder")

ManagerPreruseni::ManagerPreruseni(Camera camera, Clovek* person, DataDBManager* data, TEVSettings* settings,
                                   CiselnikyDBManager* codeLists, QObject* parent)
    : QObject(parent)
    , mCamera(std::move(camera))
    , mClovek(person)
    , mData(data)
    , mSettings(settings)
    , mCodeLists(codeLists)
{
    if (mSettings) {
        mLocalTime = mSettings->value(QStringLiteral("serverNQD/localTime"), true).toBool();
        mTakePhoto = mSettings->value(QStringLiteral("global/takePhoto"), true).toBool();
    }
    preparePictureDirectory();
}

ManagerPreruseni::~ManagerPreruseni() = default;

bool ManagerPreruseni::preparePictureDirectory()
{
    qCDebug(lcRecorderSteps) << "ManagerPreruseni::preparePictureDirectory():" + PIC_EVENT_DIR;
    try {
        if (!makeOwnFolder(PIC_EVENT_DIR))
            return false;
        // A photo whose write a kill cut off: never renamed into place, never sent.
        QDir folder(PIC_EVENT_DIR);
        const QStringList parts = folder.entryList({QStringLiteral("*.part.jpg")}, QDir::Files | QDir::System);
        for (const QString& part : parts) {
            if (folder.remove(part))
                qCWarning(lcRecorder).noquote() << "ManagerPreruseni: removed the unfinished photo" << folder.filePath(part);
        }
        return true;
    } catch (...) {
        qCCritical(lcRecorder) << "ManagerPreruseni::preparePictureDirectory() - FAILURE!";
        return false;
    }
}

namespace {
// Flushes a freshly written event photo and its folder to the disk on a
// worker thread.
//
// The event's durability is its row: one synced commit in the data database,
// made before the photo exists (the photo is named after the new row's id).
// The photo is evidence attached to that row by name; the uploader and the
// backup pass send or copy it when it can be read and go on without it when
// not. Syncing it inside the recording would put a second flush between the
// Entry tap and the confirmation of every event and would not make the event
// any safer, so it is flushed here, off the road, right after it is written:
// a power cut in the few milliseconds before the flush ends can cost that
// photo, never the event. Without the flush the file system would keep the
// photo's data in memory for up to half a minute.
void syncPhotoInBackground(const QString& path)
{
#ifdef Q_OS_UNIX
    QThreadPool::globalInstance()->start([path] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;  // deleted again meanwhile
        if (::fsync(fd) != 0)
            qCWarning(lcRecorder) << "Event photo" << path << "not flushed to disk";
        ::close(fd);
        // The rename that put it in place.
        const int dir = ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    });
#else
    Q_UNUSED(path)
#endif
}

// The photo is written under a name of its own and renamed into place when
// whole: a process killed while writing leaves no part of a photo under the
// event's name. Owner-only, like the rest of the folder's personal data.
bool savePhoto(const ManagerPreruseni::Camera& camera, const QString& path, QString* storageCause)
{
    const QString part = path.chopped(4) + QStringLiteral(".part.jpg");
    QFile::remove(part);
    if (!restrictToOwner(part)) {
        *storageCause = QStringLiteral("%1: cannot be created").arg(part);
        return false;
    }
    if (!camera.savePicture(part)) {
        // A camera that runs and had a picture to give: then the file failed
        // (no picture yet is no fault of the storage).
        if (camera.hadPicture && camera.hadPicture())
            *storageCause = QStringLiteral("%1: cannot be written").arg(part);
        QFile::remove(part);
        return false;
    }
    // The image writer does not see a write that fails when its buffer is
    // handed to the file at the end (a full disk): the file must end as a
    // JPEG file ends.
    {
        QFile written(part);
        const bool whole = written.open(QIODevice::ReadOnly) && written.size() > 4 && written.seek(written.size() - 2)
                && written.read(2) == QByteArray("\xFF\xD9", 2);
        if (!whole) {
            *storageCause = QStringLiteral("%1: written incompletely (%2 bytes)").arg(part).arg(written.size());
            QFile::remove(part);
            return false;
        }
    }
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        *storageCause = QStringLiteral("%1: cannot be renamed to %2").arg(part, path);
        QFile::remove(part);
        return false;
    }
    return true;
}
} // namespace

bool ManagerPreruseni::zapisPrerusenie(uint aPid, QString aNazov, QString aSkratka, uint aStav,
                                       QString rfidCode, uint aUid, uint aDochId)
{
    try {
        // The person afresh from the database: the screen shows new names and balances.
        if (mClovek && mData)
            mClovek->setData(mData->nacitajCloveka(mClovek->get_uid(), false));
    } catch (...) {
        qCCritical(lcRecorder) << "ManagerPreruseni::zapisPrerusenie() - FAILURE!";
        mZapisaneId = 0;
        return false;
    }
    // The upload names the current person as reloaded, whatever was given.
    return store(aPid, aNazov, aSkratka, aStav, rfidCode, aUid, aDochId, mClovek ? mClovek->get_dochid() : aDochId);
}

bool ManagerPreruseni::record(const ClovekData& person, uint pid, const QString& name, const QString& abbrev,
                              uint direction)
{
    return store(pid, name, abbrev, direction, person.karta, person.uid, person.dochid, person.dochid);
}

ClovekData ManagerPreruseni::storedPerson(uint uid)
{
    return mData && uid != 0 ? mData->nacitajCloveka(uid, false) : ClovekData();
}

bool ManagerPreruseni::store(uint aPid, const QString& aNazov, const QString& aSkratka, uint aStav,
                             const QString& rfidCode, uint aUid, uint aDochId, uint uploadDochId)
{
    try {
        qCDebug(lcRecorderSteps) << "ManagerPreruseni::zapisPrerusenie(" << aPid << aNazov << aSkratka << aStav
                                 << maskedCardCode(rfidCode) << aUid << aDochId << ")";

        mFailure.clear();
        if (mRefusing) {
            qCWarning(lcRecorder) << "ManagerPreruseni::zapisPrerusenie() - refused: the terminal is out of order";
            mZapisaneId = 0;
            mFailure = mRefusal;
            return false;
        }

        const uint time = mLocalTime ? uint(QDateTime::currentSecsSinceEpoch()) : 0u;

        const uint id = mData ? mData->zapisPrerusenie(aPid, aStav, rfidCode, aUid, aDochId, time) : 0u;
        if (id == 0) {
            qCCritical(lcRecorder) << "Prerusenie sa nepodarilo zapisat do DB!";
            mZapisaneId = 0;
            // A failure of the store itself put the terminal out of order meanwhile.
            mFailure = mRefusal;
            return false;
        }
        mZapisaneId = id;

        QString path;
        if (mTakePhoto) {
            path = eventPhotoPath(id);
            QString storageCause;
            if (mCamera.savePicture && savePhoto(mCamera, path, &storageCause)) {
                syncPhotoInBackground(path);
                qCDebug(lcRecorderDetail) << "fotka ulozena do suboru: " << path;
            } else {
                qCCritical(lcRecorder) << "Subor " + path + " sa nepodarilo ulozit!";
                path.clear();
                // The event is stored and goes up without its photo.
                if (!storageCause.isEmpty())
                    emit storageFailed(storageCause);
            }
        }

        emit eventRecorded(aPid, aStav, uploadDochId, path, id, time);
        return true;
    } catch (...) {
        qCCritical(lcRecorder) << "ManagerPreruseni::zapisPrerusenie() - FAILURE!";
        mZapisaneId = 0;
        return false;
    }
}

bool ManagerPreruseni::zapisPrerusenie(uint aPid, QString aNazov, QString aSkratka, uint aStav,
                                       QString rfidCode, uint aUid)
{
    return zapisPrerusenie(aPid, aNazov, aSkratka, aStav, rfidCode, aUid, 0);
}

bool ManagerPreruseni::zapisPrerusenie(uint aPid, QString aNazov, QString aSkratka, uint aStav,
                                       QString rfidCode)
{
    return zapisPrerusenie(aPid, aNazov, aSkratka, aStav, rfidCode, 0, 0);
}

int ManagerPreruseni::overKartu(QString aKarta)
{
    qCDebug(lcRecorderDetail) << "ManagerPreruseni::overKartu(" << maskedCardCode(aKarta) << ")";
    const ClovekData person = mData ? mData->nacitajCloveka(aKarta) : ClovekData();
    if (mClovek)
        mClovek->setData(person);
    return int(person.uid);
}

int ManagerPreruseni::overPIN(uint pin)
{
    qCDebug(lcRecorderDetail) << "ManagerPreruseni::overPIN(" << pin << ")";
    const ClovekData person = mData ? mData->nacitajCloveka(pin, true) : ClovekData();
    if (mClovek)
        mClovek->setData(person);
    return int(person.uid);
}

int ManagerPreruseni::checkFingerUser(uint fpID)
{
    qCDebug(lcRecorderDetail) << "ManagerPreruseni::checkFingerUser(" << fpID << ")";
    ClovekData person;
    if (mData) {
        const FingerData finger = mData->loadFinger(fpID);
        if (finger.uid != 0)
            person = mData->nacitajCloveka(finger.uid, false);
    }
    if (mClovek)
        mClovek->setData(person);
    return int(person.uid);
}

void ManagerPreruseni::poslednePrerusenie(uint aUid)
{
    qCDebug(lcRecorderDetail) << "ManagerPreruseni::poslednePrerusenie(" << aUid << ")";
    mLast = mData ? mData->nacitajPoslednePrerusenie(aUid) : PrerusenieData();
}

void ManagerPreruseni::vymazPoslednePrerusenie()
{
    qCDebug(lcRecorderDetail) << "ManagerPreruseni::vymazPoslednePrerusenie()";
    if (mLast.syn != 0)
        emit syncedEventDeleted(mLast.pid, mLast.dochid, mLast.smer == 1);
    if (!mData || !mData->vymazPrerusenie(mLast.id))
        return;
    const QString photo = eventPhotoPath(mLast.id);
    if (!QFile::remove(photo))
        qCWarning(lcRecorder) << "Picture" << photo << "NOT removed!";
    if (mZapisaneId == mLast.id)
        mZapisaneId = 0;
    mLast = PrerusenieData();
}

bool ManagerPreruseni::checkLastPrerus()
{
    qCDebug(lcRecorderDetail) << "ManagerPreruseni::checkLastPrerus()";
    const uint timeout = mSettings ? mSettings->value(QStringLiteral("timeout/zmazaniePrerusenia"), 60u).toUInt()
                                   : 60u;
    const uint now = uint(QDateTime::currentSecsSinceEpoch());
    return mLast.time >= uint(now - timeout);
}

QString ManagerPreruseni::getLastPrerusCas()
{
    qCDebug(lcRecorderDetail) << "ManagerPreruseni::getLastPrerusCas()";
    if (mLast.time == 0)
        return QString();
    const QDateTime when = QDateTime::fromSecsSinceEpoch(mLast.time);
    const uint now = uint(QDateTime::currentSecsSinceEpoch());
    if (now < uint(mLast.time + 86400u))
        return when.toString(QStringLiteral("h:mm:ss"));
    return when.toString(QStringLiteral("h:mm:ss\nd.M.yy"));
}

QString ManagerPreruseni::getLastPrerusText()
{
    qCDebug(lcRecorderDetail) << "ManagerPreruseni::getLastPrerusText()";
    if (mLast.time == 0)
        return QString();
    const QString name = mCodeLists ? mCodeLists->getPrerusNazov(mLast.pid) : QStringLiteral("?");
    return name + QStringLiteral(" - ") + (mLast.smer == 1 ? tr("entry") : tr("leave"));
}

uint ManagerPreruseni::getZapisaneId()
{
    return mZapisaneId;
}

uint ManagerPreruseni::getLastPrerusId()
{
    return mLast.id;
}
