/*
 * Brings an update run from its arguments to the first page, supplies the page's texts and ends
 * the run. init() finds the install folder, reads the settings and turns the arguments into an
 * update or a refusal; an automatic run then goes on by itself, another one waits for next(). The
 * run's state is kept in mRun and what is displayed in mPage. While a failure is pending, next()
 * and done() hand the tap to the failure handling. done() and failAndQuit() both finish through
 * quit(), which lets a run end once.
 */
#include "WizardSteps.h"

#include "DownloadFolder.h"
#include "Downloader.h"
#include "Globals.h"
#include "LogUnit.h"
#include "RUXAPI.h"
#include "FirewallControl.h"
#include "FolderSwitch.h"
#include "ServerSetup.h"
#include "RootUpdateSettings.h"
#include "ServiceControl.h"
#include "StagedApply.h"
#include "SuiteHelpers.h"
#include "UpdaterDescription.h"
#include "UpdaterProxy.h"
#include "UpdaterSettings.h"
#include "Verbosity.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

#include <unistd.h>

TEV_LOG_UNIT(lcWizard, "updater.wizard")

namespace {
// Filled by one arg() call with two strings, so a "%2" inside the first version is not replaced in
// its turn. It is HTML, so the versions are escaped before they go in.
const QString VERSION_TEMPLATE = QStringLiteral("<html><head/><body>%1 <strong><big>&rarr;</big></strong> %2</body></html>");
} // namespace

QString WizardSteps::windowTr(const char* source)
{
    // The texts keep the dialog's translation context ("Window" in updater_*.ts).
    return QCoreApplication::translate("Window", source);
}

QString WizardSteps::serviceName()
{
    return QStringLiteral("ZHL");
}

