// The steps of an update run (the wizard's step machine and what each step
// does); the wizard's start-up, page and end are in Window.cpp.
#include "Window.h"

#include "Downloader.h"
#include "FailureWords.h"
#include "InPlaceApply.h"
#include "RUXAPI.h"
#include "ServerSetup.h"
#include "StagedSwitch.h"
#include "SuitePrograms.h"
#include "Unpacker.h"
#include "WindowForm.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// This is markup, so text that gets it must be shown as rich text, and the version strings placed
// beside it are HTML-escaped first.
const QString ARROW = QStringLiteral("<strong><big>&rarr;</big></strong>");
} // namespace

// ---- the step machine ---------------------------------------------------------------

// The steps of a run, in order. While a step's call runs (after its delay),
// updateStep already names the next one; a call ends by coming back to
// gotoNextStep (or by waiting for the user, or by ending the run).
const Window::Step Window::steps[] = {
    // 0: the list of every update asked for
    {1, nullptr, nullptr, nullptr, &Window::beginList, &Window::doRuxApiGet, 500, false},
    // 1: the downloads
    {2, nullptr, &WindowForm::label_upd2, QT_TRANSLATE_NOOP("Window", "Inicializujem downloader.."), nullptr,
     &Window::startDownloader, 500, false},
    // 2: the suite's programs must not run (off: straight on to the next step)
    {3, &Window::optCheck, &WindowForm::label_upd3, QT_TRANSLATE_NOOP("Window", "Konrtolujem bežiace procesy.."), nullptr,
     &Window::checkRunningProcesses, 500, true},
    // 3: the suite's HTTP service stops
    {4, &Window::optService, &WindowForm::label_upd4, nullptr, nullptr, &Window::stopZHL, 500, false},
    // 4: the packages are applied
    {5, nullptr, &WindowForm::label_upd5, QT_TRANSLATE_NOOP("Window", "Aplikujem aktualizácie.."), nullptr,
     &Window::applyUpdates, 500, false},
    // 5: the service starts again
    {6, &Window::optService, &WindowForm::label_upd6, nullptr, nullptr, &Window::startZHL, 500, false},
    // 6: the end: what was done, Done
    {6, nullptr, nullptr, nullptr, nullptr, &Window::showEnd, 0, false},
};

// Pauses pass through timing.ms, so their real length can be changed in one place. The call comes
// from the event loop and is dropped if the window is destroyed first. It can't be taken back
// otherwise, so the steps test mFinished when they run.
void Window::after(int specifiedMs, void (Window::*call)())
{
    QTimer::singleShot(timing.ms(specifiedMs), this, call);
}

// Takes the row that updateStep names, moves updateStep on to the row's next and schedules the
// row's call. With updateStep 1, for example, it becomes 2, label_upd2 gets icon 1 and
// startDownloader follows after 500 ms as specified. A step that must be repeated therefore sets
// updateStep back before it comes here again.
void Window::gotoNextStep()
{
    qDebug() << "Window::gotoNextStep()  updateStep:" << updateStep;
    if (mFinished)
        return;
    // A tap during the pause after a failed apply is remembered and not carried out yet: the
    // service step must run first. showEnd then starts the retry. passFailure stops the timer
    // before it calls back here, so this branch is not entered twice.
    if (mFailureWait && mFailureWait->isActive()) {
        mAfterFailure = AfterRetry;
        passFailure();
        return;
    }
    // Without this a second tap during a step's delay would start the following step as well.
    ui->butUpdNext->setEnabled(false);
    // The value -1 means that no retry is on offer; offerRetry stores 0 for the list or 1 for the
    // downloads. It is used up here, so the next call goes on in the normal order.
    if (mRetryStep >= 0) {
        // "Try again": the failed transfer runs once more from its start.
        updateStep = quint16(mRetryStep);
        mRetryStep = -1;
        ui->butUpdNext->setText(tr("Pokračovať"));
    }
    const int count = int(sizeof steps / sizeof steps[0]);
    while (updateStep < count) {
        const Step& step = steps[updateStep];
        // A row with skipAtOnce is passed within this same call: with optCheck off, updateStep
        // goes from 2 to 3 and row 3 is judged at once. Other rows that are off return to the
        // event loop first.
        if (step.enabled && !(this->*step.enabled)) {
            if (step.skipAtOnce) {
                updateStep = step.next;
                continue;
            }
            // A step that is off is passed by after a short break.
            updateStep = step.next;
            after(100, &Window::gotoNextStep);
            return;
        }
        // The last row names itself as next (6 in row 6), which marks the end. It runs directly,
        // and updateStep stays at 6.
        if (updateStep == step.next) {
            (this->*step.run)(); // the last step
            return;
        }
        // Must be set before enter and run, because upsGetResponse tests for this new value and
        // the repeating steps count back from it.
        updateStep = step.next;
        if (step.enter)
            (this->*step.enter)();
        // In these steps icon 1 stands for under way, 2 for success, 3 for failure and 0 for a
        // service step with nothing to do.
        if (step.icon)
            setStepIcon(ui->*step.icon, 1);
        // The table holds untranslated source texts, marked for the translation tools; translating
        // here uses the language current at that moment.
        if (step.status)
            setStatus(tr(step.status));
        after(step.delayMs, step.run);
        return;
    }
    // Reached when updateStep lies outside the table. An automatic run has nobody to tap a button,
    // so it is ended through Done.
    qWarning() << "Unknown update step:" << updateStep;
    if (optAuto)
        after(optGUI ? 3000 : 100, &Window::on_butDone_clicked);
}

