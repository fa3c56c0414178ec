// The steps of an update run (the step machine and what each step does);
// the run's start-up, texts and end are in WizardSteps.cpp.
#include "WizardSteps.h"

#include "Downloader.h"
#include "FailureWords.h"
#include "InPlaceApply.h"
#include "LogUnit.h"
#include "RUXAPI.h"
#include "ServerSetup.h"
#include "StagedSwitch.h"
#include "SuitePrograms.h"
#include "Unpacker.h"
#include "VersionOrder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

TEV_LOG_UNIT(lcWizard, "updater.wizard")

namespace {
// Rich text: whatever is joined with it goes into HTML labels, which is why the versions placed
// around it pass through toHtmlEscaped() first.
const QString ARROW = QStringLiteral("<strong><big>&rarr;</big></strong>");
} // namespace

// ---- the step machine ---------------------------------------------------------------

// The steps of a run, in order. While a step's call runs (after its delay),
// mRun.updateStep already names the next one; a call ends by coming back to
// gotoNextStep (or by waiting for the user, or by ending the run).
const WizardSteps::Step WizardSteps::steps[] = {
    // 0: the list of every update asked for
    {1, nullptr, 0, nullptr, &WizardSteps::beginList, &WizardSteps::doRuxApiGet, 500, false},
    // 1: the downloads
    {2, nullptr, 2, QT_TRANSLATE_NOOP("Window", "Inicializujem downloader.."), nullptr,
     &WizardSteps::startDownloader, 500, false},
    // 2: the suite's programs must not run (off: straight on to the next step)
    {3, &UpdaterDescription::Options::check, 3, QT_TRANSLATE_NOOP("Window", "Konrtolujem bežiace procesy.."), nullptr,
     &WizardSteps::checkRunningProcesses, 500, true},
    // 3: the suite's HTTP service stops
    {4, &UpdaterDescription::Options::service, 4, nullptr, nullptr, &WizardSteps::stopZHL, 500, false},
    // 4: the packages are applied
    {5, nullptr, 5, QT_TRANSLATE_NOOP("Window", "Aplikujem aktualizácie.."), nullptr,
     &WizardSteps::applyUpdates, 500, false},
    // 5: the service starts again
    {6, &UpdaterDescription::Options::service, 6, nullptr, nullptr, &WizardSteps::startZHL, 500, false},
    // 6: the end: what was done, Done
    {6, nullptr, 0, nullptr, nullptr, &WizardSteps::showEnd, 0, false},
};

// Calls the row's run directly and leaves mRun.updateStep alone. In a normal run updateStep
// already names the following step when the call starts, so whoever uses this has to set that
// first: upsGetResponse(), for one, drops a reply unless updateStep is 1.
void WizardSteps::runStep(StepId step)
{
    if (step < sizeof steps / sizeof steps[0])
        (this->*steps[step].run)();
}

// The timer has this object as its context, so a call still waiting when the object is destroyed
// is dropped. Nothing cancels it when the run merely ends, though, which is why the calls begin by
// testing mRun.finished.
void WizardSteps::after(int specifiedMs, void (WizardSteps::*call)())
{
    QTimer::singleShot(mRun.timing.ms(specifiedMs), this, call);
}

// Picks the row for mRun.updateStep, moves updateStep on and schedules the row's work. A step that
// wants to be repeated sets updateStep back before coming here again; one that is done just comes
// back.
void WizardSteps::gotoNextStep()
{
    qCDebug(lcWizardSteps) << "WizardSteps::gotoNextStep()  updateStep:" << mRun.updateStep;
    if (mRun.finished)
        return;
    // After a failure the service step runs with the buttons as they are.
    if (!mRun.failurePassage)
        mPage->setNextEnabled(false);
    // -1 means that no retry is waiting. The value is used up here, so a retry moves the machine
    // once: after offerRetry(1), a Continue with updateStep at 6 goes back to 1, the downloads,
    // and the run goes forward from there.
    if (mRun.retryStep >= 0) {
        // "Try again": the failed transfer runs once more from its start,
        // and Done waits for its end again.
        mRun.updateStep = quint16(mRun.retryStep);
        mRun.retryStep = -1;
        mPage->setNextText(windowTr("Pokračovať"));
        mPage->setDoneEnabled(false);
    }
    // The loop goes round again only for a step that is off and has skipAtOnce; every other way
    // through it returns. With the process check off, updateStep 2 becomes 3 and the service step
    // is looked at in the same call.
    const int count = int(sizeof steps / sizeof steps[0]);
    while (mRun.updateStep < count) {
        const Step& step = steps[mRun.updateStep];
        // A null enabled means the step is always on; otherwise it points to the bool in the
        // options that decides.
        if (step.enabled && !(mRun.options.*step.enabled)) {
            if (step.skipAtOnce) {
                mRun.updateStep = step.next;
                continue;
            }
            // A step that is off is passed by after a short break.
            mRun.updateStep = step.next;
            // The next row is looked at in a new call from the timer. With the service option off,
            // updateStep goes from 3 to 4 here and the apply step is picked 100 ms later, before
            // timing scales it.
            after(100, &WizardSteps::gotoNextStep);
            return;
        }
        // The last row names itself as next, so updateStep stays at 6 and a further call shows the
        // end again instead of running past the table.
        if (mRun.updateStep == step.next) {
            (this->*step.run)(); // the last step
            return;
        }
        // Moved on before the work is scheduled, because the calls count on it: while row 2 runs
        // updateStep is 3, so a plain decrement repeats that row. The reference step still points
        // to the row being started.
        mRun.updateStep = step.next;
        // Runs before the delay, so that the page already shows the step while it waits.
        // beginList() writes its own icon and text, as the text carries the versions of the
        // update; that is why its row has icon row 0 and no status.
        if (step.enter)
            (this->*step.enter)();
        if (step.iconRow)
            mPage->setStepIcon(step.iconRow, WizardPage::Working);
        if (step.status)
            setStatus(windowTr(step.status));
        after(step.delayMs, step.run);
        return;
    }
    // Reached only when updateStep lies beyond the table, 7 or more. An automatic run is still
    // brought to its end, since nobody is there to tap Done.
    qCWarning(lcWizard) << "Unknown update step:" << mRun.updateStep;
    if (mRun.options.autoRun)
        after(mRun.options.gui ? 3000 : 100, &WizardSteps::done);
}

