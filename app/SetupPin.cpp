#include "SetupPin.h"
#include "LogUnit.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>
#include <QString>

TEV_LOG_UNIT(lcPin, "tev.pin")

namespace {
// The setup PIN lives in the platform's per-user settings of the application
// as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
const QString SETUP_PIN_KEY = QStringLiteral("setup");
const QByteArray PIN_SCHEME = QByteArrayLiteral("pbkdf2-sha256");
const int PIN_ITERATIONS = 100000;
const int PIN_HASH_BYTES = 32;
// Wrong PINs in a row: the first three cost nothing, then every further one
// locks the PIN for 2 s, doubling up to 5 minutes. The count and the end of
// the lock are kept beside the PIN, so a restart does not reset them.
const QString SETUP_PIN_FAILURES_KEY = QStringLiteral("setupFailures");
const QString SETUP_PIN_LOCKED_UNTIL_KEY = QStringLiteral("setupLockedUntil");
const int PIN_FREE_FAILURES = 3;
const int PIN_FIRST_LOCK_MS = 2000;
const int PIN_MAX_LOCK_MS = 5 * 60 * 1000;

QByteArray pinHash(uint pin, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray::number(pin), salt,
                                              iterations, PIN_HASH_BYTES);
}

QByteArray hashedPin(uint pin)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return PIN_SCHEME + '$' + QByteArray::number(PIN_ITERATIONS) + '$' + salt.toHex() + '$'
            + pinHash(pin, salt, PIN_ITERATIONS).toHex();
}

// Equal contents in a time that does not depend on where they differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    uchar diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= uchar(a.at(i) ^ b.at(i));
    return diff == 0;
}

// The per-user settings of the application, kept readable by their owner only.
// A store opened for reading creates no file.
class PinStore
{
public:
    enum Access { Read, Write };
    explicit PinStore(Access access) : mWrite(access == Write)
    {
        if (!mWrite)
            return;
        // A first file is made owner-only before anything is written to it.
        const QString name = mStore.fileName();
        if (!QFile::exists(name)) {
            QDir().mkpath(QFileInfo(name).absolutePath());
            QFile file(name);
            if (file.open(QIODevice::WriteOnly))
                file.close();
        }
        protect();
    }
    ~PinStore()
    {
        if (!mWrite)
            return;
        mStore.sync();
        protect();
    }
    QSettings* operator->() { return &mStore; }

private:
    void protect()
    {
        if (QFile::exists(mStore.fileName()))
            QFile::setPermissions(mStore.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    }
    const bool mWrite;
    QSettings mStore;
};
} // namespace

SetupPin::SetupPin(QObject* parent)
    : QObject(parent)
{
}

void SetupPin::setClock(std::function<qint64()> nowMs)
{
    mClock = std::move(nowMs);
}

qint64 SetupPin::nowMs() const
{
    return mClock ? mClock() : QDateTime::currentMSecsSinceEpoch();
}

bool SetupPin::isSet() const
{
    PinStore store(PinStore::Read);
    const QString stored = store->value(SETUP_PIN_KEY).toString();
    return !stored.isEmpty() && stored != QLatin1String("0");
}

int SetupPin::lockMs() const
{
    PinStore store(PinStore::Read);
    const qint64 until = store->value(SETUP_PIN_LOCKED_UNTIL_KEY, 0).toLongLong();
    // A clock set back never makes the wait longer than the longest lock.
    return int(qBound(qint64(0), until - nowMs(), qint64(PIN_MAX_LOCK_MS)));
}

int SetupPin::lockSeconds() const
{
    return (lockMs() + 999) / 1000;
}

bool SetupPin::verify(uint pin)
{
    if (lockSeconds() > 0) {
        qCWarning(lcPin) << "SetupPin::verifySetupPin(): locked after too many wrong PINs, refused";
        return false;
    }
    PinStore store(PinStore::Write);
    const QByteArray stored = store->value(SETUP_PIN_KEY).toString().toLatin1();
    bool accepted = false;
    bool legacy = false;
    if (!stored.isEmpty() && stored != "0") {
        const QList<QByteArray> parts = stored.split('$');
        if (parts.size() == 4 && parts.at(0) == PIN_SCHEME) {
            bool ok = false;
            const int iterations = parts.at(1).toInt(&ok);
            accepted = ok && iterations > 0
                    && sameBytes(pinHash(pin, QByteArray::fromHex(parts.at(2)), iterations),
                                 QByteArray::fromHex(parts.at(3)));
        } else {
            // A plain number kept by an earlier installation.
            bool ok = false;
            const uint plain = stored.toUInt(&ok);
            accepted = ok && plain == pin;
            legacy = accepted;
        }
    }

    if (accepted) {
        store->remove(SETUP_PIN_FAILURES_KEY);
        store->remove(SETUP_PIN_LOCKED_UNTIL_KEY);
        if (legacy) {
            qCDebug(lcPin) << "SetupPin::verifySetupPin(): the PIN of an earlier installation is stored hashed now";
            store->setValue(SETUP_PIN_KEY, QString::fromLatin1(hashedPin(pin)));
        }
        return true;
    }

    const int failures = store->value(SETUP_PIN_FAILURES_KEY, 0).toInt() + 1;
    store->setValue(SETUP_PIN_FAILURES_KEY, failures);
    if (failures >= PIN_FREE_FAILURES + 1) {
        const int doublings = qMin(failures - PIN_FREE_FAILURES - 1, 16);
        const qint64 lockMs = qMin(qint64(PIN_FIRST_LOCK_MS) << doublings, qint64(PIN_MAX_LOCK_MS));
        store->setValue(SETUP_PIN_LOCKED_UNTIL_KEY, nowMs() + lockMs);
        qCWarning(lcPin) << "SetupPin::verifySetupPin(): wrong PIN," << failures << "in a row; locked for" << lockMs / 1000
                         << "s";
    } else {
        qCWarning(lcPin) << "SetupPin::verifySetupPin(): wrong PIN," << failures << "in a row";
    }
    return false;
}

void SetupPin::save(uint pin)
{
    PinStore store(PinStore::Write);
    if (pin == 0) {
        store->remove(SETUP_PIN_KEY);
        return;
    }
    store->setValue(SETUP_PIN_KEY, QString::fromLatin1(hashedPin(pin)));
}