// Runs straight from gotoNextStep, before the delay, so the page shows the new state at once. The
// downloads list is not cleared, because with several pending updates this is entered for each of
// them and their lists add up. Clearing jobIndex makes later reports of older jobs unknown to
// downloadFinished.
void Window::beginList()
{
    enableStepCaptions();
    setStepIcon(ui->label_upd1, 1);
    setStatus(tr("Vytváram zoznam aktualizácií %1 od verzie %2 po verziu %3..")
                      .arg(moduleTitle(currentUpdate.sw), currentUpdate.from, currentUpdate.to));
    jobIndex.clear();
}

void Window::showEnd()
{
    if (doneLines.size() > 1)
        setUpdatesLabel();
    ui->butDone->setEnabled(true);
    // Set by a failed apply and cleared by applyUpdates on the next try. The retry goes back to
    // step 1, so the packages are downloaded again before they are applied.
    if (!mApplyProblem.isEmpty()) {
        // The service steps wrote over it: the failure and its reason stay on the page.
        setStatus(mApplyProblem);
        if (!optAuto)
            offerRetry(1);
    }
    // When something was not applied, the update page stays in front with its step icons and the
    // reason.
    if (allApplied)
        ui->stack->setCurrentWidget(ui->page_done);
    // The remembered tap is copied and cleared before it is acted on, so it can't take effect a
    // second time when the run gets back here. A remembered retry also needs the offer that was
    // made just above.
    const AfterFailure tapped = mAfterFailure;
    mAfterFailure = AfterNothing;
    if (tapped == AfterDone)
        on_butDone_clicked();
    else if (tapped == AfterRetry && mRetryStep >= 0)
        gotoNextStep();
    else if (optAuto)
        after(optGUI ? 5000 : 100, &Window::on_butDone_clicked);
}

// ---- update list and downloads ------------------------------------------------------

void Window::doRuxApiGet()
{
    qDebug() << "Window::doRuxApiGet()";
    if (mFinished)
        return;
    // A request without both versions and a type can't be asked for. If others are pending, the
    // next one is taken and updateStep returns to 0, so the list step runs again for it; if this
    // was the last, an automatic run ends with exit code 5.
    if (vCurrent.isEmpty() || vDestination.isEmpty() || swType.isEmpty()) {
        setStepIcon(ui->label_upd1, 3);
        setStatus(tr("Neplatný rozsah verzií pre aktualizáciu!"));
        if (pendingUpdates.isEmpty()) {
            if (optAuto)
                quitApp(5);
        } else {
            processNextUpdate();
            updateStep = 0;
            after(1000, &Window::gotoNextStep);
        }
        return;
    }
    ruxApi->setUser(mUser);
    ruxApi->mToken = mToken;
    // The range is sent as one string, so an update from 5 to 9 asks for 5:9. The answer is
    // handled in upsGetResponse, which decides how the run goes on.
    ruxApi->upsGet(swType, QStringLiteral("%1:%2").arg(vCurrent, vDestination));
}