// Runs once for each requested update, because the list step is repeated until none is pending. It
// leaves mRun.downloads as it is, so the packages of several updates gather in one list and are
// downloaded together.
void WizardSteps::beginList()
{
    enableStepCaptions();
    mPage->setStepIcon(1, WizardPage::Working);
    setStatus(windowTr("Vytváram zoznam aktualizácií %1 od verzie %2 po verziu %3..")
                      .arg(UpdaterDescription::moduleTitle(mRun.currentUpdate.sw), mRun.currentUpdate.from, mRun.currentUpdate.to));
    // Forgets the jobs of an earlier attempt: downloadFinished() then turns away a late report
    // from one of them as unknown.
    mRun.jobIndex.clear();
}

// Comes after a success and after a failed apply alike; mRun.applyProblem, empty or not, tells
// them apart. A tap made while the failure was passing through the service step is carried out
// here, which is why the tap is looked at before the buttons are set.
void WizardSteps::showEnd()
{
    if (mRun.doneLines.size() > 1)
        setUpdatesLabel();
    // The service step after a failure wrote under it; a request for the
    // user's hand, answered with Continue, did not: the failure alone again.
    const bool passage = mRun.failurePassage;
    // Cleared before a retry can start from here: with the flag still set, gotoNextStep() would
    // leave Continue enabled during the new download.
    mRun.failurePassage = false;
    if (!mRun.applyProblem.isEmpty() && !passage)
        setStatus(mRun.applyProblem);
    if (mRun.allApplied)
        mPage->setShownPage(WizardPage::DonePage);
    // Copied and cleared first, so that the tap is carried out once and cannot take effect again
    // at the end of a later attempt.
    const WizardRun::AfterFailure tapped = mRun.afterFailure;
    mRun.afterFailure = WizardRun::AfterNothing;
    if (tapped == WizardRun::AfterDone) {
        done();
        return;
    }
    // Step 1 is the download, so trying again fetches the packages anew and then passes through
    // the process check and the service stop before the next apply. A tap already made starts that
    // at once; otherwise the button is offered.
    if (!mRun.applyProblem.isEmpty() && !mRun.options.autoRun) {
        if (tapped == WizardRun::AfterRetry) {
            mRun.retryStep = 1;
            gotoNextStep();
            return;
        }
        offerRetry(1);
    }
    mPage->setDoneEnabled(true);
    if (mRun.options.autoRun)
        after(mRun.options.gui ? 5000 : 100, &WizardSteps::done);
}

// ---- update list and downloads ------------------------------------------------------

void WizardSteps::doRuxApiGet()
{
    // Sends the request and returns; the machine then rests with updateStep at 1 until
    // upsGetResponse() takes the answer.
    qCDebug(lcWizardSteps) << "WizardSteps::doRuxApiGet()";
    if (mRun.finished)
        return;
    if (mRun.fromVersion.isEmpty() || mRun.toVersion.isEmpty() || mRun.module.isEmpty()) {
        mPage->setStepIcon(1, WizardPage::Failed);
        setStatus(windowTr("Neplatný rozsah verzií pre aktualizáciu!"));
        // An update with an incomplete range does not stop the others: with more pending,
        // updateStep goes back to 0 and the list step runs again for the next one. With none left
        // an automatic run ends with code 5, even if earlier updates were listed, while an
        // interactive one stays on this message.
        if (mRun.pendingUpdates.isEmpty()) {
            if (mRun.options.autoRun)
                quit(5);
        } else {
            processNextUpdate();
            mRun.updateStep = 0;
            after(1000, &WizardSteps::gotoNextStep);
        }
        return;
    }
    // User and token are set before each request. The range is sent as one text, so from 2.5 to
    // 2.8 goes out as "2.5:2.8". These are mRun.fromVersion and mRun.toVersion; the texts and
    // comparisons use the versions in mRun.currentUpdate instead.
    mRuxApi->setUser(mRun.user);
    mRuxApi->mToken = mRun.token;
    mRuxApi->upsGet(mRun.module, QStringLiteral("%1:%2").arg(mRun.fromVersion, mRun.toVersion));
}