QString WizardSteps::cleanSlashes(const QString& path)
{
    // Works on the text alone, without looking at the disk: "/opt/ozr/server/../bin" gives
    // "/opt/ozr/bin", and links stay unresolved. checkServiceFolder() compares paths by their
    // beginning and needs both sides in this form.
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

WizardSteps::WizardSteps(QObject* parent)
    : QObject(parent)
    , mPage(new WizardPage(this))
    , mTempDir(new QTemporaryDir(QDir::tempPath() + QLatin1Char('/') + DownloadFolder::prefix() + QStringLiteral("XXXXXX")))
    , mTranslator(new QTranslator(this))
{
    // The update service's client is there from the start (init() sets it up),
    // so that a list reply can be handed in before.
    mRuxApi = new RUXAPI(this);
    connect(mRuxApi, &RUXAPI::upsGetResponse, this, &WizardSteps::upsGetResponse);
    mPage->setNextText(windowTr("Pokračovať"));
    mRun.downloadFolder = mTempDir->path();
    // Locked as soon as the folder exists, before init() clears what earlier runs left behind. The
    // result is a file descriptor, held until the destructor closes it.
    if (mTempDir->isValid())
        mDownloadLock = DownloadFolder::lock(mTempDir->path());
    // Defaults that can be replaced before init(). quit() and support() go through these two, so a
    // test can run them without ending the program or opening a browser.
    mRun.quit = [](int code) { QCoreApplication::exit(code); };
    mRun.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

WizardSteps::~WizardSteps()
{
    delete mSettings;
    delete mTempDir; // removes the downloaded packages with it
    // Closed after the folder is removed, so that the lock covers the folder for as long as it
    // exists.
    if (mDownloadLock >= 0)
        ::close(mDownloadLock);
}

QVariant WizardSteps::setting(const QString& key, const QVariant& defaultValue) const
{
    // mSettings is not checked: it exists from openSettings() on, so nothing may ask for a setting
    // before that point of init().
    return mSettings->value(key, defaultValue);
}

// ---- start-up -------------------------------------------------------------------

void WizardSteps::init(const QStringList& arguments, const QString& programDir)
{
    mRun.arguments = arguments;
    // The order matters: openSettings() needs the install folder, setting() needs openSettings(),
    // and createTransfers() and the ServerSetup below use what readServiceSettings() and
    // configureServer() store.
    findFolders(programDir);
    openSettings();
    Verbosity::apply(setting(QStringLiteral("global/debugLevel"), 1u).toUInt());
    loadTranslation();
    readServiceSettings();
    configureServer();

    // Entry 0 is skipped. Two or more further entries are the versions and an optional module, a
    // single one is the path of a description; with none, the module stays empty and no update is
    // set.
    if (arguments.size() >= 3)
        readVersionArguments(arguments);
    else if (arguments.size() == 2)
        readDescription(arguments.at(1));
    if (mSettings->root().state() == RootUpdateSettings::Refused) {
        // Whoever could change that file could choose what gets installed.
        qCCritical(lcWizard).noquote() << "Update refused: the update settings" << mSettings->root().problem();
        mRun.descriptionProblem = mSettings->root().problemInWords();
    }
    if (!mRun.descriptionProblem.isEmpty())
        refuseUpdate(mRun.descriptionProblem);

    prepareFirstPage();
    createTransfers();
    mPage->setShownPage(WizardPage::UpdatePage);
    mServerSetup = new ServerSetup(mRun.installDir + QStringLiteral("/server"), mServerOptions, this);
    // Has to follow the arguments: a description can change the options, and this may switch the
    // service off again.
    checkServiceFolder();

    mRun.processChecks = 0;
    if (mRun.options.autoRun && mSettings->root().state() == RootUpdateSettings::Refused) {
        // With a window the refusal stays readable for 5000 ms before the program ends; without
        // one the wait is 500 ms. Both pass through mRun.timing.
        failAndQuit(mRun.options.gui ? 5000 : 500);
    } else if (mRun.options.autoRun) {
        after(100, &WizardSteps::gotoNextStep);
        mPage->setSupportEnabled(false);
    }
}

void WizardSteps::findFolders(const QString& programDir)
{
    QDir dir(programDir);
    // "/opt/ozr/updater" (or "Updater") gives "/opt/ozr"; a folder of another name is itself taken
    // as the install folder.
    if (dir.dirName().toLower() == QLatin1String("updater"))
        dir.cdUp();
    mRun.installDir = cleanSlashes(dir.absolutePath());
    // What a killed run left: its download folder, and a half-made or
    // half-switched program folder (completed or undone here).
    DownloadFolder::removeStale(mRun.downloadFolder, DownloadFolder::endBlockedCopies());
    FolderSwitch(mRun.installDir).recover();
}

void WizardSteps::openSettings()
{
    mSettings = new UpdaterSettings(mRun.installDir, mRun.rootSettingsPath, mRun.rootOwner);
    // Written before the verbosity is read from the settings.
    if (mSettings->root().trusted())
        qCDebug(lcWizard).noquote() << "Update settings from" << mSettings->root().path();
}

void WizardSteps::loadTranslation()
{
    // The texts are written in Slovak; "updater_en" carries English, and
    // "updater_sk" corrects the Slovak ones. Without it the own texts stay.
    const QString language = setting(QStringLiteral("global/language"), QStringLiteral("EN")).toString().toUpper();
    // A language other than SK, "DE" for instance, gets the English file; the upper case above
    // lets "sk" match.
    const QString translation = language == QLatin1String("SK") ? QStringLiteral("updater_sk")
                                                                : QStringLiteral("updater_en");
    // The working directory is tried before the built-in resource, so a file put there takes
    // precedence. A translator that loads but cannot be installed ends in the warning too.
    if ((mTranslator->load(translation, QDir::currentPath())
         || mTranslator->load(translation, QStringLiteral(":/i18n")))
        && QCoreApplication::installTranslator(mTranslator)) {
        // The texts follow the language at once; a dialog takes its language
        // change now, so that the window is laid out with them when first shown.
        retranslate();
        emit translationInstalled();
    } else {
        qCWarning(lcWizard).noquote() << QStringLiteral("File '%1.qm' not loaded!").arg(translation);
    }
}

void WizardSteps::readServiceSettings()
{
    UpdaterProxy::apply([this](const QString& key, const QVariant& defaultValue) { return setting(key, defaultValue); },
                        &mProxy);

    // The update web service, its credentials and the limits of this program.
    mRun.user = setting(QStringLiteral("update/user"), QString()).toString();
    mRun.token = setting(QStringLiteral("update/token"), QString()).toString();
    mRun.serviceUrl =
            setting(QStringLiteral("update/serviceUrl"), QStringLiteral("https://ups.zorvandek.sk/v1")).toString();
    mRun.downloadBase = setting(QStringLiteral("update/downloadUrl"), QStringLiteral("https://ups.zorvandek.sk/download"))
                            .toString();
    while (mRun.downloadBase.endsWith(QLatin1Char('/')))
        mRun.downloadBase.chop(1);
    // The cap comes before the conversion to milliseconds: 5000 s becomes 3600 s and so 3600000
    // ms, and the 86400 s allowed for unpacking give 86400000 ms, both within an int.
    mRun.transferTimeoutMs = int(qMin(3600u, setting(QStringLiteral("update/timeout"), 60u).toUInt())) * 1000;
    mRun.unpackLimitMs = int(qMin(86400u, setting(QStringLiteral("update/unpackTimeout"), 300u).toUInt())) * 1000;
    mRun.requireSha256 = setting(QStringLiteral("update/requireSha256"), false).toBool();
    // The system switches the program folder only as the administrator's file says.
    if (mSettings->root().trusted()) {
        mRun.switchCommand = setting(QStringLiteral("update/switchCommand"), QString()).toString().trimmed();
        mRun.stagingDir = setting(QStringLiteral("update/stagingDir"), StagedApply::defaultStagingDir()).toString();
        mRun.resultFile = setting(QStringLiteral("update/resultFile"), StagedApply::defaultResultFile()).toString();
    }
}

void WizardSteps::configureServer()
{
    ServiceControl::configure(setting(QStringLiteral("update/serviceBackend"), QStringLiteral("systemd")).toString(),
                              setting(QStringLiteral("update/serviceState"), QString()).toString(),
                              setting(QStringLiteral("update/serviceRegistry"), mRun.installDir + QStringLiteral("/server/services"))
                                      .toString());
    FirewallControl::configure(setting(QStringLiteral("firewall/program"), QStringLiteral("nft")).toString(),
                               setting(QStringLiteral("firewall/table"), QStringLiteral("inet filter")).toString(),
                               setting(QStringLiteral("firewall/chain"), QStringLiteral("input")).toString());
    ServerSetup::setNginxProgram(setting(QStringLiteral("server/nginx"), QString()).toString());
    mServerOptions.mysqldProgram = setting(QStringLiteral("server/mysqld"), QString()).toString();
    mServerOptions.httpdProgram = setting(QStringLiteral("server/httpd"), QString()).toString();
    mServerOptions.msmtpProgram = setting(QStringLiteral("server/msmtp"), QString()).toString();
    // Unlike the transfer limit, this one has a floor too: 0, or text that is no number, gives 1
    // s, and 5000 gives 3600 s.
    mServerOptions.opensslLimitMs =
            int(qBound(1u, setting(QStringLiteral("server/opensslTimeout"), 120u).toUInt(), 3600u)) * 1000;
    supportChatHost = setting(QStringLiteral("support/chatHost"), supportChatHost).toString();
    customerCompany = setting(QStringLiteral("support/company"), customerCompany).toString();
    customerMail = setting(QStringLiteral("support/mail"), customerMail).toString();
}

// An update given by the arguments: the versions and the module.
void WizardSteps::readVersionArguments(const QStringList& arguments)
{
    mRun.fromVersion = arguments.at(1);
    mRun.toVersion = arguments.at(2);
    mRun.module = arguments.size() > 3 ? arguments.at(3).toLower() : QStringLiteral("ozr");
    if (!UpdaterDescription::isPlainToken(mRun.module) || !UpdaterDescription::isPlainToken(mRun.fromVersion) || !UpdaterDescription::isPlainToken(mRun.toVersion)) {
        qCCritical(lcWizard) << "Update refused: module and versions must be plain tokens:" << mRun.module << mRun.fromVersion
                             << mRun.toVersion;
        std::fprintf(stderr, "Update refused: module and versions must be plain tokens (letters, digits, '.', '_', '-')\n");
        mRun.descriptionProblem = windowTr("modul a verzie môžu obsahovať len písmená, číslice, \".\", \"_\" a \"-\"");
        // Emptied so that the refused text reaches neither the page nor currentUpdate. The method
        // runs on with blank versions, and init() refuses the run because descriptionProblem is
        // set.
        mRun.fromVersion.clear();
        mRun.toVersion.clear();
        mRun.module = QStringLiteral("ozr");
    }
    bool a = false;
    bool b = false;
    const uint from = mRun.fromVersion.toUInt(&a);
    const uint to = mRun.toVersion.toUInt(&b);
    // "12" and "15" count as ids and leave the version text blank. With "12" and "2.0" the flag is
    // false and the page shows both with an arrow, yet fromId is still 12 while toId is 0.
    mRun.versionIds = a && b && from != 0 && to != 0;
    if (mRun.versionIds)
        mPage->setVersionText(QString());
    else
        mPage->setVersionText(VERSION_TEMPLATE.arg(mRun.fromVersion.toHtmlEscaped(), mRun.toVersion.toHtmlEscaped()));
    setGuiNames();
    mRun.currentUpdate.sw = mRun.module;
    mRun.currentUpdate.from = mRun.fromVersion;
    mRun.currentUpdate.fromId = a ? from : 0;
    mRun.currentUpdate.to = mRun.toVersion;
    mRun.currentUpdate.toId = b ? to : 0;
}

// An update given by a description file (JSON).
void WizardSteps::readDescription(const QString& path)
{
    // While remove is set, done() deletes the description, and so does failAndQuit() in an
    // automatic run. A description that cannot be taken resets it below, so its file stays.
    mRun.options.remove = true;
    if (parseJSONFile(path)) {
        setGuiNames();
        processNextUpdate();
        // The first update has just been taken out, so a remainder means two or more: the line for
        // one pair of versions is then hidden. A single update shows its own.
        if (!mRun.pendingUpdates.isEmpty()) {
            mPage->setVersionShown(false);
        } else {
            setGuiNames();
            mPage->setVersionText(
                    VERSION_TEMPLATE.arg(mRun.currentUpdate.from.toHtmlEscaped(), mRun.currentUpdate.to.toHtmlEscaped()));
        }
        if (mRun.options.autoRun && mRun.options.gui)
            mPage->showAutoRun();
    } else {
        mRun.options.remove = false;
        qCCritical(lcWizard) << "Parse JSON FAILED!";
    }
}

void WizardSteps::prepareFirstPage()
{
    // A terminal without a model text names its program by the program's file.
    if (mRun.options.runTitle.trimmed().isEmpty())
        mRun.options.runTitle = QFileInfo(mRun.options.runPath).completeBaseName();
    if (mRun.options.runTitle.trimmed().isEmpty())
        mRun.options.runTitle = UpdaterDescription::moduleTitle(mRun.module.isEmpty() ? QStringLiteral("ozr") : mRun.module);
    // Writes the ready text again, as it names the run title that may just have been filled in.
    // After a refusal the status holds the reason and must stay.
    if (!mPage->stepStarted() && !mRun.module.isEmpty())
        setGuiNames();

    mPage->setUpdatesListShown(!mRun.pendingUpdates.isEmpty());
    mPage->setRunChecked(mRun.options.runEnabled);
    mPage->setRunText(windowTr("Spustiť program %1 po ukončení sprevodcu").arg(mRun.options.runTitle));
}

void WizardSteps::createTransfers()
{
    mRuxApi->mDebugLevel = quint8(debugLevel & 0xff);
    mRuxApi->setBaseUrl(mRun.serviceUrl);
    mRuxApi->setTransferTimeout(mRun.transferTimeoutMs);

    mDownloader = new Downloader(this, HttpManager::Updater);
    mDownloader->setTransferTimeout(mRun.transferTimeoutMs);
    // The downloader tells the network layer's text just before it reports the job.
    connect(mDownloader, &Downloader::replyError, this, [this](int code, const QString& text, const QVariantList& ssl) {
        mRun.lastTransferError = code;
        mRun.lastTransferText = text;
        // Emptied first, so that the codes belong to the same failure as the number and text
        // above, not to an earlier one.
        mRun.lastTransferSsl.clear();
        for (const QVariant& c : ssl)
            mRun.lastTransferSsl << c.toInt();
    });
    connect(mDownloader, &Downloader::downloadFinished, this, &WizardSteps::downloadFinished);
}

void WizardSteps::checkServiceFolder()
{
    mRun.serviceWasRunning = false;
    if (mRun.options.service) {
        if (ServerSetup::isServiceInstalled(serviceName())) {
            const QString servicePath = cleanSlashes(ServerSetup::serviceFilePath(serviceName()));
            // The added slash keeps a neighbour out: with "/opt/ozr" as install folder,
            // "/opt/ozr2/server/x" does not match. Such a service is left alone and the run goes
            // on without the service steps.
            if (!servicePath.startsWith(mRun.installDir + QLatin1Char('/'))) {
                qCWarning(lcWizard) << "Service path (" << QDir::toNativeSeparators(servicePath)
                                    << ") does NOT contain update path (" << QDir::toNativeSeparators(mRun.installDir)
                                    << ") - forcing NO service";
                mRun.options.service = false;
            }
        } else {
            qCWarning(lcWizard) << "Service is NOT installed - forcing NO service";
            mRun.options.service = false;
        }
    }
}

bool WizardSteps::parseJSONFile(const QString& path)
{
    qCDebug(lcWizardSteps) << "WizardSteps::parseJSONFile(" << path << ")";
    return UpdaterDescription::read(path, &mRun.pendingUpdates, &mRun.options, &mRun.descriptionProblem);
}

void WizardSteps::refuseUpdate(const QString& reason)
{
    qCWarning(lcWizard).noquote() << "Update refused:" << reason;
    mPage->setStepIcon(1, WizardPage::Failed);
    // Goes through setStatus(), which marks a step as started, so setGuiNames() cannot put the
    // ready text over the reason. retranslate() likewise keeps the button disabled.
    setStatus(windowTr("Popis aktualizácie sa nedá použiť: %1").arg(reason));
    mPage->setNextEnabled(false);
}

void WizardSteps::processNextUpdate()
{
    if (mRun.pendingUpdates.isEmpty())
        return;
    qCDebug(lcWizardSteps) << "WizardSteps::processNextUpdate()";
    mRun.currentUpdate = mRun.pendingUpdates.takeFirst();
    if (mRun.currentUpdate.fromId != 0 && mRun.currentUpdate.toId != 0) {
        mRun.fromVersion = QString::number(mRun.currentUpdate.fromId);
        mRun.toVersion = QString::number(mRun.currentUpdate.toId);
    } else {
        mRun.fromVersion = mRun.currentUpdate.from;
        mRun.toVersion = mRun.currentUpdate.to;
    }
    mRun.module = mRun.currentUpdate.sw;
    bool a = false;
    bool b = false;
    const uint from = mRun.currentUpdate.from.toUInt(&a);
    const uint to = mRun.currentUpdate.to.toUInt(&b);
    mRun.versionIds = a && b && from != 0 && to != 0;
}

// ---- names and texts --------------------------------------------------------------

void WizardSteps::setGuiNames()
{
    applyNames();
    if (!mPage->stepStarted()) {
        const QString name = UpdaterDescription::moduleTitle(mRun.module.toLower());
        mPage->setReadyText(
                windowTr("<html><head/><body><p><span style=\" font-weight:600;\">Sprievodca je pripravený na aktualizáciu "
                         "%1.</span></p><p>Pre úspešnú aktualizáciu je potrebné pripojenie k internetu.</p><p>Pred "
                         "aktualizáciou je potrebné ukončiť %2.</p><p>Aktualizáciu zahájite kliknutím na tlačidlo "
                         "&quot;Pokračovať&quot;</p></body></html>")
                        .arg(name.toHtmlEscaped(), mRun.options.runTitle.toHtmlEscaped()));
    }
}

void WizardSteps::applyNames()
{
    const QString name = UpdaterDescription::moduleTitle(mRun.module.toLower());
    mPage->setNames(windowTr("Sprievodca aktualizáciou %1").arg(name), windowTr("Aktualizácia %1").arg(name));
    mPage->setDoneText(windowTr("<html><head/><body><p align=\"center\">Sprievodca dokončil aktualizáciu %1<br/>pokračujte "
                         "stlačením tlačidla &quot;Hotovo&quot;</p></body></html>")
                        .arg(name.toHtmlEscaped()));
}

void WizardSteps::retranslate()
{
    if (!mRun.module.isEmpty())
        setGuiNames();
    mPage->setRunText(windowTr("Spustiť program %1 po ukončení sprevodcu").arg(mRun.options.runTitle));
    // One button carries two meanings; its text has to match retryStep, where -1 means that no
    // repeat is offered.
    mPage->setNextText(mRun.retryStep >= 0 ? windowTr("Skúsiť znova") : windowTr("Pokračovať"));
    if (!mRun.descriptionProblem.isEmpty())
        mPage->setNextEnabled(false);
}

// ---- what the page shows --------------------------------------------------------------

void WizardSteps::setStatus(const QString& text)
{
    // After an apply's failure the service step writes under it: the
    // failure and its reason stay on the page.
    if (mRun.failurePassage && !mRun.applyProblem.isEmpty() && !text.startsWith(mRun.applyProblem))
        mPage->setStatus(mRun.applyProblem + QStringLiteral("\n\n") + text);
    else
        mPage->setStatus(text);
}

void WizardSteps::enableStepCaptions()
{
    mPage->enableStepCaptions(mRun.options.check, mRun.options.service);
}

void WizardSteps::setUpdatesLabel()
{
    qCDebug(lcWizardSteps) << "WizardSteps::setUpdatesLabel()";
    // The lines are inserted as HTML without escaping here, so plain text has to be escaped before
    // it joins doneLines.
    mPage->setUpdatesText(QStringLiteral("<html><head/><body>") + mRun.doneLines.join(QStringLiteral("<br />"))
                          + QStringLiteral("</body></html>"));
}

// A line added to the page shown: on the done page to its text, otherwise to the status.
void WizardSteps::showNotice(const QString& text)
{
    const bool done = mPage->shownPage() == WizardPage::DonePage;
    const QString current = done ? mPage->doneText() : mPage->status();
    QString shown;
    if (Qt::mightBeRichText(current)) {
        const QString line = QStringLiteral("<p style=\"color:#b00000;\">%1</p>").arg(text.toHtmlEscaped());
        // The line goes in before the last closing body tag, so that it stays inside the document;
        // without such a tag (-1) it goes at the end.
        const int end = current.lastIndexOf(QLatin1String("</body>"));
        shown = end >= 0 ? current.left(end) + line + current.mid(end) : current + line;
    } else {
        shown = current.isEmpty() ? text : current + QStringLiteral("\n\n") + text;
    }
    // The new text begins with the old one; if that already starts with applyProblem, setStatus()
    // recognises it and does not put the reason in front twice.
    if (done)
        mPage->setDoneText(shown);
    else
        setStatus(shown);
}

void WizardSteps::pause(int specifiedMs)
{
    QElapsedTimer timer;
    timer.start();
    const int ms = mRun.timing.ms(specifiedMs);
    while (timer.elapsed() < ms) {
        // Events are handled during the wait, so the page stays alive, and taps or replies can run
        // other methods of this class before pause() returns; the caller must allow for that.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Between 1 and 20 ms: with 5 ms left it sleeps 5, and when the events took longer than
        // the rest, the negative remainder becomes 1 instead of wrapping to a huge unsigned
        // number.
        QThread::msleep(quint32(qBound<qint64>(1, ms - timer.elapsed(), 20)));
    }
}

// ---- the end ------------------------------------------------------------------------

bool WizardSteps::startRunProgram()
{
    const QString candidate = runProgramPath();
    const QString shown = mRun.installDir + QLatin1Char('/') + mRun.options.runPath;
    // Links are resolved, and a missing file gives an empty path. Both sides are compared in this
    // form, so an install folder reached by a link still matches, while a link inside it that
    // leads elsewhere does not.
    const QString canonical = candidate.isEmpty() ? QString() : QFileInfo(candidate).canonicalFilePath();
    const QString canonicalDir = QFileInfo(mRun.installDir).canonicalFilePath();
    const QFileInfo target(canonical);
    // The tests run left to right, so startDetached() is reached when the path lies inside the
    // folder and is an executable file. The program is detached and outlives the updater.
    if (canonical.isEmpty() || canonicalDir.isEmpty() || !canonical.startsWith(canonicalDir + QLatin1Char('/'))
        || !target.isFile() || !target.isExecutable()
        || !QProcess::startDetached(canonical, QStringList(), QDir::currentPath())) {
        qCWarning(lcWizard) << mRun.options.runTitle << "NOT STARTED on path: " << shown;
        return false;
    }
    return true;
}

// Returns at once; the work happens in the timer's call, and until then the run does not count as
// finished.
void WizardSteps::failAndQuit(int specifiedMs)
{
    // Nothing on disk changed: the program the terminal quit for is started again.
    QTimer::singleShot(mRun.timing.ms(specifiedMs), this, [this]() {
        // An automatic run's description is used once, whatever its end.
        if (mRun.options.autoRun && mRun.options.remove && mRun.arguments.size() > 1) {
            const QFileInfo info(mRun.arguments.at(1));
            // A link or a folder is left in place, here as in done().
            if (info.isFile() && !info.isSymLink())
                QFile::remove(info.filePath());
        }
        if (!mRun.anythingUnpacked && mPage->runChecked())
            startRunProgram();
        quit(ExitIncomplete);
    });
}

void WizardSteps::quit(int code)
{
    if (mRun.finished)
        return;
    // Set before the signal, so that a slot calling next(), done() or quit() returns at once and
    // ending() is emitted a single time.
    mRun.finished = true;
    emit ending();
    mRun.quit(code);
}

void WizardSteps::next()
{
    if (mRun.finished)
        return;
    if (failurePending()) {
        // The service step after the failure may still be running, so the tap is passed on as a
        // wish to retry instead of moving the step machine.
        takeTapOnFailure(WizardRun::AfterRetry);
        return;
    }
    gotoNextStep();
}

void WizardSteps::done()
{
    if (mRun.finished)
        return;
    if (failurePending()) {
        takeTapOnFailure(WizardRun::AfterDone);
        return;
    }
    mPage->setDoneEnabled(false);
    if (mRun.options.remove && mRun.arguments.size() > 1) {
        mRun.options.remove = false;
        const QString path = mRun.arguments.at(1);
        const QFileInfo info(path);
        // The tests stop at the first that holds: remove() is reached for a regular file that is
        // no link, and a skipped file and a failed removal end in the same warning.
        if (!info.isFile() || info.isSymLink() || !QFile::remove(path))
            qCWarning(lcWizard) << "JSON file" << path << "NOT removed!";
    }
    // A program that does not start is in the log, with its path; the run
    // ends all the same.
    if (mPage->runChecked())
        startRunProgram();
    emit accepted();
    // An applied update whose service did not start again still ends with ExitIncomplete.
    quit(mRun.allApplied && !mRun.serviceFailed ? 0 : int(ExitIncomplete));
}

void WizardSteps::support()
{
    qCDebug(lcWizardSteps) << "WizardSteps::on_butSupport_clicked()";
    // Stays off after the address has been opened; a failure switches it on again below.
    mPage->setSupportEnabled(false);
    const QUrl url = supportChatUrl();
    if (!mRun.openUrl(url)) {
        qCWarning(lcWizard).noquote() << "Support page not opened:" << url.toString(QUrl::RemoveQuery);
        // No browser here: the address, for another device, and the button again.
        showNotice(windowTr("Stránku podpory sa nepodarilo otvoriť. Adresa: %1").arg(url.toString(QUrl::RemoveQuery)));
        mPage->setSupportEnabled(true);
    }
}