// Turns the server's list into entries of downloads, then either asks for the next pending list or
// moves on to the downloads. On failure it shows the cause and either quits or offers to ask
// again.
void Window::upsGetResponse(QVariantMap info, QVariantMap data)
{
    qDebug() << "Window::upsGetResponse()";
    // gotoNextStep set updateStep to 1 before the request was sent, so another value means that
    // the run is no longer waiting for a list.
    if (mFinished || updateStep != 1)
        return;
    const int status = info.value(QStringLiteral("status")).toInt();
    // A 200 reply whose body is no list of updates is a failure, not an empty list.
    const bool networkFailed = info.value(QStringLiteral("error")).toInt() != 0;
    QString unreadable = info.value(QStringLiteral("bodyError")).toString();
    // An empty list is still a list and passes; startDownloader reports it when there is nothing
    // to fetch.
    if (unreadable.isEmpty() && data.value(QStringLiteral("data")).type() != QVariant::List)
        unreadable = QStringLiteral("no \"data\" list");
    if (status == 200 && !networkFailed && unreadable.isEmpty()) {
        qDebug() << "Version list for download:";
        // Recorded before the end version may be lowered below, so applyStaged passes on the
        // version that was asked for.
        mListedUpdates << currentUpdate;
        const QVariantList list = data.value(QStringLiteral("data")).toList();
        int added = 0;
        for (const QVariant& element : list) {
            const QVariantMap m = element.toMap();
            DownloadItem item;
            const QString url = m.value(QStringLiteral("url")).toString();
            // The server sends a path below mDownloadBase. An empty one stays empty, so that
            // startDownloader refuses the entry and does not request the base address itself.
            item.url = url.isEmpty() ? QString() : mDownloadBase + QLatin1Char('/') + url;
            item.ver = m.value(QStringLiteral("ver")).toString();
            item.vid = m.value(QStringLiteral("vid")).toUInt();
            if (m.contains(QStringLiteral("size")))
                item.size = m.value(QStringLiteral("size")).toLongLong();
            // Lower case is needed because verifyPackage compares it with the output of toHex,
            // which is lower case.
            item.sha256 = m.value(QStringLiteral("sha256")).toString().toLatin1().toLower();
            qDebug() << item.vid << "=>" << item.ver;
            downloads.append(item);
            ++added;
        }
        // The last entry counts as the version the list leads to. On refusal this returns before a
        // next step is scheduled, so nothing is downloaded.
        if (added > 0 && refuseLowerVersion(downloads.last().ver))
            return;
        setStatus(tr("Zoznam aktualizácií bol vytvorený"));
        if (added > 0) {
            const QString last = downloads.last().ver;
            // Example without versionIds: asked to go from 5 to 9 with a list ending at 8, the
            // line shows 5, the arrow, 9 crossed out and 8. currentUpdate.to then becomes 8, so
            // the line added to doneLines says 5 to 8.
            if (versionIds) {
                ui->labVersion->setText(QStringLiteral("<html><head/><body>%1 %2</body></html>").arg(ARROW, last.toHtmlEscaped()));
            } else if (versionLess(last, currentUpdate.to)) {
                // The version asked for, crossed out at the line's own size, then the one reached.
                ui->labVersion->setText(QStringLiteral("<html><head/><body>%1 %2 <s>%3</s> %4</body></html>")
                                                .arg(currentUpdate.from.toHtmlEscaped(), ARROW,
                                                     currentUpdate.to.toHtmlEscaped(), last.toHtmlEscaped()));
                currentUpdate.to = last;
            }
            doneLines << QStringLiteral("%1 %2 %3 %4")
                                 .arg(moduleTitle(swType), currentUpdate.from.toHtmlEscaped(), ARROW,
                                      currentUpdate.to.toHtmlEscaped());
        }
        // The first step's icon turns to success once the last pending list is in; until then each
        // further list starts again at step 0.
        if (pendingUpdates.isEmpty()) {
            setStepIcon(ui->label_upd1, 2);
            after(optAuto ? 100 : 1000, &Window::gotoNextStep);
        } else {
            processNextUpdate();
            updateStep = 0;
            after(100, &Window::gotoNextStep);
        }
    } else {
        setStepIcon(ui->label_upd1, 3);
        QString text = data.value(QStringLiteral("err_msg")).toString();
        // The server's own message is preferred to the text of the transfer error.
        if (text.isEmpty())
            text = info.value(QStringLiteral("errorText")).toString();
        QList<int> ssl;
        for (const QVariant& c : info.value(QStringLiteral("sslCodes")).toList())
            ssl << c.toInt();
        // A reply that arrived with status 200 but can't be read gets its own sentence, since
        // there is no transfer error to explain.
        const bool garbage = status == 200 && !networkFailed;
        const QString cause = garbage ? tr("Server poslal zoznam aktualizácií, ktorý sa nedá prečítať.")
                                      : FailureWords::transferCause(info.value(QStringLiteral("error")).toInt(), status, text,
                                                      QUrl(ruxApi->baseUrl()).host(), mTransferTimeoutMs, ssl);
        qWarning().noquote() << "Update list of" << swType << vCurrent + ":" + vDestination << "failed:" << cause
                             << (garbage ? QStringLiteral("(%1)").arg(unreadable)
                                         : text.isEmpty() ? QString() : QStringLiteral("(%1)").arg(text));
        setStatus(tr("Zoznam aktualizácií sa nepodarilo vytvoriť!") + QStringLiteral("\n\n") + cause);
        // With the window shown the pause before quitting is longer, which leaves time to read the
        // text. A retry asks for the same update again, because currentUpdate has not been
        // replaced.
        if (optAuto)
            failAndQuit(optGUI ? 5000 : 500);
        else
            offerRetry(0);
    }
}