// Turns the service's answer into entries of mRun.downloads. It then either repeats the list step
// for the next pending update or goes on to the downloads. An answer that arrives while the
// machine is not waiting at the list step is ignored, as it would add packages to a run already
// under way.
void WizardSteps::upsGetResponse(QVariantMap info, QVariantMap data)
{
    qCDebug(lcWizardSteps) << "WizardSteps::upsGetResponse()";
    if (mRun.finished || mRun.updateStep != 1)
        return;
    const int status = info.value(QStringLiteral("status")).toInt();
    // A 200 reply whose body is no list of updates is a failure, not an empty list.
    const bool networkFailed = info.value(QStringLiteral("error")).toInt() != 0;
    // Either the body was reported as unreadable or "data" is not a list. An empty list is still a
    // list and passes; it adds nothing, and if no update adds anything startDownloader() reports
    // the empty list.
    QString unreadable = info.value(QStringLiteral("bodyError")).toString();
    if (unreadable.isEmpty() && data.value(QStringLiteral("data")).type() != QVariant::List)
        unreadable = QStringLiteral("no \"data\" list");
    if (status == 200 && !networkFailed && unreadable.isEmpty()) {
        qCDebug(lcWizardSteps) << "Version list for download:";
        mRun.listedUpdates << mRun.currentUpdate;
        const QVariantList list = data.value(QStringLiteral("data")).toList();
        int added = 0;
        for (const QVariant& element : list) {
            const QVariantMap m = element.toMap();
            DownloadItem item;
            const QString url = m.value(QStringLiteral("url")).toString();
            // An entry without a url stays empty. Joined to the base address it would look like a
            // valid one, whereas an empty url is refused by startDownloader() and counted as a
            // failed file.
            item.url = url.isEmpty() ? QString() : mRun.downloadBase + QLatin1Char('/') + url;
            item.ver = m.value(QStringLiteral("ver")).toString();
            item.vid = m.value(QStringLiteral("vid")).toUInt();
            // Set only if the service names a size; verifyPackage() compares sizes only when the
            // value is zero or more.
            if (m.contains(QStringLiteral("size")))
                item.size = m.value(QStringLiteral("size")).toLongLong();
            // Lower case, because verifyPackage() compares it byte for byte with toHex(), which
            // writes lower-case digits.
            item.sha256 = m.value(QStringLiteral("sha256")).toString().toLatin1().toLower();
            qCDebug(lcWizardSteps) << item.vid << "=>" << item.ver;
            mRun.downloads.append(item);
            ++added;
        }
        // Only the entries of this answer are checked, since earlier ones belong to other updates
        // with their own installed version. With 5 entries in the list and 2 just added, mid(3)
        // gives those two. A refusal has already written the page and, in an automatic run,
        // scheduled the end.
        if (added > 0 && refuseLowerVersion(mRun.downloads.mid(mRun.downloads.size() - added)))
            return;
        setStatus(windowTr("Zoznam aktualizácií bol vytvorený"));
        if (added > 0) {
            const QString last = mRun.downloads.last().ver;
            // With version ids only the version reached is shown and no comparison is made.
            // Otherwise the list may stop short: asked for 2.8 and given packages up to 2.7, the
            // page shows 2.8 crossed out and currentUpdate.to becomes 2.7, which the done line
            // below and the apply step then name.
            if (mRun.versionIds) {
                mPage->setVersionText(QStringLiteral("<html><head/><body>%1 %2</body></html>").arg(ARROW, last.toHtmlEscaped()));
            } else if (VersionOrder::less(last, mRun.currentUpdate.to)) {
                // The version asked for, crossed out at the line's own size, then the one reached.
                mPage->setVersionText(QStringLiteral("<html><head/><body>%1 %2 <s>%3</s> %4</body></html>")
                                                .arg(mRun.currentUpdate.from.toHtmlEscaped(), ARROW,
                                                     mRun.currentUpdate.to.toHtmlEscaped(), last.toHtmlEscaped()));
                mRun.currentUpdate.to = last;
            }
            // Written after the target version is settled. An update whose list was empty gets no
            // line; showEnd() rewrites the label only when there is more than one.
            mRun.doneLines << QStringLiteral("%1 %2 %3 %4")
                                 .arg(UpdaterDescription::moduleTitle(mRun.module), mRun.currentUpdate.from.toHtmlEscaped(), ARROW,
                                      mRun.currentUpdate.to.toHtmlEscaped());
        }
        // updateStep is already 1 here, so the last answer simply goes on to the downloads. With
        // updates still pending it has to be set back to 0, or their lists would never be
        // requested.
        if (mRun.pendingUpdates.isEmpty()) {
            mPage->setStepIcon(1, WizardPage::Succeeded);
            after(mRun.options.autoRun ? 100 : 1000, &WizardSteps::gotoNextStep);
        } else {
            processNextUpdate();
            mRun.updateStep = 0;
            after(100, &WizardSteps::gotoNextStep);
        }
    } else {
        mPage->setStepIcon(1, WizardPage::Failed);
        // The message in the service's own answer comes first, and the transfer's error text
        // stands in when there is none.
        QString text = data.value(QStringLiteral("err_msg")).toString();
        if (text.isEmpty())
            text = info.value(QStringLiteral("errorText")).toString();
        QList<int> ssl;
        for (const QVariant& c : info.value(QStringLiteral("sslCodes")).toList())
            ssl << c.toInt();
        // The transfer itself went well but the body could not be used, so there is no transfer
        // error to put into words; the reason found in unreadable goes only to the log.
        const bool garbage = status == 200 && !networkFailed;
        const QString cause = garbage ? windowTr("Server poslal zoznam aktualizácií, ktorý sa nedá prečítať.")
                                      : FailureWords::transferCause(info.value(QStringLiteral("error")).toInt(), status, text,
                                                      QUrl(mRuxApi->baseUrl()).host(), mRun.transferTimeoutMs, ssl);
        qCWarning(lcWizard).noquote() << "Update list of" << mRun.module << mRun.fromVersion + ":" + mRun.toVersion << "failed:" << cause
                                      << (garbage ? QStringLiteral("(%1)").arg(unreadable)
                                                  : text.isEmpty() ? QString() : QStringLiteral("(%1)").arg(text));
        setStatus(windowTr("Zoznam aktualizácií sa nepodarilo vytvoriť!") + QStringLiteral("\n\n") + cause);
        // Step 0 asks again for the update that failed; packages listed for earlier updates stay
        // in mRun.downloads.
        if (mRun.options.autoRun)
            failAndQuit(mRun.options.gui ? 5000 : 500);
        else
            offerRetry(0);
    }
}

