#include "AttendanceTransaction.h"
#include "CiselnikyDBManager.h"
#include "Clovek.h"
#include "LogUnit.h"
#include "LudiaModel.h"
#include "ManagerLudi.h"
#include "ManagerPreruseni.h"
#include "PrerusenieModel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTime>
#include <QTimer>

TEV_LOG_UNIT(lcPunch, "tev.punch")

namespace {
// The screen's texts keep the attendance screen's translation context.
QString tx(const char* text)
{
    return QCoreApplication::translate("vmain", text);
}

const char* const kNoAccessCard = QT_TRANSLATE_NOOP("vmain", "No access: this card may not record attendance here.");
const char* const kNoAccess = QT_TRANSLATE_NOOP("vmain", "No access: you may not record attendance here.");
const char* const kQrRefused = QT_TRANSLATE_NOOP("vmain", "QR code not recognised");
const char* const kFaceRefused = QT_TRANSLATE_NOOP("vmain", "Face not recognised");
const char* const kDeleted = QT_TRANSLATE_NOOP("vmain", "The event was deleted.");
} // namespace

AttendanceTransaction::AttendanceTransaction(const Parts& parts, const Rules& rules, QObject* parent)
    : QObject(parent)
    , mParts(parts)
    , mRules(rules)
    , mCountdown(new QTimer(this))
{
    if (mRules.resetSeconds <= 0)
        mRules.resetSeconds = 8;
    mCountdown->setSingleShot(true);
    mCountdown->setInterval(mRules.resetSeconds * 1000);
    connect(mCountdown, &QTimer::timeout, this, [this]() {
        emit countingDownChanged();
        reset();
    });
    const QString waiting = mRules.detectFace ? QStringLiteral("disabled") : QString();
    mEntryState = waiting;
    mLeaveState = waiting;
}

AttendanceTransaction::~AttendanceTransaction() = default;

QString AttendanceTransaction::panel() const
{
    switch (mState) {
    case Identified:
        return QStringLiteral("inters");
    case KindChosen:
        return QStringLiteral("type");
    case Recorded:
        return QStringLiteral("check");
    default:
        return QString();
    }
}

QVariantMap AttendanceTransaction::person() const
{
    return {{QStringLiteral("uid"), mPerson.uid},          {QStringLiteral("dochid"), mPerson.dochid},
            {QStringLiteral("titul"), mPerson.titul},      {QStringLiteral("meno"), mPerson.meno},
            {QStringLiteral("priezvisko"), mPerson.priez}, {QStringLiteral("karta"), mPerson.karta},
            {QStringLiteral("celeMeno"), mPersonName}};
}

QString AttendanceTransaction::title() const
{
    if (atIdle())
        return QString();
    if (mState == Identified || mDeleted)
        return mPersonName;
    return mPersonName + QStringLiteral(" - ") + mKind.nazov;
}

QObject* AttendanceTransaction::kinds() const
{
    return mParts.kinds;
}

QVariantMap AttendanceTransaction::directions() const
{
    return {{QStringLiteral("entry"), mEntryState}, {QStringLiteral("leave"), mLeaveState}};
}

void AttendanceTransaction::setMessage(const QString& text)
{
    if (mMessage == text && mAdvice.isEmpty())
        return;
    mMessage = text;
    mAdvice.clear();
    emit messageChanged();
}

QString AttendanceTransaction::confirmation() const
{
    const QString kind = mKind.nazov.isEmpty() ? QStringLiteral("?") : mKind.nazov;
    const QString dir = mDirection == 1 ? tx(QT_TRANSLATE_NOOP("vmain", "Entry"))
            : mDirection == 2          ? tx(QT_TRANSLATE_NOOP("vmain", "Leave"))
                                       : QStringLiteral("?");
    // A deleted event is no longer shown as recorded: the large type says it is gone.
    if (mDeleted)
        return mPersonName + QLatin1Char('\n') + tx(kDeleted).toUpper();
    QString text = mPersonName + QLatin1Char('\n') + kind.toUpper() + QStringLiteral(" - ") + dir.toUpper()
            + QLatin1Char('\n') + mTime;
    if (!mRecordOk)
        text += QLatin1Char('\n') + tx(QT_TRANSLATE_NOOP("vmain", "NOT RECORDED!"));
    return text;
}