// Returns true when it has refused the list and already shown why, so the caller just returns.
// Reaching the installed version itself is allowed: from 7, a list ending at 6 is refused and one
// ending at 7 passes.
bool Window::refuseLowerVersion(const QString& last)
{
    if (!versionLess(last, currentUpdate.from))
        return false;
    qWarning().noquote() << "Update list of" << swType << vCurrent + ":" + vDestination << "refused: it leads to" << last
                         << ", lower than the installed" << currentUpdate.from;
    ui->labVersion->setText(QStringLiteral("<html><head/><body>%1 %2 %3</body></html>")
                                    .arg(currentUpdate.from.toHtmlEscaped(), ARROW, last.toHtmlEscaped()));
    setStepIcon(ui->label_upd1, 3);
    setStatus(tr("Aktualizácia bola odmietnutá: zoznam aktualizácií vedie k verzii %1, ktorá je nižšia ako nainštalovaná %2.")
                      .arg(last, currentUpdate.from));
    if (optAuto)
        failAndQuit(optGUI ? 5000 : 500);
    return true;
}

// Starts one job for each entry and notes in jobIndex which entry it belongs to; downloadFinished
// does the rest. A retry enters here with the same downloads list, so counters, job map and old
// error codes are reset first.
void Window::startDownloader()
{
    qDebug() << "Window::startDownloader()";
    qDebug() << "files:" << downloads.size();
    if (mFinished)
        return;
    if (downloads.isEmpty()) {
        setStatus(tr("Zoznam súborov pre stiahnutie je prázdny!"));
        setStepIcon(ui->label_upd2, 3);
        if (optAuto)
            failAndQuit(optGUI ? 5000 : 500);
        return;
    }
    finishedCount = 0;
    failedCount = 0;
    jobIndex.clear();
    // When the system switches the program folder, the packages go where its step reads them.
    QString folder = tempDir->path();
    if (!mSwitchCommand.isEmpty()) {
        const StagedSwitch staged(mStagingDir, mSwitchCommand, mResultFile, mUnpackLimitMs);
        folder = staged.stagingDir();
        // prepare returns an empty text when the staging folder is ready. Its own wording goes to
        // the log, while the page gets a general sentence.
        const QString problem = staged.prepare();
        if (!problem.isEmpty()) {
            qWarning().noquote() << "Download not started:" << problem;
            setStatus(tr("Sťahovanie zlyhalo, aktualizácia nemôže pokračovať!") + QStringLiteral("\n\n")
                      + tr("Súbor sa nedá uložiť do dočasného priečinka."));
            setStepIcon(ui->label_upd2, 3);
            if (optAuto)
                failAndQuit(optGUI ? 5000 : 500);
            else
                offerRetry(1);
            return;
        }
    }
    // Refused entries are collected and completed after the loop. Completed inside it, the last of
    // them could show the failure text, which the status line set after the loop would then
    // overwrite.
    QList<int> refused;
    for (int i = 0; i < downloads.size(); ++i) {
        DownloadItem& item = downloads[i];
        item.errCode = 0;
        item.errText.clear();
        const QUrl url(item.url);
        item.path = folder + QLatin1Char('/') + packageFileName(i + 1, url);
        // Packages come only over https (plain http only from this computer).
        if (item.url.isEmpty() || !url.isValid() || !RUXAPI::isAllowedServiceUrl(url)) {
            qWarning() << "Download refused:" << item.url;
            refused << i;
            continue;
        }
        // A number above 0 is a running job. A negative one serves below as the error code, so -3
        // is reported as -3, while 0 becomes Refused.
        item.jobID = downloader->downloadFile(url, item.path);
        if (item.jobID <= 0)
            refused << i;
        else
            jobIndex.insert(item.jobID, i);
    }
    setStatus(tr("Sťahujem súbory zo servera..\n\nDokončené: %1/%2").arg(0).arg(downloads.size()));
    // A download refused at once is finished and failed.
    for (int i : qAsConst(refused))
        completeDownload(i, downloads.at(i).jobID < 0 ? downloads.at(i).jobID : int(FailureWords::Refused));
}

// Returns an empty text when the package may be used, otherwise a short word that downloadFinished
// turns into an error code. The size is compared first, which spares reading a file of the wrong
// length.
QString Window::verifyPackage(const DownloadItem& item) const
{
    QFile file(item.path);
    if (item.size >= 0 && QFileInfo(item.path).size() != item.size)
        return QStringLiteral("size");
    // Without a checksum from the server the package passes on its size alone, unless
    // mRequireSha256 is set.
    if (item.sha256.isEmpty())
        return mRequireSha256 ? QStringLiteral("no sha256") : QString();
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the file through the device up to its end, so a large package is not loaded into
    // memory as a whole.
    hash.addData(&file);
    return hash.result().toHex() == item.sha256 ? QString() : QStringLiteral("sha256");
}