// Returns false when every listed version lies beyond the installed one. With 2.5 installed, a
// list of 2.4 and 2.6 is refused for its first entry although it ends higher. The caller must pass
// at least one entry, as last() needs one.
bool WizardSteps::refuseLowerVersion(const QList<DownloadItem>& listed)
{
    // An update starts right after the installed version: every version it
    // lists lies beyond it.
    const QString last = listed.last().ver;
    QString notBeyond;
    // Keeps the first offending version, not the last, since that is the one the message names.
    for (const DownloadItem& item : listed)
        if (notBeyond.isEmpty() && !VersionOrder::less(mRun.currentUpdate.from, item.ver))
            notBeyond = item.ver;
    if (notBeyond.isEmpty())
        return false;
    // Chooses between two messages. With 2.5 installed, a list of 2.3 and 2.4 leads downwards and
    // its last version is named; a list of 2.4 and 2.6 ends higher, so the entry that is not
    // beyond, 2.4, is named instead.
    const bool lower = VersionOrder::less(last, mRun.currentUpdate.from);
    qCWarning(lcWizard).noquote() << "Update list of" << mRun.module << mRun.fromVersion + ":" + mRun.toVersion << "refused: it"
                                  << (lower ? "leads to " + last + ", lower than" : "lists " + notBeyond + ", not beyond")
                                  << "the installed" << mRun.currentUpdate.from;
    mPage->setVersionText(QStringLiteral("<html><head/><body>%1 %2 %3</body></html>")
                                    .arg(mRun.currentUpdate.from.toHtmlEscaped(), ARROW, last.toHtmlEscaped()));
    mPage->setStepIcon(1, WizardPage::Failed);
    // In the second text %2 stands before %1. The arguments are matched by number, not by place,
    // so the refused version still comes first in arg(); translations may order them either way.
    if (lower)
        setStatus(windowTr("Aktualizácia bola odmietnutá: zoznam aktualizácií vedie k verzii %1, ktorá je nižšia ako nainštalovaná %2.")
                          .arg(last, mRun.currentUpdate.from));
    else
        setStatus(windowTr("Aktualizácia bola odmietnutá: zoznam aktualizácií nezačína hneď za nainštalovanou verziou %2, uvádza "
                           "verziu %1.")
                          .arg(notBeyond, mRun.currentUpdate.from));
    // Interactively no retry is offered here, unlike after a failed request: Continue stays
    // disabled as gotoNextStep() left it.
    if (mRun.options.autoRun)
        failAndQuit(mRun.options.gui ? 5000 : 500);
    return true;
}

// Starts a transfer for each package and returns; the answers come through downloadFinished(). A
// retry enters here again with the same list, so everything an earlier attempt left in the
// counters and items has to be reset.
void WizardSteps::startDownloader()
{
    qCDebug(lcWizardSteps) << "WizardSteps::startDownloader()";
    qCDebug(lcWizardSteps) << "files:" << mRun.downloads.size();
    if (mRun.finished)
        return;
    if (mRun.downloads.isEmpty()) {
        setStatus(windowTr("Zoznam súborov pre stiahnutie je prázdny!"));
        mPage->setStepIcon(2, WizardPage::Failed);
        if (mRun.options.autoRun)
            failAndQuit(mRun.options.gui ? 5000 : 500);
        return;
    }
    // checkDownloadsDone() compares finishedCount with the size of the list, so counts left from a
    // failed attempt would end the new one too early. Emptying jobIndex makes reports of old jobs
    // unknown.
    mRun.finishedCount = 0;
    mRun.failedCount = 0;
    mRun.jobIndex.clear();
    // When the system switches the program folder, the packages go where its step reads them.
    QString folder = mRun.downloadFolder;
    // This object only supplies the folder and prepares it; applyStaged() makes its own from the
    // same values. prepare() returns an empty text when the folder can be used, and otherwise no
    // transfer is started.
    if (!mRun.switchCommand.isEmpty()) {
        const StagedSwitch staged(mRun.stagingDir, mRun.switchCommand, mRun.resultFile, mRun.unpackLimitMs);
        folder = staged.stagingDir();
        const QString problem = staged.prepare();
        if (!problem.isEmpty()) {
            qCWarning(lcWizard).noquote() << "Download not started:" << problem;
            setStatus(windowTr("Sťahovanie zlyhalo, aktualizácia nemôže pokračovať!") + QStringLiteral("\n\n")
                      + windowTr("Súbor sa nedá uložiť do dočasného priečinka."));
            mPage->setStepIcon(2, WizardPage::Failed);
            if (mRun.options.autoRun)
                failAndQuit(mRun.options.gui ? 5000 : 500);
            else
                offerRetry(1);
            return;
        }
    }
    // Positions in mRun.downloads that got no transfer. They are completed only after the loop and
    // the first status text.
    QList<int> refused;
    for (int i = 0; i < mRun.downloads.size(); ++i) {
        // A reference, because the path, the job and the error are written back into the run's
        // list, where the later steps read them.
        DownloadItem& item = mRun.downloads[i];
        item.errCode = 0;
        item.errText.clear();
        const QUrl url(item.url);
        // Set before the address is checked, since completeDownload() removes the file at this
        // path for a refused item as well. The number handed over counts from 1.
        item.path = folder + QLatin1Char('/') + UpdaterDescription::packageFileName(i + 1, url);
        // Packages come only over https (plain http only from this computer).
        if (item.url.isEmpty() || !url.isValid() || !RUXAPI::isAllowedServiceUrl(url)) {
            qCWarning(lcWizard) << "Download refused:" << item.url;
            refused << i;
            continue;
        }
        // A positive result is the job's id, kept so that its report can be matched to the item. A
        // negative one serves below as the error code itself, and 0 becomes Refused.
        item.jobID = mDownloader->downloadFile(url, item.path);
        if (item.jobID <= 0)
            refused << i;
        else
            mRun.jobIndex.insert(item.jobID, i);
    }
    // Has to come before the refused items are completed: if all of them were refused, the last
    // one writes the failure text, and this line would then replace it with 0 of the total.
    setStatus(windowTr("Sťahujem súbory zo servera..\n\nDokončené: %1/%2").arg(0).arg(mRun.downloads.size()));
    // A download refused at once is finished and failed.
    for (int i : qAsConst(refused))
        completeDownload(i, mRun.downloads.at(i).jobID < 0 ? mRun.downloads.at(i).jobID : int(FailureWords::Refused));
}

// Returns an empty text for a package that may be used, or a short word for the fault, which
// downloadFinished() matches literally; a word changed here must be changed there too. The size is
// compared first because it needs no reading of the file.
QString WizardSteps::verifyPackage(const DownloadItem& item) const
{
    QFile file(item.path);
    if (item.size >= 0 && QFileInfo(item.path).size() != item.size)
        return QStringLiteral("size");
    // Without a listed hash the package passes only if the run does not require one; then the
    // size, if it was listed, is all that has been compared.
    if (item.sha256.isEmpty())
        return mRun.requireSha256 ? QStringLiteral("no sha256") : QString();
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex() == item.sha256 ? QString() : QStringLiteral("sha256");
}