bool AttendanceTransaction::countingDown() const
{
    return mCountdown->isActive();
}

// ---- identification ----------------------------------------------------------

// The card is looked up in the people list, and its person read from data.db
// once (storedPerson): that record is the person the punch holds. data.db
// is asked about the card itself only when the list does not hold it, to
// tell a card of nobody from one whose person the list does not show (yet).
void AttendanceTransaction::identifyByCard(const QString& code)
{
    if (mCountdown->isActive()) {
        mCountdown->stop();
        emit countingDownChanged();
    }
    emit previewStopped();
    const int row = mParts.people->indexByCard(code);
    ClovekData stored;
    if (row >= 0) {
        stored = mParts.recorder->storedPerson(uint(mParts.people->getUid(row)));
        // The card's person is the current person, as a card read makes them.
        if (mParts.current)
            mParts.current->setData(stored);
    }
    const bool known = row >= 0 ? stored.uid != 0 : mParts.recorder->overKartu(code) != 0;
    if (!known) {
        showMessage(tx(QT_TRANSLATE_NOOP("vmain", "Unknown card")), QStringLiteral("nrk"));
        if (atIdle())
            setState(Refused);
        restartCountdown();
        return;
    }
    if (!atIdle()) {
        // A punch is open: it goes on, and the countdown still ends it.
        restartCountdown();
        return;
    }
    if (row < 0 && mParts.peopleStore && mParts.peopleStore->firstListPending()) {
        mCardWaiting = code;  // taken once the first list is in
        return;
    }
    admit(row, tx(kNoAccessCard), QStringLiteral("nacc"), false, stored);
    restartCountdown();
}

void AttendanceTransaction::takeWaitingCard()
{
    const QString code = mCardWaiting;
    mCardWaiting.clear();
    if (!code.isEmpty())
        identifyByCard(code);
}

void AttendanceTransaction::identifyByRow(uint uid, uint dochid, int row)
{
    if (!atIdle() || row < 0)
        return;
    const int index = fullIndexOf(uid, dochid, row);
    restartCountdown();
    admit(index, tx(kNoAccess), QStringLiteral("nacc"));
}

// Position of the person uid in the whole people list: the row shown is
// tried first, then the attendance number, then every row.
int AttendanceTransaction::fullIndexOf(uint uid, uint dochid, int row) const
{
    const LudiaModel* people = mParts.people;
    if (people->groupFilter() < 0 && people->getUid(row) == int(uid))
        return row;
    const int index = people->indexByDochId(dochid);
    if (index >= 0 && people->getUid(index) == int(uid))
        return index;
    for (int i = 0; i < people->peopleCount(); ++i) {
        if (people->getUid(i) == int(uid))
            return i;
    }
    return -1;
}

void AttendanceTransaction::identifyByPin(const QString& digits)
{
    bool ok = false;
    qint64 pin = digits.isEmpty() ? 0 : digits.toLongLong(&ok, 10);
    if (!digits.isEmpty() && !ok)
        pin = -1;  // more digits than any attendance number has
    pinRoad(pin, digits.length());
}

void AttendanceTransaction::identifyByNumber(qint64 number)
{
    pinRoad(number, QString::number(number).length());
}