void Window::downloadFinished(int jobID, int errCode)
{
    qDebug() << "Window::downloadFinished(" << jobID << errCode << ")";
    if (mFinished)
        return;
    // Reports of jobs from an earlier attempt end here, because jobIndex is cleared when the
    // downloads start again.
    if (jobID == 0 || !jobIndex.contains(jobID)) {
        qWarning() << "Download job" << jobID << "is not one of this update";
        return;
    }
    // take removes the entry, so a job reported twice is counted once and finishedCount stays
    // correct.
    const int index = jobIndex.take(jobID);
    // The stored details are used if their code is the one reported here, and they are cleared
    // either way, so they can't be attached to a later job.
    if (errCode != 0 && errCode == mLastTransferError) {
        downloads[index].errText = mLastTransferText;
        downloads[index].sslCodes = mLastTransferSsl;
    }
    mLastTransferError = 0;
    mLastTransferText.clear();
    mLastTransferSsl.clear();
    // A completed transfer still has to match size and checksum. Any problem other than the two
    // named ones, an unreadable file included, is reported as Sha256Mismatch.
    if (errCode == 0) {
        const QString problem = verifyPackage(downloads.at(index));
        if (problem == QLatin1String("size"))
            errCode = FailureWords::SizeMismatch;
        else if (problem == QLatin1String("no sha256"))
            errCode = FailureWords::Sha256Missing;
        else if (!problem.isEmpty())
            errCode = FailureWords::Sha256Mismatch;
    }
    completeDownload(index, errCode);
}

// Common end for finished, failed and refused entries; each must come through here once, because
// finishedCount decides when the step is over. The file of a failed entry is removed, so a partial
// or mismatching package does not stay in the folder.
void Window::completeDownload(int index, int errCode)
{
    DownloadItem& item = downloads[index];
    item.errCode = errCode;
    ++finishedCount;
    if (errCode != 0) {
        ++failedCount;
        qWarning() << "Failed downloading file" << item.url << ", error code:" << errCode;
        QFile::remove(item.path);
    }
    setStatus(tr("Sťahujem súbory zo servera..\n\nDokončené: %1/%2").arg(finishedCount).arg(downloads.size()));
    checkDownloadsDone();
}

void Window::checkDownloadsDone()
{
    // One failure does not stop the other transfers: with 3 entries, the result is judged when the
    // third is completed.
    if (finishedCount < downloads.size())
        return;
    // A single failed package is enough to stop the run before anything is applied. The log gets
    // the cause of each failed file, the page the first three: with 5 failures it shows three
    // lines and an ellipsis.
    if (failedCount > 0) {
        // The causes of the first few failed files, one line each.
        QStringList causes;
        for (const DownloadItem& item : qAsConst(downloads)) {
            if (item.errCode == 0)
                continue;
            const QUrl url(item.url);
            const QString cause = FailureWords::transferCause(item.errCode, 0, item.errText, url.host(), mTransferTimeoutMs,
                                                              item.sslCodes);
            qWarning().noquote() << "Download of" << HttpManager::urlForLog(url) << "failed:" << cause
                                 << (item.errText.isEmpty() ? QString() : QStringLiteral("(%1)").arg(item.errText));
            if (causes.size() < 3)
                causes << QFileInfo(url.path()).fileName() + QStringLiteral(": ") + cause;
        }
        if (int(failedCount) > causes.size())
            causes << QStringLiteral("…");
        setStatus(tr("Sťahovanie zlyhalo, aktualizácia nemôže pokračovať!\n\nPočet nestiahnutých súborov: %1")
                          .arg(failedCount)
                  + QStringLiteral("\n\n") + causes.join(QLatin1Char('\n')));
        setStepIcon(ui->label_upd2, 3);
        if (optAuto)
            failAndQuit(optGUI ? 5000 : 500);
        else
            offerRetry(1);
    } else {
        setStatus(tr("Sťahovanie dokončené"));
        setStepIcon(ui->label_upd2, 2);
        after(optGUI ? 1000 : 100, &Window::gotoNextStep);
    }
}

// Just arms the button; the jump back to the given step happens in gotoNextStep when it is tapped.
void Window::offerRetry(quint16 step)
{
    mRetryStep = step;
    ui->butUpdNext->setText(tr("Skúsiť znova"));
    ui->butUpdNext->setEnabled(true);
}