// Matches a transfer's report to its package, checks the file and completes the item. The error
// code may change on the way: a transfer that ended with 0 still counts as failed when
// verifyPackage() finds a fault.
void WizardSteps::downloadFinished(int jobID, int errCode)
{
    qCDebug(lcWizardSteps) << "WizardSteps::downloadFinished(" << jobID << errCode << ")";
    if (mRun.finished)
        return;
    if (jobID == 0 || !mRun.jobIndex.contains(jobID)) {
        qCWarning(lcWizard) << "Download job" << jobID << "is not one of this update";
        return;
    }
    // take() removes the job, so a second report with the same id is turned away above and cannot
    // raise finishedCount twice.
    const int index = mRun.jobIndex.take(jobID);
    // The last transfer error is kept for the run, not per job, so its text and SSL codes are
    // attached only if its code is the one reported here. It is cleared afterwards whatever the
    // result, so that the next job cannot inherit it.
    if (errCode != 0 && errCode == mRun.lastTransferError) {
        mRun.downloads[index].errText = mRun.lastTransferText;
        mRun.downloads[index].sslCodes = mRun.lastTransferSsl;
    }
    mRun.lastTransferError = 0;
    mRun.lastTransferText.clear();
    mRun.lastTransferSsl.clear();
    if (errCode == 0) {
        const QString problem = verifyPackage(mRun.downloads.at(index));
        if (problem == QLatin1String("size"))
            errCode = FailureWords::SizeMismatch;
        else if (problem == QLatin1String("no sha256"))
            errCode = FailureWords::Sha256Missing;
        else if (!problem.isEmpty())
            errCode = FailureWords::Sha256Mismatch;
    }
    completeDownload(index, errCode);
}

// Must run exactly once per item and attempt, as it counts towards the end of the step. Failed
// files count as finished too: with 3 packages and one failure the count still reaches 3, and only
// then is the result decided.
void WizardSteps::completeDownload(int index, int errCode)
{
    DownloadItem& item = mRun.downloads[index];
    item.errCode = errCode;
    ++mRun.finishedCount;
    if (errCode != 0) {
        ++mRun.failedCount;
        qCWarning(lcWizard) << "Failed downloading file" << item.url << ", error code:" << errCode;
        // No partial or mismatching package is to stay where the apply step would look for it.
        QFile::remove(item.path);
    }
    setStatus(windowTr("Sťahujem súbory zo servera..\n\nDokončené: %1/%2").arg(mRun.finishedCount).arg(mRun.downloads.size()));
    checkDownloadsDone();
}

// One failure does not end the step early; the remaining transfers run to their end first, so that
// the message can name the full number of failed files.
void WizardSteps::checkDownloadsDone()
{
    if (mRun.finishedCount < mRun.downloads.size())
        return;
    if (mRun.failedCount > 0) {
        // The causes of the first few failed files, one line each.
        QStringList causes;
        for (const DownloadItem& item : qAsConst(mRun.downloads)) {
            if (item.errCode == 0)
                continue;
            const QUrl url(item.url);
            // The status is passed as 0, because only the item's error code is known at this
            // point.
            const QString cause = FailureWords::transferCause(item.errCode, 0, item.errText, url.host(), mRun.transferTimeoutMs,
                                                              item.sslCodes);
            qCWarning(lcWizard).noquote() << "Download of" << HttpManager::urlForLog(url) << "failed:" << cause
                                          << (item.errText.isEmpty() ? QString() : QStringLiteral("(%1)").arg(item.errText));
            // Every failure is logged, but the page lists three at most. With 5 failed files it
            // shows three causes and then the ellipsis below; with exactly 3 there is no ellipsis.
            if (causes.size() < 3)
                causes << QFileInfo(url.path()).fileName() + QStringLiteral(": ") + cause;
        }
        if (int(mRun.failedCount) > causes.size())
            causes << QStringLiteral("…");
        setStatus(windowTr("Sťahovanie zlyhalo, aktualizácia nemôže pokračovať!\n\nPočet nestiahnutých súborov: %1")
                          .arg(mRun.failedCount)
                  + QStringLiteral("\n\n") + causes.join(QLatin1Char('\n')));
        mPage->setStepIcon(2, WizardPage::Failed);
        if (mRun.options.autoRun)
            failAndQuit(mRun.options.gui ? 5000 : 500);
        else
            offerRetry(1);
    } else {
        setStatus(windowTr("Sťahovanie dokončené"));
        mPage->setStepIcon(2, WizardPage::Succeeded);
        after(mRun.options.gui ? 1000 : 100, &WizardSteps::gotoNextStep);
    }
}

// Only notes the step and relabels the button. The jump itself happens in gotoNextStep(), which
// also puts the caption back and disables Done.
void WizardSteps::offerRetry(quint16 step)
{
    mRun.retryStep = step;
    mPage->setNextText(windowTr("Skúsiť znova"));
    mPage->setNextEnabled(true);
}

// The caller has already put the reason into mRun.applyProblem and on the page. updateStep is 5 by
// now, so what follows the wait is the start of the service, which may have been stopped for this
// update.
void WizardSteps::applyFailed(int specifiedMs)
{
    mPage->setStepIcon(5, WizardPage::Failed);
    mPage->setDoneEnabled(true);
    if (!mRun.options.autoRun)
        offerRetry(1);
    mRun.afterFailure = WizardRun::AfterNothing;
    // A timer of its own rather than after(), because a tap has to be able to cut the wait short
    // and failurePending() has to ask whether it still runs. It is made at the first failure and
    // used again for later ones.
    if (!mFailureWait) {
        mFailureWait = new QTimer(this);
        mFailureWait->setSingleShot(true);
        connect(mFailureWait, &QTimer::timeout, this, &WizardSteps::passFailure);
    }
    mFailureWait->start(mRun.timing.ms(specifiedMs));
}