void AttendanceTransaction::pinRoad(qint64 pin, int length)
{
    // Attendance number 0 is nobody's PIN.
    const int row = (pin > 0 && pin <= 4294967295LL) ? mParts.people->indexByDochId(uint(pin)) : -1;
    if (row >= 0 && mParts.people->getDochId(row) == pin) {
        admit(row, tx(kNoAccess), QStringLiteral("nacc"));
    } else {
        qCDebug(lcPunch) << "Attendance: PIN not accepted, length" << length;
        showMessage(tx(QT_TRANSLATE_NOOP("vmain", "Wrong PIN")), QStringLiteral("npin"));
        if (atIdle())
            setState(Refused);
    }
    restartCountdown();
}

void AttendanceTransaction::faceRecognized(int faceId)
{
    if (atIdle())
        identifyByModelNumber(faceId, false, QString(), QString());
    else if (mState == KindChosen && uint(faceId) == mPerson.dochid)
        faceCheckPassed();
}

void AttendanceTransaction::faceDetected(int faces)
{
    if (mState == KindChosen && faces > 0)
        faceCheckPassed();
}

void AttendanceTransaction::qrCodeRead(int personalId, const QString& firstName, const QString& lastName)
{
    if (atIdle())
        identifyByModelNumber(personalId, true, firstName, lastName);
}

// A face nobody's, seen a while, and a QR code that identifies nobody: said
// at idle only, never over a person already chosen.
void AttendanceTransaction::faceNotRecognized()
{
    if (atIdle() && refuse(tx(kFaceRefused), QStringLiteral("nface"), true)) {
        setState(Refused);
        restartCountdown();
    }
}

void AttendanceTransaction::qrCodeRefused()
{
    if (atIdle() && refuse(tx(kQrRefused), QStringLiteral("nqr"), true)) {
        setState(Refused);
        restartCountdown();
    }
}

// checkNames: a QR code, which carries the names; otherwise a face.
void AttendanceTransaction::identifyByModelNumber(qint64 number, bool checkNames, const QString& firstName,
                                                  const QString& lastName)
{
    const QString refusal = checkNames ? tx(kQrRefused) : tx(kFaceRefused);
    const QString key = checkNames ? QStringLiteral("nqr") : QStringLiteral("nface");
    const LudiaModel* people = mParts.people;
    const int row = (number > 0 && number <= 4294967295LL) ? people->indexByDochId(uint(number)) : -1;
    bool ok = row >= 0 && people->getDochId(row) == number;
    if (ok && checkNames)
        ok = people->getMeno(row) == firstName && people->getPriez(row) == lastName;
    // The same refusal still on screen: the camera saw the same again.
    if ((!ok || !people->mayRecord(row)) && mMessage == refusal)
        return;
    emit previewStopped();
    if (ok) {
        admit(row, refusal, key, true);
    } else {
        if (row >= 0)
            qCDebug(lcPunch) << "Attendance: identification rejected: internal" << people->getDochId(row)
                             << people->getMeno(row) << people->getPriez(row) << "given" << number << firstName << lastName;
        else
            qCDebug(lcPunch) << "Attendance: identification rejected: nobody with number" << number;
        refuse(refusal, key, true);
        if (atIdle())
            setState(Refused);
    }
    restartCountdown();
}

void AttendanceTransaction::faceCheckPassed()
{
    emit previewStopped();
    emit sound(QStringLiteral("keyclick"));
    setDirectionStates(QString(), QString());
    restartCountdown();
}