// Shows the failure for a while with the buttons enabled, then lets the run go on to the service
// step. That step is not skipped, because the service may have been stopped for this update. A tap
// during the pause shortens it.
void Window::applyFailed(int specifiedMs)
{
    setStepIcon(ui->label_upd5, 3);
    ui->butDone->setEnabled(true);
    if (!optAuto)
        offerRetry(1);
    mAfterFailure = AfterNothing;
    // The timer is created and connected once and then reused; connecting it again on a retry
    // would make passFailure run more than once for each timeout.
    if (!mFailureWait) {
        mFailureWait = new QTimer(this);
        mFailureWait->setSingleShot(true);
        connect(mFailureWait, &QTimer::timeout, this, &Window::passFailure);
    }
    mFailureWait->start(timing.ms(specifiedMs));
}

void Window::passFailure()
{
    // On to the service step; the buttons answer again at the end.
    mFailureWait->stop();
    // The offer is withdrawn because gotoNextStep would otherwise jump straight back to the
    // downloads, past the service step. showEnd makes the offer again.
    mRetryStep = -1;
    ui->butDone->setEnabled(false);
    gotoNextStep();
}

// ---- process check, service, unpacking ------------------------------------------------

QString Window::runProgramPath() const
{
    // An empty result means that there is no usable path: runPath must be relative to installDir
    // and must not climb out of it.
    if (runPath.isEmpty() || QDir::isAbsolutePath(runPath) || QFileInfo(runPath).isAbsolute())
        return QString();
    // Splits at both kinds of slash and compares whole parts, so bin\..\x is refused while a name
    // such as a..b is accepted.
    const QStringList parts = runPath.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    if (parts.contains(QStringLiteral("..")))
        return QString();
    return cleanSlashes(installDir + QLatin1Char('/') + runPath);
}

void Window::checkRunningProcesses()
{
    ++processChecks;
    qDebug() << "Window::checkRunningProcesses() - " << processChecks;
    if (mFinished)
        return;
    const SuitePrograms::Found found = SuitePrograms::find(runPath.isEmpty() ? QString() : runProgramPath(), runTitle, installDir);
    mBlocking = found.detailed;
    if (!found.listed) {
        setStatus(tr("Kontrola procesov zlyhala!"));
        setStepIcon(ui->label_upd3, 3);
        checkRunningProcesses_checkCount();
        return;
    }
    const QStringList& blocking = found.names;
    if (blocking.isEmpty()) {
        setStatus(tr("Procesy sú OK"));
        setStepIcon(ui->label_upd3, 2);
        after(optGUI ? 1000 : 100, &Window::gotoNextStep);
        return;
    }
    if (blocking.size() == 1) {
        setStatus(tr("Pred pokračovaním je potrebné ukončiť aplikáciu %1!").arg(blocking.first()));
    } else {
        QString list;
        for (const QString& name : qAsConst(blocking))
            list += QStringLiteral(" - ") + name + QLatin1Char('\n');
        setStatus(tr("Pred pokračovaním je potrebné ukončiť aplikácie:\n%1").arg(list));
    }
    setStepIcon(ui->label_upd3, 3);
    // Goes from 3 back to 2, so the next gotoNextStep, by timer or by tap, runs this same check
    // again.
    --updateStep;
    checkRunningProcesses_checkCount();
}

// Decides who triggers what follows a check that did not pass: a timer in an automatic run, or the
// user through Continue, who may try as often as needed.
void Window::checkRunningProcesses_checkCount()
{
    if (optAuto) {
        const int ms = optGUI ? 5000 : 100;
        // processChecks was already raised for this check, so at 9 another one is scheduled and at
        // 10 the run gives up. Nothing has been stopped or unpacked by then.
        if (processChecks > 9) {
            // The suite's program still runs: nothing is started again.
            qWarning().noquote() << QStringLiteral("Process check gave up after %1 checks %2 ms apart: %3")
                                            .arg(processChecks)
                                            .arg(timing.ms(ms))
                                            .arg(mBlocking.isEmpty() ? QStringLiteral("the process list could not be read")
                                                                     : mBlocking.join(QStringLiteral(", "))
                                                                               + QStringLiteral(" still running"));
            QTimer::singleShot(timing.ms(ms), this, [this]() { quitApp(ExitIncomplete); });
        } else {
            after(ms, &Window::gotoNextStep);
        }
    } else {
        ui->butUpdNext->setEnabled(true);
    }
}