// Called by the timer or, before it fires, by a tap; stopping the timer keeps the second case from
// coming here twice.
void WizardSteps::passFailure()
{
    // On to the service step, with the failure on the page and the buttons
    // as they are; Try again is offered again at the end.
    mFailureWait->stop();
    // Without this gotoNextStep() would take the offered retry and jump to the downloads, leaving
    // the service stopped. The flag below must also be set before that call, or Continue would be
    // disabled.
    mRun.retryStep = -1;
    mRun.failurePassage = true;
    gotoNextStep();
}

// Covers both halves of the passage: the timer while the failure is being shown, then the flag
// while the service step runs. The timer pointer is null until an apply has failed for the first
// time.
bool WizardSteps::failurePending() const
{
    return mRun.failurePassage || (mFailureWait && mFailureWait->isActive());
}

// The tap is only remembered here; showEnd() carries it out after the service step. If that step
// is already under way nothing more is started, since showEnd() will find the tap.
void WizardSteps::takeTapOnFailure(int tapped)
{
    // Taken: neither button answers again before it is done, and the
    // service step runs now if it has not begun.
    mRun.afterFailure = WizardRun::AfterFailure(tapped);
    mPage->setDoneEnabled(false);
    mPage->setNextEnabled(false);
    if (!mRun.failurePassage)
        passFailure();
}

// ---- process check, service, unpacking ------------------------------------------------

QString WizardSteps::runProgramPath() const
{
    // An empty result means that there is no usable path: none was given, it is absolute, or it
    // has a ".." part. A relative one is joined to the program folder, so "bin/tool" is looked for
    // below installDir.
    if (mRun.options.runPath.isEmpty() || QDir::isAbsolutePath(mRun.options.runPath) || QFileInfo(mRun.options.runPath).isAbsolute())
        return QString();
    // Split at both kinds of slash, so that "bin\..\tool" is recognised on every platform. Whole
    // parts are compared, so a name such as "a..b" is still accepted.
    const QStringList parts = mRun.options.runPath.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    if (parts.contains(QStringLiteral("..")))
        return QString();
    return cleanSlashes(mRun.installDir + QLatin1Char('/') + mRun.options.runPath);
}

// Each call is one check; processChecks numbers them so that an automatic run can give up after
// the tenth.
void WizardSteps::checkRunningProcesses()
{
    ++mRun.processChecks;
    qCDebug(lcWizardSteps) << "WizardSteps::checkRunningProcesses() - " << mRun.processChecks;
    if (mRun.finished)
        return;
    const SuitePrograms::Found found = SuitePrograms::find(mRun.options.runPath.isEmpty() ? QString() : runProgramPath(), mRun.options.runTitle, mRun.installDir);
    mRun.blocking = found.detailed;
    if (!found.listed) {
        setStatus(windowTr("Kontrola procesov zlyhala!"));
        mPage->setStepIcon(3, WizardPage::Failed);
        checkRunningProcesses_checkCount();
        return;
    }
    // Refers into found, which has to live as long as this name is used. The page shows these
    // names, whereas the log gets the more detailed list kept in mRun.blocking.
    const QStringList& blocking = found.names;
    if (blocking.isEmpty()) {
        setStatus(windowTr("Procesy sú OK"));
        mPage->setStepIcon(3, WizardPage::Succeeded);
        after(mRun.options.gui ? 1000 : 100, &WizardSteps::gotoNextStep);
        return;
    }
    if (blocking.size() == 1) {
        setStatus(windowTr("Pred pokračovaním je potrebné ukončiť aplikáciu %1!").arg(blocking.first()));
    } else {
        QString list;
        for (const QString& name : qAsConst(blocking))
            list += QStringLiteral(" - ") + name + QLatin1Char('\n');
        setStatus(windowTr("Pred pokračovaním je potrebné ukončiť aplikácie:\n%1").arg(list));
    }
    mPage->setStepIcon(3, WizardPage::Failed);
    // From 3 back to 2, so that the next gotoNextStep(), by timer or by Continue, checks again
    // instead of stopping the service under programs still running.
    --mRun.updateStep;
    checkRunningProcesses_checkCount();
}

// Decides how a check that did not succeed goes on. Interactively the user closes the programs and
// taps Continue, as often as needed. An automatic run waits and goes on by itself: checks 1 to 9
// schedule another call, the 10th ends the run with ExitIncomplete.
void WizardSteps::checkRunningProcesses_checkCount()
{
    if (mRun.options.autoRun) {
        const int ms = mRun.options.gui ? 5000 : 100;
        if (mRun.processChecks > 9) {
            // The suite's program still runs: nothing is started again.
            qCWarning(lcWizard).noquote() << QStringLiteral("Process check gave up after %1 checks %2 ms apart: %3")
                                                     .arg(mRun.processChecks)
                                                     .arg(mRun.timing.ms(ms))
                                                     .arg(mRun.blocking.isEmpty() ? QStringLiteral("the process list could not be read")
                                                                              : mRun.blocking.join(QStringLiteral(", "))
                                                                                        + QStringLiteral(" still running"));
            // Written out instead of using after(), which takes only calls without arguments.
            QTimer::singleShot(mRun.timing.ms(ms), this, [this]() { quit(ExitIncomplete); });
        } else {
            after(ms, &WizardSteps::gotoNextStep);
        }
    } else {
        mPage->setNextEnabled(true);
    }
}