// Every way of identifying a person ends here: the person of the list's row
// is taken when the access rule lets them record, otherwise the refusal is
// shown and the screen stays at idle. The person taken is read from data.db
// here, once, unless the caller read them already (stored): the punch holds
// that record to the end, the recording included.
bool AttendanceTransaction::admit(int row, const QString& refusal, const QString& key, bool camera,
                                  ClovekData stored)
{
    if (!mParts.people->mayRecord(row)) {
        if (row >= 0)
            qCDebug(lcPunch) << "Attendance: no access for attendance number" << mParts.people->getDochId(row);
        else
            qCDebug(lcPunch) << "Attendance: identified person not in the list";
        refuse(refusal, key, camera);
        if (atIdle())
            setState(Refused);
        return false;
    }
    const ClovekData listed = mParts.people->get(row);
    const bool read = stored.uid != 0;
    if (!read)
        stored = mParts.recorder->storedPerson(listed.uid);
    // Gone from data.db meanwhile: the list's record (without balances) is all there is.
    mPerson = stored.uid == listed.uid ? stored : listed;
    if (!read && mParts.current)
        mParts.current->setData(mPerson);
    qCDebug(lcPunchDetail) << "Attendance: holding" << mPerson.withMaskedCard().toString();
    mPersonName = mParts.people->getJoinedName(row);
    mDeleted = false;
    emit personChanged();
    emit sound(QStringLiteral("keyclick"));
    setState(Identified);
    return true;
}

bool AttendanceTransaction::refuse(const QString& text, const QString& key, bool camera)
{
    if (camera && mMessage == text)
        return false;
    showMessage(text, key);
    return true;
}

void AttendanceTransaction::showMessage(const QString& text, const QString& key)
{
    setMessage(text);
    emit sound(key);
}

// ---- kinds, direction, recording ------------------------------------------

void AttendanceTransaction::chooseKind(int index)
{
    if (mKindIndex == index || !mParts.kinds)
        return;
    mKindIndex = index;
    mKind.pid = mParts.kinds->getPid(index);
    mKind.nazov = mParts.kinds->getNazov(index);
    mKind.skratka = mParts.kinds->getSkratka(index);
    emit kindChanged();
    emit confirmationChanged();
    restartCountdown();
    setState(KindChosen);
}

void AttendanceTransaction::chooseDirection(int direction)
{
    setDirection(direction);
    record();
    restartCountdown();
}

void AttendanceTransaction::setDirection(int direction)
{
    mDirection = direction;
    setDirectionStates(direction == 1 ? QStringLiteral("active") : QString(),
                       direction == 2 ? QStringLiteral("active") : QString());
    emit confirmationChanged();
}

void AttendanceTransaction::setDirectionStates(const QString& entry, const QString& leave)
{
    mEntryState = entry;
    mLeaveState = leave;
    emit directionsChanged();
}

void AttendanceTransaction::record()
{
    if (mPerson.uid == 0)
        return;
    mCountdown->stop();
    emit countingDownChanged();
    mTime = QTime::currentTime().toString(QStringLiteral("hh:mm"));
    setState(Recorded);
    // The person held is the current person and is the one recorded, whoever
    // changed the current person meanwhile.
    if (mParts.current)
        mParts.current->setData(mPerson);
    // The recorder first: the kind's sound confirms only an event that was stored.
    mRecordOk = mParts.recorder->record(mPerson, uint(mKind.pid), mKind.nazov, mKind.skratka, uint(mDirection));
    mNote.clear();
    if (mRecordOk) {
        mRecordedId = mParts.recorder->getZapisaneId();
        if (mRules.networking && !mServerReachable)
            mNote = tx(QT_TRANSLATE_NOOP("vmain", "Saved on the terminal; it will be sent when the server is reachable."));
        emit sound(QStringLiteral("p_") + mKind.skratka + QStringLiteral("-0-")
                   + (mDirection == 1 ? QStringLiteral("1") : QStringLiteral("0")));
    } else {
        mRecordedId = 0;
        qCDebug(lcPunch) << "Attendance: event NOT recorded";
        // A refusal says why: the cause the terminal is out of order for.
        mNote = mParts.recorder->failure();
        if (mNote.isEmpty())
            mNote = tx(QT_TRANSLATE_NOOP("vmain", "The terminal could not store the event."));
        emit sound(QStringLiteral("dlge"));
    }
    mBalance = Clovek::balanceText(mPerson.saldo1);
    emit confirmationChanged();
    emit recorded();
}

