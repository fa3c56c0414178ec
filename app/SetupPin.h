#ifndef SETUPPIN_H
#define SETUPPIN_H

#include <QObject>

#include <functional>

// The setup screen's PIN: kept hashed (PBKDF2-SHA256) in the user's own
// settings of the application, readable by its owner only, with the count of
// wrong PINs and the end of the lock they earned beside it.
// The screens reach it as base.setupPin.
// Thread: the GUI thread. Owner: Base.
class SetupPin : public QObject
{
    Q_OBJECT
public:
    explicit SetupPin(QObject* parent = nullptr);

    // The clock the lockout reads (milliseconds since 1970); an empty
    // function restores the real clock.
    void setClock(std::function<qint64()> nowMs);

    // Whether a PIN has been set.
    Q_INVOKABLE bool isSet() const;
    // Checks a PIN; a wrong one counts towards the lock, a right one clears
    // the count. Refused while locked.
    Q_INVOKABLE bool verify(uint pin);
    // Stores a new PIN (0 removes it).
    Q_INVOKABLE void save(uint pin);
    // Milliseconds the PIN stays locked; 0 when it is not locked.
    Q_INVOKABLE int lockMs() const;
    Q_INVOKABLE int lockSeconds() const;

private:
    qint64 nowMs() const;

    std::function<qint64()> mClock;
};

#endif // SETUPPIN_H