// Asks the service to stop and polls until it has. A service that is missing or already stopped is
// no failure: the step goes on without an icon.
void WizardSteps::stopZHL()
{
    qCDebug(lcWizardSteps) << "WizardSteps::stopZHL()";
    if (mRun.finished)
        return;
    setStatus(windowTr("Kontrolujem ZHL službu.."));
    if (!ServerSetup::isServiceInstalled(serviceName())) {
        mPage->setStepIcon(4, WizardPage::NoIcon);
        setStatus(windowTr("ZHL služba nieje nainštalovaná"));
        // There is nothing to start again, so startZHL() will pass by as well.
        mRun.serviceWasRunning = false;
        after(500, &WizardSteps::gotoNextStep);
        return;
    }
    // Once it was found running, it is started again after unpacking.
    mRun.serviceWasRunning = mRun.serviceWasRunning || ServerSetup::isServiceRunning(serviceName());
    // serviceWasRunning may be true even so: in a second round or after a retry the service can be
    // stopped by now because this run stopped it, and it must still be started at the end.
    if (!ServerSetup::isServiceRunning(serviceName())) {
        mPage->setStepIcon(4, WizardPage::NoIcon);
        setStatus(windowTr("ZHL služba nieje spustená"));
        after(500, &WizardSteps::gotoNextStep);
        return;
    }
    setStatus(windowTr("Zastavujem ZHL službu.."));
    mServerSetup->stopService(serviceName());
    // Up to 10 polls 2 s apart, about 20 s in all. The loop runs in the GUI thread, so events are
    // processed on each pass to keep the page drawn.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        pause(2000);
        if (!ServerSetup::isServiceRunning(serviceName())) {
            mPage->setStepIcon(4, WizardPage::Succeeded);
            setStatus(windowTr("ZHL služba zastavená"));
            after(mRun.options.gui ? 3000 : 300, &WizardSteps::gotoNextStep);
            return;
        }
    }
    mPage->setStepIcon(4, WizardPage::Failed);
    if (mRun.options.autoRun) {
        // A round is one stop request with its 10 polls. An automatic run makes up to 10 rounds,
        // so it polls for about 200 s before giving up.
        ++mRun.stopRounds;
        qCWarning(lcWizard).noquote() << QStringLiteral("Service %1 still running after a stop request and 10 polls 2 s apart (round %2 of 10)")
                                                 .arg(serviceName())
                                                 .arg(mRun.stopRounds);
        if (mRun.stopRounds >= 10) {
            qCWarning(lcWizard).noquote() << QStringLiteral("Service %1 did not stop: asked to stop it %2 times, each followed by "
                                                            "10 polls 2 s apart; giving up, nothing unpacked")
                                                     .arg(serviceName())
                                                     .arg(mRun.stopRounds);
            setStatus(windowTr("ZHL službu sa nepodarilo zastaviť!"));
            // Ends the run before the apply step, so no package is put in place while the service
            // still runs.
            failAndQuit(mRun.options.gui ? 5000 : 500);
            return;
        }
        // From 4 back to 3: the whole step runs again, including a new stop request.
        --mRun.updateStep;
        after(mRun.options.gui ? 3000 : 300, &WizardSteps::gotoNextStep);
    } else {
        // Here updateStep stays at 4: Continue goes on to the apply step and the service is not
        // polled again.
        askForHand(windowTr("ZHL službu sa nepodarilo zastaviť, zastavte ju manuálne a potom kliknite na tlačidlo "));
    }
}

// The request has to end where the quoted caption of the button can follow it. The machine then
// waits, with no timer running, until Continue is tapped.
void WizardSteps::askForHand(const QString& request)
{
    // The user does it by hand and goes on with Continue.
    setStatus(request + QStringLiteral("\"") + windowTr("Pokračovať") + QStringLiteral("\".\n\n")
              + windowTr("Názov ZHL služby: %1").arg(serviceName()));
    // Only startZHL() can arrive here during a passage. With the flag cleared, showEnd() writes
    // the apply's failure again in place of this request. The caption has to be set back because
    // the button still reads as the retry, while retryStep is already -1 and a tap goes on to the
    // end.
    if (mRun.failurePassage) {
        // After a failure: the request is new, so a tap made before it is
        // not done; Done ends the run as it is.
        mRun.failurePassage = false;
        mRun.afterFailure = WizardRun::AfterNothing;
        mPage->setNextText(windowTr("Pokračovať"));
        mPage->setDoneEnabled(true);
    }
    mPage->setNextEnabled(true);
}

// Chooses how the packages get into the program folder: through the system's step when a switch
// command is set, otherwise by this process with 7za.
void WizardSteps::applyUpdates()
{
    qCDebug(lcWizardSteps) << "WizardSteps::applyUpdates()";
    qCDebug(lcWizardSteps) << "files:" << mRun.downloads.size();
    if (mRun.finished)
        return;
    // Both results are reset first, since a retry comes through here again: an old applyProblem
    // would make showEnd() report a failure after a successful second attempt.
    mRun.allApplied = false;
    mRun.applyProblem.clear();
    if (mRun.downloads.isEmpty()) {
        setStatus(windowTr("Zoznam súborov je prázdny!"));
        mPage->setStepIcon(5, WizardPage::Failed);
        if (mRun.options.autoRun)
            after(mRun.options.gui ? 5000 : 500, &WizardSteps::gotoNextStep);
        return;
    }
    if (!mRun.switchCommand.isEmpty()) {
        applyStaged();
        return;
    }
    const QString sevenZip = Unpacker::findSevenZip(mRun.installDir);
    qCDebug(lcWizardSteps) << "unzip program:   " << sevenZip;
    qCDebug(lcWizardSteps) << "target directory:" << mRun.installDir;
    const QFileInfo zipInfo(sevenZip);
    // A path alone is not enough; it must be an existing file that may be executed. This is tested
    // before anything is touched, so the program folder is still as it was.
    if (sevenZip.isEmpty() || !zipInfo.isFile() || !zipInfo.isExecutable()) {
        qCWarning(lcWizard).noquote() << "Update not applied: no 7za in" << mRun.installDir << "or on the PATH";
        mRun.applyProblem = windowTr("Aplikovanie aktualizácií nemôže pokračovať - správca balíkov chýba, alebo je poškodený!");
        setStatus(mRun.applyProblem);
        // The service starts again; the end offers to try again.
        applyFailed(mRun.options.gui ? 3000 : 500);
        return;
    }
    applyInPlace(sevenZip);
}