void Window::stopZHL()
{
    qDebug() << "DialogWizard::stopZHL()";
    if (mFinished)
        return;
    setStatus(tr("Kontrolujem ZHL službu.."));
    // Nothing to stop is no failure: the run goes on, and the cleared flag makes startZHL leave
    // the service alone.
    if (!ServerSetup::isServiceInstalled(serviceName())) {
        setStepIcon(ui->label_upd4, 0);
        setStatus(tr("ZHL služba nieje nainštalovaná"));
        serviceWasRunning = false;
        after(500, &Window::gotoNextStep);
        return;
    }
    // Once it was found running, it is started again after unpacking.
    serviceWasRunning = serviceWasRunning || ServerSetup::isServiceRunning(serviceName());
    // On a repeated round the service may have gone down since the last poll. The flag above keeps
    // its true value then, so startZHL still brings the service back.
    if (!ServerSetup::isServiceRunning(serviceName())) {
        setStepIcon(ui->label_upd4, 0);
        setStatus(tr("ZHL služba nieje spustená"));
        after(500, &Window::gotoNextStep);
        return;
    }
    setStatus(tr("Zastavujem ZHL službu.."));
    serverSetup->stopService(serviceName());
    // The stop request does not mean that the service is down yet, so its state is polled up to 10
    // times, about 20 seconds in all. Handling events between polls keeps the window painted.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        pause(2000);
        if (!ServerSetup::isServiceRunning(serviceName())) {
            setStepIcon(ui->label_upd4, 2);
            setStatus(tr("ZHL služba zastavená"));
            after(optGUI ? 3000 : 300, &Window::gotoNextStep);
            return;
        }
    }
    setStepIcon(ui->label_upd4, 3);
    if (optAuto) {
        ++mStopRounds;
        qWarning().noquote() << QStringLiteral("Service %1 still running after a stop request and 10 polls 2 s apart (round %2 of 10)")
                                        .arg(serviceName())
                                        .arg(mStopRounds);
        // The count is kept in a member because each round is a new call of this method. The tenth
        // failed round ends the run before applyUpdates is reached, so the program folder is still
        // untouched.
        if (mStopRounds >= 10) {
            qWarning().noquote() << QStringLiteral("Service %1 did not stop: asked to stop it %2 times, each followed by "
                                                   "10 polls 2 s apart; giving up, nothing unpacked")
                                            .arg(serviceName())
                                            .arg(mStopRounds);
            setStatus(tr("ZHL službu sa nepodarilo zastaviť!"));
            failAndQuit(optGUI ? 5000 : 500);
            return;
        }
        // Back from 4 to 3, so the next round sends a new stop request.
        --updateStep;
        after(optGUI ? 3000 : 300, &Window::gotoNextStep);
    } else {
        askForHand(tr("ZHL službu sa nepodarilo zastaviť, zastavte ju manuálne a potom kliknite na tlačidlo "));
    }
}

// Returns without scheduling anything; the run stands still until Continue is tapped.
void Window::askForHand(const QString& request)
{
    // The user does it by hand and goes on with Continue.
    setStatus(request + QStringLiteral("\"") + tr("Pokračovať") + QStringLiteral("\".\n\n")
              + tr("Názov ZHL služby: %1").arg(serviceName()));
    ui->butUpdNext->setEnabled(true);
}

void Window::applyUpdates()
{
    qDebug() << "Window::applyUpdates()";
    qDebug() << "files:" << downloads.size();
    if (mFinished)
        return;
    // Both are reset here because a retry comes through again, and showEnd reads them to choose
    // the page and the text.
    allApplied = false;
    mApplyProblem.clear();
    if (downloads.isEmpty()) {
        setStatus(tr("Zoznam súborov je prázdny!"));
        setStepIcon(ui->label_upd5, 3);
        if (optAuto)
            after(optGUI ? 5000 : 500, &Window::gotoNextStep);
        return;
    }
    // With a switch command set, the program folder is replaced through StagedSwitch and 7za is
    // not looked up here; otherwise the packages are applied directly by InPlaceApply.
    if (!mSwitchCommand.isEmpty()) {
        applyStaged();
        return;
    }
    const QString sevenZip = Unpacker::findSevenZip(installDir);
    qDebug() << "unzip program:   " << sevenZip;
    qDebug() << "target directory:" << installDir;
    const QFileInfo zipInfo(sevenZip);
    // Checked before the program folder is touched, so a missing or non-executable unpacker leaves
    // the installation as it was.
    if (sevenZip.isEmpty() || !zipInfo.isFile() || !zipInfo.isExecutable()) {
        qWarning().noquote() << "Update not applied: no 7za in" << installDir << "or on the PATH";
        mApplyProblem = tr("Aplikovanie aktualizácií nemôže pokračovať - správca balíkov chýba, alebo je poškodený!");
        setStatus(mApplyProblem);
        // The service starts again; the end offers to try again.
        applyFailed(optGUI ? 3000 : 500);
        return;
    }
    applyInPlace(sevenZip);
}