// Delete on the confirmation: only the event this confirmation stored, and only once.
void AttendanceTransaction::deleteRecorded()
{
    mParts.recorder->poslednePrerusenie(mPerson.uid);
    if (mRecordedId != 0 && mParts.recorder->getLastPrerusId() == mRecordedId) {
        mParts.recorder->vymazPoslednePrerusenie();
        emit sound(QStringLiteral("vymaz"));
        // The confirmation's text and the title say so; the title names the
        // person only: the event it named is gone.
        mNote.clear();
        mDeleted = true;
        emit titleChanged();
    } else {
        qCDebug(lcPunch) << "Attendance: the recorded event is not the last one; nothing deleted";
        emit sound(QStringLiteral("dlge"));
    }
    mRecordedId = 0;
    emit confirmationChanged();
}

// ---- states and countdown --------------------------------------------------------

void AttendanceTransaction::setState(State state)
{
    const bool changed = mState != state;
    mState = state;
    if (state != Idle && state != Refused)
        setMessage(QString());
    if (state == Identified && (mRefreshing || !mParts.kinds || mParts.kinds->rowCount() == 0)) {
        showMessage(mRules.networking
                            ? tx(QT_TRANSLATE_NOOP("vmain", "No event kinds yet: the terminal has not reached its server."))
                            : tx(QT_TRANSLATE_NOOP("vmain", "No event kinds on this terminal, and it talks to no server (networking is off).")),
                    QStringLiteral("dlge"));
        // The panel of kinds is empty: it says what to do instead.
        mAdvice = mRules.networking
                ? tx(QT_TRANSLATE_NOOP("vmain", "Try again in a minute. If there are still none, ask the administrator."))
                : tx(QT_TRANSLATE_NOOP("vmain", "Ask the administrator to set up the event kinds."));
        emit messageChanged();
    }
    if (state == KindChosen && mCamera) {
        const QString waiting = mRules.detectFace ? QStringLiteral("disabled") : QString();
        setDirectionStates(waiting, waiting);
    }
    if (changed) {
        emit stateChanged();
        emit titleChanged();
    }
}

void AttendanceTransaction::restartCountdown()
{
    if (mCountdown->isActive()) {
        mCountdown->stop();
        emit countingDownChanged();
    }
    mCountdown->start();
    emit countingDownChanged();
}

void AttendanceTransaction::confirm()
{
    emit sound(QStringLiteral("click"));
    reset();
}

void AttendanceTransaction::reset()
{
    if (mCountdown->isActive()) {
        mCountdown->stop();
        emit countingDownChanged();
    }
    mKindIndex = -1;
    mRecordOk = true;
    mRecordedId = 0;
    mNote.clear();
    mDeleted = false;
    setMessage(QString());
    setDirection(0);
    emit kindChanged();
    setState(Idle);
    mPerson = ClovekData();
    mPersonName.clear();
    emit personChanged();
    emit wentIdle();
}

void AttendanceTransaction::clockTick(const QString& hms)
{
    if (hms == QLatin1String("110000") && mDirection == 1)
        setDirection(2);
    else if (hms == QLatin1String("000000") && mDirection == 2)
        setDirection(1);
}

void AttendanceTransaction::kindsRefreshing(bool refreshing)
{
    mKindIndex = -1;
    mRefreshing = refreshing;
    emit kindChanged();
    if (refreshing) {
        // An open punch keeps its countdown, so the screen never sticks.
        if (mCountdown->isActive() || !atIdle())
            restartCountdown();
        return;
    }
    // Kinds at last: the person who waited for them can choose.
    if (mParts.kinds && mParts.kinds->rowCount() > 0 && mState == Identified)
        setMessage(QString());
    setDirection(0);
}

void AttendanceTransaction::kindStored(uint pid)
{
    // The kinds used most drift to the front of the grid.
    if (mRules.autosort && mParts.codeLists)
        mParts.codeLists->decPrerusOrder(pid);
}