// Runs the whole apply within this call, in the GUI thread. The page stays alive only through the
// progress callback, which processes events each time it is called.
void WizardSteps::applyInPlace(const QString& sevenZip)
{
    const int total = mRun.downloads.size();
    setStatus(windowTr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(0).arg(total));
    QCoreApplication::processEvents();

    // Local to this call, as is the callback that captures this and total, so neither outlives the
    // run.
    InPlaceApply apply(mRun.installDir, mRun.unpackLimitMs);
    apply.setSwitchObserver(mRun.switchObserver, mRun.switchByExchange);
    apply.setProgress([this, total](int handled) {
        // A report of 0 packages leaves the text alone and only lets events through.
        if (handled > 0)
            setStatus(windowTr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(handled).arg(total));
        QCoreApplication::processEvents();
    });
    const QString from = UpdaterDescription::moduleTitle(mRun.module) + QLatin1Char(' ') + mRun.currentUpdate.from;
    const QString to = UpdaterDescription::moduleTitle(mRun.module) + QLatin1Char(' ') + mRun.currentUpdate.to;
    // All or nothing: either every package is in and allApplied leads showEnd() to the done page,
    // or the attempt counts as failed as a whole and nothing of it is kept.
    if (apply.run(sevenZip, mRun.downloads, from, to)) {
        mRun.anythingUnpacked = true;
        mPage->setStepIcon(5, WizardPage::Succeeded);
        mRun.allApplied = true;
        after(mRun.options.gui ? 2000 : 200, &WizardSteps::gotoNextStep);
        return;
    }
    // Nothing of the update is in the program folder.
    qCWarning(lcWizard).noquote() << "DONE Updates: 0 /" << total << "- the program folder is unchanged";
    // From here on the whole text of the page.
    mRun.applyProblem = windowTr("Aplikovanie aktualizácií zlyhalo!") + QStringLiteral("\n\n") + apply.problem();
    setStatus(mRun.applyProblem);
    // The service starts again either way; the end offers to try again.
    applyFailed(mRun.options.gui ? 5000 : 500);
}

// Hands the downloaded packages to the system's step and waits for its outcome. File names are
// enough, because startDownloader() has put the files into the staging folder for this case.
void WizardSteps::applyStaged()
{
    StagedSwitch staged(mRun.stagingDir, mRun.switchCommand, mRun.resultFile, mRun.unpackLimitMs);
    QStringList names;
    for (const DownloadItem& item : qAsConst(mRun.downloads))
        names << QFileInfo(item.path).fileName();
    setStatus(windowTr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(0).arg(mRun.downloads.size()));
    QCoreApplication::processEvents();
    const StagedSwitch::Outcome outcome = staged.run(mRun.listedUpdates, names);
    // Called whatever the outcome. A retry does not depend on what was there, since it starts at
    // the downloads, which prepare the folder and fetch the packages again.
    staged.clear();
    if (outcome.switched) {
        qCDebug(lcWizardSteps).noquote() << "Program folder" << mRun.installDir << outcome.logged;
        mRun.anythingUnpacked = true;
        mRun.allApplied = true;
        setStatus(windowTr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(mRun.downloads.size()).arg(mRun.downloads.size()));
        mPage->setStepIcon(5, WizardPage::Succeeded);
        after(mRun.options.gui ? 2000 : 200, &WizardSteps::gotoNextStep);
        return;
    }
    qCWarning(lcWizard).noquote() << "Update not applied, the switch of" << mRun.installDir << "did not happen:" << outcome.logged;
    qCWarning(lcWizard).noquote() << "DONE Updates: 0 /" << mRun.downloads.size() << "- the program folder is unchanged";
    // The outcome carries two texts: logged goes to the log above, shown goes to the page.
    mRun.applyProblem = windowTr("Aplikovanie aktualizácií zlyhalo!") + QStringLiteral("\n\n") + outcome.shown;
    setStatus(mRun.applyProblem);
    applyFailed(mRun.options.gui ? 5000 : 500);
}

// Also runs after a failed apply, so that the service does not stay down; the texts then appear
// under the failure.
void WizardSteps::startZHL()
{
    qCDebug(lcWizardSteps) << "WizardSteps::startZHL()";
    if (mRun.finished)
        return;
    // Only a service that stopZHL() found running is started. One that was already stopped before
    // the update stays stopped.
    if (!mRun.serviceWasRunning) {
        mPage->setStepIcon(6, WizardPage::NoIcon);
        after(500, &WizardSteps::gotoNextStep);
        return;
    }
    setStatus(windowTr("Spúšťam ZHL službu.."));
    QCoreApplication::processEvents();
    ServerSetup::startService(serviceName(), false);
    // One start request, then up to 15 polls 1 s apart. Unlike the stop there are no further
    // rounds.
    for (int i = 0; i < 15; ++i) {
        QCoreApplication::processEvents();
        pause(1000);
        if (ServerSetup::isServiceRunning(serviceName())) {
            mPage->setStepIcon(6, WizardPage::Succeeded);
            setStatus(windowTr("ZHL služba spustená"));
            after(mRun.options.gui ? 3000 : 300, &WizardSteps::gotoNextStep);
            return;
        }
    }
    mPage->setStepIcon(6, WizardPage::Failed);
    // Noted for the end of the run, which goes on regardless: the packages have been dealt with by
    // now, so an automatic run still proceeds to showEnd().
    mRun.serviceFailed = true;
    qCWarning(lcWizard).noquote() << QStringLiteral("Service %1 did not start: asked to start it once, then polled 15 times 1 s apart")
                                             .arg(serviceName());
    if (mRun.options.autoRun) {
        setStatus(windowTr("ZHL službu sa nepodarilo spustiť!"));
        after(mRun.options.gui ? 5000 : 300, &WizardSteps::gotoNextStep);
    } else {
        askForHand(windowTr("ZHL službu sa nepodarilo spustiť, spustite ju manuálne a potom kliknite na tlačidlo "));
    }
}