void Window::applyInPlace(const QString& sevenZip)
{
    const int total = downloads.size();
    setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(0).arg(total));
    // The unpacking below blocks this thread, so pending events are handled now to get the new
    // status painted.
    QCoreApplication::processEvents();

    InPlaceApply apply(installDir, mUnpackLimitMs);
    apply.setSwitchObserver(mSwitchObserver, mSwitchByExchange);
    // Called back while run is working. A count of 0 leaves the status text alone and just lets
    // the window handle its events.
    apply.setProgress([this, total](int handled) {
        if (handled > 0)
            setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(handled).arg(total));
        QCoreApplication::processEvents();
    });
    const QString from = moduleTitle(swType) + QLatin1Char(' ') + currentUpdate.from;
    const QString to = moduleTitle(swType) + QLatin1Char(' ') + currentUpdate.to;
    // The result covers all packages together: either the whole update counts as applied or none
    // of it, which is why the log line below reports 0.
    if (apply.run(sevenZip, downloads, from, to)) {
        mAnythingUnpacked = true;
        setStepIcon(ui->label_upd5, 2);
        allApplied = true;
        after(optGUI ? 2000 : 200, &Window::gotoNextStep);
        return;
    }
    // Nothing of the update is in the program folder.
    qWarning().noquote() << "DONE Updates: 0 /" << total << "- the program folder is unchanged";
    // From here on the whole text of the page.
    mApplyProblem = tr("Aplikovanie aktualizácií zlyhalo!") + QStringLiteral("\n\n") + apply.problem();
    setStatus(mApplyProblem);
    // The service starts again either way; the end offers to try again.
    applyFailed(optGUI ? 5000 : 500);
}

// Built with the same folder and command as in startDownloader, so it finds the packages that were
// downloaded there. It is given bare file names in list order, not paths.
void Window::applyStaged()
{
    StagedSwitch staged(mStagingDir, mSwitchCommand, mResultFile, mUnpackLimitMs);
    QStringList names;
    for (const DownloadItem& item : qAsConst(downloads))
        names << QFileInfo(item.path).fileName();
    setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(0).arg(downloads.size()));
    QCoreApplication::processEvents();
    const StagedSwitch::Outcome outcome = staged.run(mListedUpdates, names);
    // Done after success and failure alike; outcome is a separate object and can still be read. A
    // retry starts at the downloads and prepares the folder anew.
    staged.clear();
    if (outcome.switched) {
        qDebug().noquote() << "Program folder" << installDir << outcome.logged;
        mAnythingUnpacked = true;
        allApplied = true;
        setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(downloads.size()).arg(downloads.size()));
        setStepIcon(ui->label_upd5, 2);
        after(optGUI ? 2000 : 200, &Window::gotoNextStep);
        return;
    }
    qWarning().noquote() << "Update not applied, the switch of" << installDir << "did not happen:" << outcome.logged;
    qWarning().noquote() << "DONE Updates: 0 /" << downloads.size() << "- the program folder is unchanged";
    mApplyProblem = tr("Aplikovanie aktualizácií zlyhalo!") + QStringLiteral("\n\n") + outcome.shown;
    setStatus(mApplyProblem);
    applyFailed(optGUI ? 5000 : 500);
}

// Runs after a failed apply too, so a service that this run stopped is asked to start again
// whatever became of the update.
void Window::startZHL()
{
    qDebug() << "DialogWizard::startZHL()";
    if (mFinished)
        return;
    // A service that was not found running before the update is not started by it.
    if (!serviceWasRunning) {
        setStepIcon(ui->label_upd6, 0);
        after(500, &Window::gotoNextStep);
        return;
    }
    setStatus(tr("Spúšťam ZHL službu.."));
    QCoreApplication::processEvents();
    ServerSetup::startService(serviceName(), false);
    // The start request is sent once; the state is then polled up to 15 times, a second apart,
    // until the service reports that it is running.
    for (int i = 0; i < 15; ++i) {
        QCoreApplication::processEvents();
        pause(1000);
        if (ServerSetup::isServiceRunning(serviceName())) {
            setStepIcon(ui->label_upd6, 2);
            setStatus(tr("ZHL služba spustená"));
            after(optGUI ? 3000 : 300, &Window::gotoNextStep);
            return;
        }
    }
    setStepIcon(ui->label_upd6, 3);
    mServiceFailed = true;
    qWarning().noquote() << QStringLiteral("Service %1 did not start: asked to start it once, then polled 15 times 1 s apart")
                                    .arg(serviceName());
    // The packages have been dealt with by now, so an automatic run goes on to showEnd and does
    // not quit here. In a manual run Continue leads to the same place, as updateStep is already 6.
    if (optAuto) {
        setStatus(tr("ZHL službu sa nepodarilo spustiť!"));
        after(optGUI ? 5000 : 300, &Window::gotoNextStep);
    } else {
        askForHand(tr("ZHL službu sa nepodarilo spustiť, spustite ju manuálne a potom kliknite na tlačidlo "));
    }
}
