/*
 * Drives an update wizard from its arguments or a description file to the exit code. init() finds
 * the program folder, reads the settings and fills the window; after that gotoNextStep() walks a
 * table of steps: list, download, process check, service stop, apply, service start, end. Calls do
 * not follow each other directly: each one schedules gotoNextStep() by timer, waits for the user
 * or ends the run. The steps share updateStep, the downloads list and result flags such as
 * allApplied and serviceWasRunning, and mFinished makes late timers and replies harmless.
 */
#include "Window.h"

#include "DownloadFolder.h"
#include "Downloader.h"
#include "Globals.h"
#include "ModuleNames.h"
#include "PackageApply.h"
#include "ProcessList.h"
#include "ProgramNames.h"
#include "RUXAPI.h"
#include "FailureWords.h"
#include "FirewallControl.h"
#include "FolderSwitch.h"
#include "ServerSetup.h"
#include "RootUpdateSettings.h"
#include "ServiceControl.h"
#include "StagedApply.h"
#include "StagedSwitch.h"
#include "SuiteHelpers.h"
#include "SuitePrograms.h"
#include "TEVSettings.h"
#include "Unpacker.h"
#include "UpdaterDescription.h"
#include "UpdaterProxy.h"
#include "WindowForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSslError>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QVersionNumber>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

namespace {
const QString SERVICE_NAME = QStringLiteral("ZHL");
// Filled in as HTML, so callers escape both versions before they pass them.
const QString VERSION_TEMPLATE = QStringLiteral("<html><head/><body>%1 <strong><big>&rarr;</big></strong> %2</body></html>");
const QString ARROW = QStringLiteral("<strong><big>&rarr;</big></strong>");


// Gives paths one form, so that they can be compared as text: "/opt//ozr/" becomes "/opt/ozr". The
// prefix test in checkServiceFolder() relies on this for both of its sides.
QString cleanSlashes(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

Window::Window(QWidget* parent)
    : QDialog(parent)
    , ui(new WindowForm)
    , mRoller(new QMovie(QStringLiteral(":/images/roller.gif")))
    , mOkPicture(QStringLiteral(":/images/ok.png"))
    , mFailPicture(QStringLiteral(":/images/nook.png"))
    , tempDir(new QTemporaryDir(QDir::tempPath() + QLatin1Char('/') + DownloadFolder::prefix() + QStringLiteral("XXXXXX")))
    , translator(new QTranslator(this))
{
    ui->setupUi(this);
    connect(ui->butDone, &QPushButton::clicked, this, &Window::on_butDone_clicked);
    connect(ui->butSupport, &QPushButton::clicked, this, &Window::on_butSupport_clicked);
    setWindowFlags(Qt::CustomizeWindowHint);
    loadStyleSheet();
    // Without a valid temporary folder there is nothing to lock, and the destructor then closes a
    // descriptor only if mDownloadLock is not negative.
    if (tempDir->isValid())
        mDownloadLock = DownloadFolder::lock(tempDir->path());
    // Quitting and opening a page go through function members, so either can be replaced without
    // touching quitApp() or on_butSupport_clicked().
    mQuit = [](int code) { QCoreApplication::exit(code); };
    mOpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

Window::~Window()
{
    // The order matters at the end: the folder is deleted while its lock descriptor is still open,
    // and the descriptor is closed last.
    delete ui;
    delete settings;
    delete mRootSettings;
    delete mRoller;
    delete tempDir; // removes the downloaded packages with it
    if (mDownloadLock >= 0)
        ::close(mDownloadLock);
}

void Window::loadStyleSheet()
{
    QFile file(QStringLiteral(":/skin/ozr.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "styleSheet not set!";
        return;
    }
    QByteArray bytes = file.readAll();
    // The sheet is cut at the first zero byte, so padding after the text does not reach the style
    // sheet parser.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    file.close();
    qApp->setStyleSheet(QString::fromLatin1(bytes));
}

// Needs openSettings() to have run, since settings is used without a null check. For a decisive
// key a trusted administrator's file has the last word even when it lacks that key: the result is
// then defaultValue, not what ozr.ini says. Other keys fall through to the ordinary settings when
// the administrator's file does not hold them.
QVariant Window::setting(const QString& key, const QVariant& defaultValue) const
{
    // The administrator's file over the others; what decides the update from it alone.
    if (mRootSettings && mRootSettings->trusted()
        && (mRootSettings->contains(key) || RootUpdateSettings::decisiveKeys().contains(key)))
        return TEVSettings::toTypeOf(mRootSettings->value(key, defaultValue), defaultValue);
    return TEVSettings::toTypeOf(settings->value(key, defaultValue), defaultValue);
}

// ---- start-up -------------------------------------------------------------------

void Window::init()
{
    init(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
}

// The order of the calls is fixed by what they need. findFolders() sets installDir for
// openSettings(), which makes setting() usable for the calls after it. The arguments are read
// before prepareFirstPage() and checkServiceFolder(), because they may change the titles and
// optService. createTransfers() takes over the address and time limit that readServiceSettings()
// read.
void Window::init(const QStringList& arguments, const QString& programDir)
{
    qDebug() << "Window::init()";
    mArguments = arguments;
    findFolders(programDir);
    openSettings();
    debugLevel = setting(QStringLiteral("global/debugLevel"), 1u).toUInt();
    loadTranslation();
    readServiceSettings();
    configureServer();
    connect(ui->butUpdNext, &QPushButton::clicked, this, &Window::gotoNextStep);

    // The first argument is the program itself. Three or more therefore mean "from to [module]",
    // exactly two mean the path of a description file, and a single one leaves the update unset.
    if (arguments.size() >= 3)
        readVersionArguments(arguments);
    else if (arguments.size() == 2)
        readDescription(arguments.at(1));
    // Tested after the arguments, so this reason replaces one that reading them may have left in
    // mDescriptionProblem.
    if (mRootSettings->state() == RootUpdateSettings::Refused) {
        // Whoever could change that file could choose what gets installed.
        qCritical().noquote() << "Update refused: the update settings" << mRootSettings->problem();
        mDescriptionProblem = mRootSettings->problemInWords();
    }
    if (!mDescriptionProblem.isEmpty())
        refuseUpdate(mDescriptionProblem);

    prepareFirstPage();
    createTransfers();
    ui->stack->setCurrentWidget(ui->page_update);
    serverSetup = new ServerSetup(installDir + QStringLiteral("/server"), mServerOptions, this);
    checkServiceFolder();

    processChecks = 0;
    // An automatic run has nobody to press the button. It either starts the steps itself or, when
    // the settings were refused, ends after a delay that leaves time to read the reason if there
    // is a window.
    if (optAuto && mRootSettings->state() == RootUpdateSettings::Refused) {
        failAndQuit(optGUI ? 5000 : 500);
    } else if (optAuto) {
        after(100, &Window::gotoNextStep);
        ui->butSupport->setEnabled(false);
    }
}

void Window::findFolders(const QString& programDir)
{
    // The updater may sit in its own subfolder: from "/opt/ozr/updater" the install folder is
    // "/opt/ozr". The name is compared without regard to case, and a program in a folder of
    // another name takes that folder itself.
    QDir dir(programDir);
    if (dir.dirName().toLower() == QLatin1String("updater"))
        dir.cdUp();
    installDir = cleanSlashes(dir.absolutePath());
    // What a killed run left: its download folder, and a half-made or
    // half-switched program folder (completed or undone here).
    DownloadFolder::removeStale(tempDir->path(), DownloadFolder::endBlockedCopies());
    FolderSwitch(installDir).recover();
}

void Window::openSettings()
{
    // ozr.ini, else tev.ini beside it, else the terminal's tev.ini in the
    // working directory the terminal handed down.
    const QString ozrIni = installDir + QStringLiteral("/ozr.ini");
    const QString tevIni = installDir + QStringLiteral("/tev.ini");
    // Looked up in the current directory, which can differ from installDir. It counts only when
    // neither file in the install folder exists; if none of the three exists, the ozr.ini path is
    // still used, and reads then give the defaults.
    const QString workTevIni = QDir::current().absoluteFilePath(QStringLiteral("tev.ini"));
    QString iniFile = ozrIni;
    if (!QFileInfo::exists(ozrIni)) {
        if (QFileInfo::exists(tevIni))
            iniFile = tevIni;
        else if (QFileInfo::exists(workTevIni))
            iniFile = workTevIni;
    }
    settings = new QSettings(iniFile, QSettings::IniFormat);
    // Hand-edited files are UTF-8; what Qt wrote itself (escaped) reads the same.
    settings->setIniCodec("UTF-8");
    // A path already set in mRootSettingsPath takes the place of the default one. From here on
    // setting() can consult the administrator's file.
    mRootSettings = new RootUpdateSettings(mRootSettingsPath.isEmpty() ? RootUpdateSettings::defaultPath() : mRootSettingsPath,
                                           mRootOwner);
    if (mRootSettings->trusted())
        qDebug().noquote() << "Update settings from" << mRootSettings->path();
}

void Window::loadTranslation()
{
    // The texts are written in Slovak; "updater_en" carries English, and
    // "updater_sk" corrects the Slovak ones. Without it the own texts stay.
    const QString language = setting(QStringLiteral("global/language"), QStringLiteral("EN")).toString().toUpper();
    const QString translation = language == QLatin1String("SK") ? QStringLiteral("updater_sk")
                                                                : QStringLiteral("updater_en");
    if ((translator->load(translation, QDir::currentPath())
         || translator->load(translation, QStringLiteral(":/i18n")))
        && QCoreApplication::installTranslator(translator)) {
        // The language change re-applies the texts (changeEvent); it is
        // taken now, so that the window is laid out with them when first shown.
        QCoreApplication::sendPostedEvents(this, QEvent::LanguageChange);
    } else {
        qWarning().noquote() << QStringLiteral("File '%1.qm' not loaded!").arg(translation);
    }
}

void Window::readServiceSettings()
{
    // The proxy code receives a function instead of the settings object, so its values pass
    // through setting() and follow the same precedence as the rest.
    UpdaterProxy::apply([this](const QString& key, const QVariant& defaultValue) { return setting(key, defaultValue); },
                        &proxy);

    // The update web service, its credentials and the limits of this program.
    mUser = setting(QStringLiteral("update/user"), QString()).toString();
    mToken = setting(QStringLiteral("update/token"), QString()).toString();
    mServiceUrl =
            setting(QStringLiteral("update/serviceUrl"), QStringLiteral("https://ups.zorvandek.sk/v1")).toString();
    mDownloadBase = setting(QStringLiteral("update/downloadUrl"), QStringLiteral("https://ups.zorvandek.sk/download"))
                            .toString();
    // The base ends without a slash because upsGetResponse() adds one between it and the relative
    // address of a package.
    while (mDownloadBase.endsWith(QLatin1Char('/')))
        mDownloadBase.chop(1);
    // The cap is applied before the multiplication. 3600 s becomes 3600000 ms, which fits an int,
    // while an uncapped setting could overflow. A setting of 0 is passed on as 0. The unpacking
    // limit below works the same way with a cap of 86400 s.
    mTransferTimeoutMs = int(qMin(3600u, setting(QStringLiteral("update/timeout"), 60u).toUInt())) * 1000;
    mUnpackLimitMs = int(qMin(86400u, setting(QStringLiteral("update/unpackTimeout"), 300u).toUInt())) * 1000;
    mRequireSha256 = setting(QStringLiteral("update/requireSha256"), false).toBool();
    // The system switches the program folder only as the administrator's file says.
    if (mRootSettings->trusted()) {
        // A non-empty mSwitchCommand is what selects the staged way, both for the download folder
        // in startDownloader() and for the switch in applyUpdates(). Without a trusted file the
        // three members are left as they were, whatever the ordinary settings contain.
        mSwitchCommand = setting(QStringLiteral("update/switchCommand"), QString()).toString().trimmed();
        mStagingDir = setting(QStringLiteral("update/stagingDir"), StagedApply::defaultStagingDir()).toString();
        mResultFile = setting(QStringLiteral("update/resultFile"), StagedApply::defaultResultFile()).toString();
    }
}

void Window::configureServer()
{
    ServiceControl::configure(setting(QStringLiteral("update/serviceBackend"), QStringLiteral("systemd")).toString(),
                              setting(QStringLiteral("update/serviceState"), QString()).toString(),
                              setting(QStringLiteral("update/serviceRegistry"), installDir + QStringLiteral("/server/services"))
                                      .toString());
    FirewallControl::configure(setting(QStringLiteral("firewall/program"), QStringLiteral("nft")).toString(),
                               setting(QStringLiteral("firewall/table"), QStringLiteral("inet filter")).toString(),
                               setting(QStringLiteral("firewall/chain"), QStringLiteral("input")).toString());
    ServerSetup::setNginxProgram(setting(QStringLiteral("server/nginx"), QString()).toString());
    mServerOptions.mysqldProgram = setting(QStringLiteral("server/mysqld"), QString()).toString();
    mServerOptions.httpdProgram = setting(QStringLiteral("server/httpd"), QString()).toString();
    mServerOptions.msmtpProgram = setting(QStringLiteral("server/msmtp"), QString()).toString();
    // Bounded on both sides, unlike the transfer limit: a setting of 0 becomes 1 s (1000 ms), and
    // one of 9999 becomes 3600 s.
    mServerOptions.opensslLimitMs =
            int(qBound(1u, setting(QStringLiteral("server/opensslTimeout"), 120u).toUInt(), 3600u)) * 1000;
    // Each member is its own default here, so a key that is not set keeps the value the member
    // already had.
    supportChatHost = setting(QStringLiteral("support/chatHost"), supportChatHost).toString();
    customerCompany = setting(QStringLiteral("support/company"), customerCompany).toString();
    customerMail = setting(QStringLiteral("support/mail"), customerMail).toString();
}

// An update given by the arguments: the versions and the module.
void Window::readVersionArguments(const QStringList& arguments)
{
    vCurrent = arguments.at(1);
    vDestination = arguments.at(2);
    // Without a fourth argument the module is "ozr".
    swType = arguments.size() > 3 ? arguments.at(3).toLower() : QStringLiteral("ozr");
    // These three strings later go into the request, the log and the window, so they are held to
    // plain tokens. On refusal the versions are emptied, which makes doRuxApiGet() stop before it
    // sends a request, and the reason in mDescriptionProblem keeps the next button disabled.
    if (!isPlainToken(swType) || !isPlainToken(vCurrent) || !isPlainToken(vDestination)) {
        qCritical() << "Update refused: module and versions must be plain tokens:" << swType << vCurrent
                    << vDestination;
        std::fprintf(stderr, "Update refused: module and versions must be plain tokens (letters, digits, '.', '_', '-')\n");
        mDescriptionProblem = tr("modul a verzie môžu obsahovať len písmená, číslice, \".\", \"_\" a \"-\"");
        vCurrent.clear();
        vDestination.clear();
        swType = QStringLiteral("ozr");
    }
    bool a = false;
    bool b = false;
    const uint from = vCurrent.toUInt(&a);
    const uint to = vDestination.toUInt(&b);
    // Versions count as ids only if both are whole numbers other than 0: "120" and "135" do,
    // "1.2.0" and "135" do not. Ids mean little to a reader, so the label stays empty until the
    // server's list supplies a version text.
    versionIds = a && b && from != 0 && to != 0;
    if (versionIds)
        ui->labVersion->clear();
    else
        ui->labVersion->setText(VERSION_TEMPLATE.arg(vCurrent.toHtmlEscaped(), vDestination.toHtmlEscaped()));
    setGuiNames();
    currentUpdate.sw = swType;
    currentUpdate.from = vCurrent;
    // An id that could not be read is stored as 0, the value processNextUpdate() treats as "no
    // id".
    currentUpdate.fromId = a ? from : 0;
    currentUpdate.to = vDestination;
    currentUpdate.toId = b ? to : 0;
}

// An update given by a description file (JSON).
void Window::readDescription(const QString& path)
{
    // Set before parsing because parseJSONFile() hands the current options to the reader as
    // starting values, and the description may change this one. After a failed parse it is
    // switched off again, so an unreadable description is not deleted.
    optDelete = true;
    if (parseJSONFile(path)) {
        setGuiNames();
        // Moves the first update of the list into currentUpdate. What is left in pendingUpdates
        // afterwards are further updates, and one "from → to" label could not stand for several of
        // them, so it is hidden.
        processNextUpdate();
        if (!pendingUpdates.isEmpty()) {
            ui->labVersion->hide();
        } else {
            setGuiNames();
            ui->labVersion->setText(
                    VERSION_TEMPLATE.arg(currentUpdate.from.toHtmlEscaped(), currentUpdate.to.toHtmlEscaped()));
        }
        if (optAuto && optGUI)
            ui->labelAuto->setMovie(mRoller);
    } else {
        optDelete = false;
        qCritical() << "Parse JSON FAILED!";
    }
}

void Window::prepareFirstPage()
{
    // A terminal without a model text names its program by the program's file.
    if (runTitle.trimmed().isEmpty())
        runTitle = QFileInfo(runPath).completeBaseName();
    if (runTitle.trimmed().isEmpty())
        runTitle = moduleTitle(swType.isEmpty() ? QStringLiteral("ozr") : swType);
    // A refusal has already written its reason through setStatus(), which sets mStepStarted; the
    // introduction must not replace it.
    if (!mStepStarted && !swType.isEmpty())
        setGuiNames();

    ui->labUpds->setVisible(!pendingUpdates.isEmpty());
    ui->cbRunOZR->setChecked(runEnabled);
    ui->cbRunOZR->setText(tr("Spustiť program %1 po ukončení sprevodcu").arg(runTitle));
    mRoller->start();
}

void Window::createTransfers()
{
    ruxApi = new RUXAPI(this);
    // Keeps the low eight bits: a level of 257 arrives as 1.
    ruxApi->mDebugLevel = quint8(debugLevel & 0xff);
    ruxApi->setBaseUrl(mServiceUrl);
    ruxApi->setTransferTimeout(mTransferTimeoutMs);
    connect(ruxApi, &RUXAPI::upsGetResponse, this, &Window::upsGetResponse);

    downloader = new Downloader(this, HttpManager::Updater);
    downloader->setTransferTimeout(mTransferTimeoutMs);
    // The downloader tells the network layer's text just before it reports the job.
    connect(downloader, &Downloader::replyError, this, [this](int code, const QString& text, const QVariantList& ssl) {
        // Held only until the matching downloadFinished(), which compares the code, copies the
        // text into the download item and clears all three members.
        mLastTransferError = code;
        mLastTransferText = text;
        mLastTransferSsl.clear();
        for (const QVariant& c : ssl)
            mLastTransferSsl << c.toInt();
    });
    connect(downloader, &Downloader::downloadFinished, this, &Window::downloadFinished);
}

void Window::checkServiceFolder()
{
    serviceWasRunning = false;
    if (optService) {
        if (ServerSetup::isServiceInstalled(SERVICE_NAME)) {
            const QString servicePath = cleanSlashes(ServerSetup::serviceFilePath(SERVICE_NAME));
            // The slash after installDir matters: with "/opt/ozr" as the folder, a service in
            // "/opt/ozr2/server" must not count as part of it. A service from elsewhere is not
            // this installation's to stop, so steps 3 and 5 are turned off through optService.
            if (!servicePath.startsWith(installDir + QLatin1Char('/'))) {
                qWarning() << "Service path (" << QDir::toNativeSeparators(servicePath)
                           << ") does NOT contain update path (" << QDir::toNativeSeparators(installDir)
                           << ") - forcing NO service";
                optService = false;
            }
        } else {
            qWarning() << "Service is NOT installed - forcing NO service";
            optService = false;
        }
    }
}

bool Window::parseJSONFile(QString path)
{
    qDebug() << "Window::parseJSONFile(" << path << ")";
    // The values are matched to the fields by position, so this list must keep the order in which
    // Options declares them. The current members serve as defaults, and the results are copied
    // back even when reading failed.
    UpdaterDescription::Options o{optAuto, optGUI, optService, optDelete, optCheck, runEnabled, runTitle, runPath};
    const bool ok = UpdaterDescription::read(path, &pendingUpdates, &o, &mDescriptionProblem);
    optAuto = o.autoRun;
    optGUI = o.gui;
    optService = o.service;
    optDelete = o.remove;
    optCheck = o.check;
    runEnabled = o.runEnabled;
    runTitle = o.runTitle;
    runPath = o.runPath;
    return ok;
}

// Marks the first step as failed and locks the next button. Since setStatus() also sets
// mStepStarted, later calls of setGuiNames() leave the reason on the page.
void Window::refuseUpdate(const QString& reason)
{
    qWarning().noquote() << "Update refused:" << reason;
    setStepIcon(ui->label_upd1, 3);
    setStatus(tr("Popis aktualizácie sa nedá použiť: %1").arg(reason));
    ui->butUpdNext->setEnabled(false);
}

// Takes one update off the queue and makes it current; with an empty queue nothing changes. The
// caller sets updateStep back to 0 when the list for this update has to be fetched.
void Window::processNextUpdate()
{
    if (pendingUpdates.isEmpty())
        return;
    qDebug() << "Window::processNextUpdate()";
    currentUpdate = pendingUpdates.takeFirst();
    // With both ids known the request carries them instead of the version texts, so from "1.2"
    // with id 120 is sent as "120". One missing id is enough to use the texts for both.
    if (currentUpdate.fromId != 0 && currentUpdate.toId != 0) {
        vCurrent = QString::number(currentUpdate.fromId);
        vDestination = QString::number(currentUpdate.toId);
    } else {
        vCurrent = currentUpdate.from;
        vDestination = currentUpdate.to;
    }
    swType = currentUpdate.sw;
    bool a = false;
    bool b = false;
    const uint from = currentUpdate.from.toUInt(&a);
    const uint to = currentUpdate.to.toUInt(&b);
    // Judged by the texts, not by the ids above: an update can be requested by id and still show
    // readable versions in the label.
    versionIds = a && b && from != 0 && to != 0;
}

// ---- names and texts --------------------------------------------------------------

void Window::setGuiNames()
{
    // The titles follow the module at any time, but the introduction may be written only before
    // the first status, since both use labUpdate.
    applyNames();
    if (!mStepStarted) {
        const QString name = moduleTitle(swType.toLower());
        ui->labUpdate->setText(
                tr("<html><head/><body><p><span style=\" font-weight:600;\">Sprievodca je pripravený na aktualizáciu "
                   "%1.</span></p><p>Pre úspešnú aktualizáciu je potrebné pripojenie k internetu.</p><p>Pred "
                   "aktualizáciou je potrebné ukončiť %2.</p><p>Aktualizáciu zahájite kliknutím na tlačidlo "
                   "&quot;Pokračovať&quot;</p></body></html>")
                        .arg(name.toHtmlEscaped(), runTitle.toHtmlEscaped()));
    }
}

void Window::applyNames()
{
    const QString name = moduleTitle(swType.toLower());
    ui->labTitle->setText(tr("Sprievodca aktualizáciou %1").arg(name));
    ui->labListTitle->setText(tr("Aktualizácia %1").arg(name));
    ui->labDone->setText(tr("<html><head/><body><p align=\"center\">Sprievodca dokončil aktualizáciu %1<br/>pokračujte "
                            "stlačením tlačidla &quot;Hotovo&quot;</p></body></html>")
                                 .arg(name.toHtmlEscaped()));
}

void Window::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi() resets the texts to those of the form. The status of a run in progress
        // is therefore saved first and put back, in the language it was written in, and the texts
        // that depend on the state are set again: the program's name, "try again" and the disabled
        // button.
        const QString status = ui->labUpdate->text();
        ui->retranslateUi(this);
        if (!swType.isEmpty())
            setGuiNames();
        if (mStepStarted)
            ui->labUpdate->setText(status);
        ui->cbRunOZR->setText(tr("Spustiť program %1 po ukončení sprevodcu").arg(runTitle));
        if (mRetryStep >= 0)
            ui->butUpdNext->setText(tr("Skúsiť znova"));
        if (!mDescriptionProblem.isEmpty())
            ui->butUpdNext->setEnabled(false);
    }
    QDialog::changeEvent(event);
}

void Window::setStatus(const QString& text)
{
    // From now on labUpdate belongs to the run, and setGuiNames() no longer writes the
    // introduction there.
    mStepStarted = true;
    ui->labUpdate->setText(text);
}

void Window::setStepIcon(QLabel* label, int kind)
{
    // 1 is the running animation, 2 success, 3 failure; any other value, such as the 0 used for a
    // service step with nothing to do, clears the icon.
    switch (kind) {
    case 1: label->setMovie(mRoller); break;
    case 2: label->setPixmap(mOkPicture); break;
    case 3: label->setPixmap(mFailPicture); break;
    default: label->setPixmap(QPixmap()); break;
    }
    // Drawn at once, because the caller may go on with work that keeps the event loop waiting.
    label->repaint();
}

void Window::enableStepCaptions()
{
    ui->labUpd1->setEnabled(true);
    ui->labUpd2->setEnabled(true);
    ui->labUpd5->setEnabled(true);
    // These captions follow the same flags as the step table, so a step that will be passed by
    // looks disabled.
    ui->labUpd3->setEnabled(optCheck);
    ui->labUpd4->setEnabled(optService);
    ui->labUpd6->setEnabled(optService);
}

void Window::setUpdatesLabel()
{
    qDebug() << "Window::setUpdatesLabel()";
    // The lines are joined as HTML; the versions in them were escaped when upsGetResponse() added
    // them.
    ui->labUpdates->setText(QStringLiteral("<html><head/><body>") + doneLines.join(QStringLiteral("<br />"))
                            + QStringLiteral("</body></html>"));
}

// Waits without freezing the window: events are handled in slices of up to 20 ms, with short
// sleeps between them. The sleep shrinks near the end (with 7 ms left it is 7 ms) and is at least
// 1 ms. Because events run in here, buttons and timers can fire during the wait.
void Window::pause(int specifiedMs)
{
    QElapsedTimer timer;
    timer.start();
    const int ms = timing.ms(specifiedMs);
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(quint32(qBound<qint64>(1, ms - timer.elapsed(), 20)));
    }
}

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

// The delay passes through timing.ms(), as the other waits of the run do. The timer is bound to
// this window and is dropped if the window is destroyed first.
void Window::after(int specifiedMs, void (Window::*call)())
{
    QTimer::singleShot(timing.ms(specifiedMs), this, call);
}

// Runs the step that updateStep names: sets its icon and status, then schedules its call. A step
// may be switched off by its flag, and the last step is recognised by naming itself as next. Calls
// that want to be repeated lower updateStep before they come back here.
void Window::gotoNextStep()
{
    qDebug() << "Window::gotoNextStep()  updateStep:" << updateStep;
    if (mFinished)
        return;
    ui->butUpdNext->setEnabled(false);
    // mRetryStep is -1 unless offerRetry() set it. It is cleared right away, so one offer is good
    // for one retry.
    if (mRetryStep >= 0) {
        // "Try again": the failed transfer runs once more from its start.
        updateStep = quint16(mRetryStep);
        mRetryStep = -1;
        ui->butUpdNext->setText(tr("Pokračovať"));
    }
    const int count = int(sizeof steps / sizeof steps[0]);
    while (updateStep < count) {
        const Step& step = steps[updateStep];
        if (step.enabled && !(this->*step.enabled)) {
            // The loop goes straight to the following step, without a timer and without touching
            // icon or status.
            if (step.skipAtOnce) {
                updateStep = step.next;
                continue;
            }
            // A step that is off is passed by after a short break.
            updateStep = step.next;
            after(100, &Window::gotoNextStep);
            return;
        }
        // Only the last entry points at itself (6 at index 6). It runs directly, and updateStep
        // stays put, so it does not lead anywhere by itself.
        if (updateStep == step.next) {
            (this->*step.run)(); // the last step
            return;
        }
        // Advanced before the delayed call, not after it. upsGetResponse() relies on this when it
        // expects 1 while the list of step 0 is on its way, and the repeating steps rely on it
        // when they subtract one.
        updateStep = step.next;
        if (step.enter)
            (this->*step.enter)();
        if (step.icon)
            setStepIcon(ui->*step.icon, 1);
        if (step.status)
            setStatus(tr(step.status));
        after(step.delayMs, step.run);
        return;
    }
    qWarning() << "Unknown update step:" << updateStep;
    if (optAuto)
        after(optGUI ? 3000 : 100, &Window::on_butDone_clicked);
}

void Window::beginList()
{
    enableStepCaptions();
    setStepIcon(ui->label_upd1, 1);
    setStatus(tr("Vytváram zoznam aktualizácií %1 od verzie %2 po verziu %3..")
                      .arg(moduleTitle(currentUpdate.sw), currentUpdate.from, currentUpdate.to));
    // Jobs of an earlier attempt are forgotten, so a late report from one of them is ignored by
    // downloadFinished().
    jobIndex.clear();
}

void Window::showEnd()
{
    // A single update is already described by the version label; the list is written only for two
    // or more.
    if (doneLines.size() > 1)
        setUpdatesLabel();
    ui->butDone->setEnabled(true);
    // After a failed apply the user may start again from step 1, which downloads the packages
    // anew. The version list is not fetched again, so downloads and mListedUpdates do not get
    // duplicates.
    if (!mApplyProblem.isEmpty()) {
        // The service steps wrote over it: the failure and its reason stay on the page.
        setStatus(mApplyProblem);
        if (!optAuto)
            offerRetry(1);
    }
    // After a failure the update page stays in front, with its icons and the reason.
    if (allApplied)
        ui->stack->setCurrentWidget(ui->page_done);
    if (optAuto)
        after(optGUI ? 5000 : 100, &Window::on_butDone_clicked);
}

// ---- update list and downloads ------------------------------------------------------

void Window::doRuxApiGet()
{
    qDebug() << "Window::doRuxApiGet()";
    if (mFinished)
        return;
    // Empty versions are also what a refused command line leaves behind. If more updates are
    // queued, the run goes on with the next one; otherwise an automatic run ends with code 5.
    if (vCurrent.isEmpty() || vDestination.isEmpty() || swType.isEmpty()) {
        setStepIcon(ui->label_upd1, 3);
        setStatus(tr("Neplatný rozsah verzií pre aktualizáciu!"));
        if (pendingUpdates.isEmpty()) {
            if (optAuto)
                quitApp(5);
        } else {
            processNextUpdate();
            // Back to the first step, since each queued update needs a request of its own. The
            // downloads collected so far are kept.
            updateStep = 0;
            after(1000, &Window::gotoNextStep);
        }
        return;
    }
    ruxApi->setUser(mUser);
    ruxApi->mToken = mToken;
    // Both ends of the range go in one string, for example "120:135".
    ruxApi->upsGet(swType, QStringLiteral("%1:%2").arg(vCurrent, vDestination));
}

void Window::upsGetResponse(QVariantMap info, QVariantMap data)
{
    qDebug() << "Window::upsGetResponse()";
    // Only a reply that arrives while the list step is waiting is used. Later ones would add their
    // packages to a download already under way.
    if (mFinished || updateStep != 1)
        return;
    const int status = info.value(QStringLiteral("status")).toInt();
    // A 200 reply whose body is no list of updates is a failure, not an empty list.
    const bool networkFailed = info.value(QStringLiteral("error")).toInt() != 0;
    QString unreadable = info.value(QStringLiteral("bodyError")).toString();
    // A parse error is kept if there is one; otherwise a body without a "data" list counts as
    // unreadable too. An empty list passes and simply adds no packages.
    if (unreadable.isEmpty() && data.value(QStringLiteral("data")).type() != QVariant::List)
        unreadable = QStringLiteral("no \"data\" list");
    if (status == 200 && !networkFailed && unreadable.isEmpty()) {
        qDebug() << "Version list for download:";
        // Copied before the target version may be lowered below, so applyStaged() passes on the
        // update as it was asked for.
        mListedUpdates << currentUpdate;
        const QVariantList list = data.value(QStringLiteral("data")).toList();
        int added = 0;
        for (const QVariant& element : list) {
            const QVariantMap m = element.toMap();
            DownloadItem item;
            const QString url = m.value(QStringLiteral("url")).toString();
            // The server sends addresses relative to the download base. A missing one stays empty
            // instead of becoming the bare base address, and startDownloader() refuses it.
            item.url = url.isEmpty() ? QString() : mDownloadBase + QLatin1Char('/') + url;
            item.ver = m.value(QStringLiteral("ver")).toString();
            item.vid = m.value(QStringLiteral("vid")).toUInt();
            // Without a size in the reply the item keeps its initial value; verifyPackage()
            // compares only sizes that are not negative.
            if (m.contains(QStringLiteral("size")))
                item.size = m.value(QStringLiteral("size")).toLongLong();
            // Lower case, because verifyPackage() compares it with the output of toHex(), which
            // uses lower case digits.
            item.sha256 = m.value(QStringLiteral("sha256")).toString().toLatin1().toLower();
            qDebug() << item.vid << "=>" << item.ver;
            // Appended to what earlier updates of the queue added, so one download step fetches
            // the packages of all of them in this order.
            downloads.append(item);
            ++added;
        }
        setStatus(tr("Zoznam aktualizácií bol vytvorený"));
        if (added > 0) {
            // The last entry is taken as the version the update reaches. If "2.5" was asked for
            // and the list ends at "2.3", the label shows 2.5 crossed out and currentUpdate.to
            // becomes "2.3", which the summary line and applyInPlace() then use.
            const QString last = downloads.last().ver;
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
        if (pendingUpdates.isEmpty()) {
            setStepIcon(ui->label_upd1, 2);
            after(optAuto ? 100 : 1000, &Window::gotoNextStep);
        } else {
            processNextUpdate();
            // The next queued update fetches its list before anything is downloaded; the download
            // step starts when the queue is empty.
            updateStep = 0;
            after(100, &Window::gotoNextStep);
        }
    } else {
        setStepIcon(ui->label_upd1, 3);
        // The server's own message is preferred, then the text of the network layer.
        QString text = data.value(QStringLiteral("err_msg")).toString();
        if (text.isEmpty())
            text = info.value(QStringLiteral("errorText")).toString();
        QList<int> ssl;
        for (const QVariant& c : info.value(QStringLiteral("sslCodes")).toList())
            ssl << c.toInt();
        // Transport and status were fine but the body was not, so the page gets its own sentence
        // instead of a transfer cause, and the parse problem goes to the log.
        const bool garbage = status == 200 && !networkFailed;
        const QString cause = garbage ? tr("Server poslal zoznam aktualizácií, ktorý sa nedá prečítať.")
                                      : FailureWords::transferCause(info.value(QStringLiteral("error")).toInt(), status, text,
                                                      QUrl(ruxApi->baseUrl()).host(), mTransferTimeoutMs, ssl);
        qWarning().noquote() << "Update list of" << swType << vCurrent + ":" + vDestination << "failed:" << cause
                             << (garbage ? QStringLiteral("(%1)").arg(unreadable)
                                         : text.isEmpty() ? QString() : QStringLiteral("(%1)").arg(text));
        setStatus(tr("Zoznam aktualizácií sa nepodarilo vytvoriť!") + QStringLiteral("\n\n") + cause);
        if (optAuto)
            failAndQuit(optGUI ? 5000 : 500);
        else
            offerRetry(0);
    }
}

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
    // A retry enters here again with the same downloads list, so the counters and the job map
    // start from zero.
    finishedCount = 0;
    failedCount = 0;
    jobIndex.clear();
    // When the system switches the program folder, the packages go where its step reads them.
    QString folder = tempDir->path();
    if (!mSwitchCommand.isEmpty()) {
        const StagedSwitch staged(mStagingDir, mSwitchCommand, mResultFile, mUnpackLimitMs);
        folder = staged.stagingDir();
        // An empty string means the staging folder is ready. Otherwise no download is started, and
        // the retry leads back to this step.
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
    // Refused items are only noted in the loop and completed after it. That way the "0/n" status
    // is written first, and the last completion may replace it with the result.
    QList<int> refused;
    for (int i = 0; i < downloads.size(); ++i) {
        DownloadItem& item = downloads[i];
        // Clears what a failed earlier attempt left, since checkDownloadsDone() reads the code of
        // each item.
        item.errCode = 0;
        item.errText.clear();
        const QUrl url(item.url);
        // The position, counted from 1, goes into the file name together with the address.
        item.path = folder + QLatin1Char('/') + packageFileName(i + 1, url);
        // Packages come only over https (plain http only from this computer).
        if (item.url.isEmpty() || !url.isValid() || !RUXAPI::isAllowedServiceUrl(url)) {
            qWarning() << "Download refused:" << item.url;
            refused << i;
            continue;
        }
        item.jobID = downloader->downloadFile(url, item.path);
        // A job number of 0 or less means that nothing was started. A negative one is later used
        // as the error code itself, while 0 is reported as Refused. Started jobs are mapped to
        // their index, so downloads must keep its order until they have reported.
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

// Returns an empty string for a good package, else a short token that downloadFinished() turns
// into an error code. The cheap size comparison comes first, so a truncated file is rejected
// without being hashed.
QString Window::verifyPackage(const DownloadItem& item) const
{
    QFile file(item.path);
    if (item.size >= 0 && QFileInfo(item.path).size() != item.size)
        return QStringLiteral("size");
    // A package without a checksum passes, unless update/requireSha256 is on.
    if (item.sha256.isEmpty())
        return mRequireSha256 ? QStringLiteral("no sha256") : QString();
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads from the open file in pieces, so a large package is not loaded into memory as a whole.
    hash.addData(&file);
    return hash.result().toHex() == item.sha256 ? QString() : QStringLiteral("sha256");
}

void Window::downloadFinished(int jobID, int errCode)
{
    qDebug() << "Window::downloadFinished(" << jobID << errCode << ")";
    if (mFinished)
        return;
    // take() below removes the job, so a second report for the same job ends here and is not
    // counted twice.
    if (jobID == 0 || !jobIndex.contains(jobID)) {
        qWarning() << "Download job" << jobID << "is not one of this update";
        return;
    }
    const int index = jobIndex.take(jobID);
    // The stored text is used only if its code matches this report; otherwise it belongs to
    // something else. It is cleared afterwards in any case, so the next job cannot inherit it.
    if (errCode != 0 && errCode == mLastTransferError) {
        downloads[index].errText = mLastTransferText;
        downloads[index].sslCodes = mLastTransferSsl;
    }
    mLastTransferError = 0;
    mLastTransferText.clear();
    mLastTransferSsl.clear();
    // A finished transfer is not yet a good package. Size and missing checksum have codes of their
    // own; an unreadable file and a wrong checksum share Sha256Mismatch.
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

// The one place where an item is counted, for transfers that ran as well as for those refused at
// once. It must be called once per item, because checkDownloadsDone() compares the count with the
// size of the list.
void Window::completeDownload(int index, int errCode)
{
    DownloadItem& item = downloads[index];
    item.errCode = errCode;
    ++finishedCount;
    if (errCode != 0) {
        ++failedCount;
        qWarning() << "Failed downloading file" << item.url << ", error code:" << errCode;
        // A failed or mismatching file is removed, so that it is not left among the packages.
        QFile::remove(item.path);
    }
    setStatus(tr("Sťahujem súbory zo servera..\n\nDokončené: %1/%2").arg(finishedCount).arg(downloads.size()));
    checkDownloadsDone();
}

void Window::checkDownloadsDone()
{
    // Waits for all downloads, even after one has failed, so the page can report the full number
    // of failures.
    if (finishedCount < downloads.size())
        return;
    if (failedCount > 0) {
        // The causes of the first few failed files, one line each.
        QStringList causes;
        for (const DownloadItem& item : qAsConst(downloads)) {
            if (item.errCode == 0)
                continue;
            const QUrl url(item.url);
            // The status argument is 0 because a download reports only its error code here.
            const QString cause = FailureWords::transferCause(item.errCode, 0, item.errText, url.host(), mTransferTimeoutMs,
                                                              item.sslCodes);
            qWarning().noquote() << "Download of" << HttpManager::urlForLog(url) << "failed:" << cause
                                 << (item.errText.isEmpty() ? QString() : QStringLiteral("(%1)").arg(item.errText));
            // Each failure is logged, but the page names three at most: with 5 failed files it
            // shows three lines and then "…".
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

// step is the index at which the next click resumes: 0 for the version list, 1 for the downloads.
// gotoNextStep() uses it up and restores the button's text.
void Window::offerRetry(quint16 step)
{
    mRetryStep = step;
    ui->butUpdNext->setText(tr("Skúsiť znova"));
    ui->butUpdNext->setEnabled(true);
}

// ---- process check, service, unpacking ------------------------------------------------

QString Window::runProgramPath() const
{
    // Only a path relative to the install folder is accepted; an empty or absolute one, or one
    // with a ".." component, gives an empty result. Both kinds of slash split the path, so
    // "bin\\..\\..\\x" is caught as well. Links are not resolved here; startRunProgram() does
    // that.
    if (runPath.isEmpty() || QDir::isAbsolutePath(runPath) || QFileInfo(runPath).isAbsolute())
        return QString();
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
    // An empty path is passed both when no program was named and when runProgramPath() rejected
    // the name.
    const SuitePrograms::Found found = SuitePrograms::find(runPath.isEmpty() ? QString() : runProgramPath(), runTitle, installDir);
    // Kept in a member because checkRunningProcesses_checkCount() names these programs in the log
    // when it gives up.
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
    // updateStep already stands at 3; going back to 2 makes the next gotoNextStep() repeat this
    // check instead of stopping the service.
    --updateStep;
    checkRunningProcesses_checkCount();
}

void Window::checkRunningProcesses_checkCount()
{
    if (optAuto) {
        const int ms = optGUI ? 5000 : 100;
        // True from the tenth check on. With a window the checks are about 5 s apart, without one
        // about 100 ms, each plus the step's own delay. quitApp() is called directly, since
        // failAndQuit() could start the program again.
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
        // The user closes the programs and presses the button, which brings the run back through
        // gotoNextStep().
        ui->butUpdNext->setEnabled(true);
    }
}

void Window::stopZHL()
{
    qDebug() << "DialogWizard::stopZHL()";
    if (mFinished)
        return;
    setStatus(tr("Kontrolujem ZHL službu.."));
    if (!ServerSetup::isServiceInstalled(SERVICE_NAME)) {
        setStepIcon(ui->label_upd4, 0);
        setStatus(tr("ZHL služba nieje nainštalovaná"));
        // startZHL() reads this flag, so a service that is not installed is not started at the end
        // either.
        serviceWasRunning = false;
        after(500, &Window::gotoNextStep);
        return;
    }
    // Once it was found running, it is started again after unpacking.
    serviceWasRunning = serviceWasRunning || ServerSetup::isServiceRunning(SERVICE_NAME);
    if (!ServerSetup::isServiceRunning(SERVICE_NAME)) {
        setStepIcon(ui->label_upd4, 0);
        setStatus(tr("ZHL služba nieje spustená"));
        after(500, &Window::gotoNextStep);
        return;
    }
    setStatus(tr("Zastavujem ZHL službu.."));
    serverSetup->stopService(SERVICE_NAME);
    // Up to 10 polls of 2 s, about 20 s in all, for a service that needs time to shut down. The
    // window stays responsive because pause() handles events.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        pause(2000);
        if (!ServerSetup::isServiceRunning(SERVICE_NAME)) {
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
                                        .arg(SERVICE_NAME)
                                        .arg(mStopRounds);
        // Each round sends a new stop request. The tenth failed round ends the run before any
        // package is applied, after about 200 s of polling.
        if (mStopRounds >= 10) {
            qWarning().noquote() << QStringLiteral("Service %1 did not stop: asked to stop it %2 times, each followed by "
                                                   "10 polls 2 s apart; giving up, nothing unpacked")
                                            .arg(SERVICE_NAME)
                                            .arg(mStopRounds);
            setStatus(tr("ZHL službu sa nepodarilo zastaviť!"));
            failAndQuit(optGUI ? 5000 : 500);
            return;
        }
        // From 4 back to 3, so that gotoNextStep() enters this step once more.
        --updateStep;
        after(optGUI ? 3000 : 300, &Window::gotoNextStep);
    } else {
        setStatus(tr("ZHL službu sa nepodarilo zastaviť, zastavte ju manuálne a potom kliknite na tlačidlo ")
                  + QStringLiteral("\"") + tr("Pokračovať") + QStringLiteral("\".\n\n")
                  + tr("Názov ZHL služby: %1").arg(SERVICE_NAME));
        ui->butUpdNext->setEnabled(true);
    }
}

void Window::applyUpdates()
{
    qDebug() << "Window::applyUpdates()";
    qDebug() << "files:" << downloads.size();
    if (mFinished)
        return;
    // Both are reset here because a retry from the end page passes through this step again, and
    // showEnd() decides by them.
    allApplied = false;
    mApplyProblem.clear();
    if (downloads.isEmpty()) {
        setStatus(tr("Zoznam súborov je prázdny!"));
        setStepIcon(ui->label_upd5, 3);
        if (optAuto)
            after(optGUI ? 5000 : 500, &Window::gotoNextStep);
        return;
    }
    // The staged way leaves the work to the system's switch command and does not look for 7-Zip
    // here.
    if (!mSwitchCommand.isEmpty()) {
        applyStaged();
        return;
    }
    const QString sevenZip = Unpacker::findSevenZip(installDir);
    qDebug() << "unzip program:   " << sevenZip;
    qDebug() << "target directory:" << installDir;
    const QFileInfo zipInfo(sevenZip);
    // The path may be empty if no 7za was found. The run still goes on to the next step, so that a
    // stopped service is started again before showEnd() reports the problem.
    if (sevenZip.isEmpty() || !zipInfo.isFile() || !zipInfo.isExecutable()) {
        qWarning().noquote() << "Update not applied: no 7za in" << installDir << "or on the PATH";
        mApplyProblem = tr("Aplikovanie aktualizácií nemôže pokračovať - správca balíkov chýba, alebo je poškodený!");
        setStatus(mApplyProblem);
        setStepIcon(ui->label_upd5, 3);
        // The service starts again; the end offers to try again.
        after(optGUI ? 3000 : 500, &Window::gotoNextStep);
        return;
    }
    applyInPlace(sevenZip);
}

void Window::applyInPlace(const QString& sevenZip)
{
    const int total = downloads.size();
    setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(0).arg(total));
    QCoreApplication::processEvents();

    // The new program folder is prepared in full beside the one in use, and
    // one atomic step puts it in place (PackageApply); until that step the
    // program folder is not touched at all.
    FolderSwitch folderSwitch(installDir);
    folderSwitch.setObserver(mSwitchObserver);
    folderSwitch.setExchange(mSwitchByExchange);
    QList<PackageApply::Package> packages;
    // Built in the order of downloads, so an index reported by PackageApply fits both lists. The
    // handlers below hold packages by reference; it is declared before steps and so outlives it.
    for (const DownloadItem& item : qAsConst(downloads))
        packages << PackageApply::Package{item.path, QFileInfo(item.path).fileName()};
    PackageApply steps(sevenZip, &folderSwitch, packages, mUnpackLimitMs);
    steps.setKeepGoing(true);
    steps.setVerbose(true);
    // The reason a package or the switch failed: in the log now, on the page at the end.
    steps.setProblemHandler([this, &packages](const PackageApply::Problem& p) {
        // A negative index means that the problem belongs to no single package, as with the folder
        // as a whole; the name is then empty.
        applyFailed(p, p.index >= 0 ? packages.at(p.index).name : QString());
    });
    steps.setStarting([this, &packages](int i) {
        qDebug() << "processing file:" << packages.at(i).name << "(vid:" << downloads.at(i).vid << ")";
    });
    steps.setProgress([this, total](int handled) {
        if (handled > 0)
            setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(handled).arg(total));
        // Lets the window redraw between packages, since this function does not return to the
        // event loop until the end.
        QCoreApplication::processEvents();
    });
    // The listings are judged before the new folder is prepared, so a refused package costs no
    // unpacking.
    bool ready = steps.checkListings();
    if (ready) {
        // A program that runs from the folder (a server of the suite, whose
        // data may lie there) would go on writing into the replaced tree.
        const QStringList inUse = SuitePrograms::runningFrom(installDir);
        if (!inUse.isEmpty())
            failApply(QStringLiteral("Update not applied, programs run from %1: %2").arg(installDir, inUse.join(QStringLiteral(", "))),
                      tr("Z priečinka programu ešte bežia programy: %1").arg(inUse.join(QStringLiteral(", "))));
        ready = inUse.isEmpty();
    }
    const QString from = moduleTitle(swType) + QLatin1Char(' ') + currentUpdate.from;
    const QString to = moduleTitle(swType) + QLatin1Char(' ') + currentUpdate.to;
    // The chain stops at the first step that returns false, and each step builds on the one
    // before. allApplied and mAnythingUnpacked are set only when finish() has succeeded too.
    if (ready && steps.prepare() && steps.unpack() && steps.moveIntoTree() && steps.finish(from, to, false)) {
        mAnythingUnpacked = true;
        setStepIcon(ui->label_upd5, 2);
        allApplied = true;
        after(optGUI ? 2000 : 200, &Window::gotoNextStep);
        return;
    }
    // Nothing of the update is in the program folder.
    folderSwitch.discard();
    qWarning().noquote() << "DONE Updates: 0 /" << total << "- the program folder is unchanged";
    // From here on the whole text of the page.
    mApplyProblem = tr("Aplikovanie aktualizácií zlyhalo!") + QStringLiteral("\n\n") + mApplyProblem;
    // Shown now and again by showEnd(), because the service step in between writes its own status.
    setStatus(mApplyProblem);
    setStepIcon(ui->label_upd5, 3);
    // The service starts again either way; the end offers to try again.
    after(optGUI ? 5000 : 500, &Window::gotoNextStep);
}

// Each reason goes to the log, but the page keeps the first one, which is usually what caused the
// others. applyUpdates() empties mApplyProblem before a new attempt.
void Window::failApply(const QString& logged, const QString& shown)
{
    qWarning().noquote() << logged;
    if (mApplyProblem.isEmpty())
        mApplyProblem = shown;
}

void Window::applyFailed(const PackageApply::Problem& p, const QString& name)
{
    // Each kind gets a technical text for the log and a translated one for the page.
    switch (p.kind) {
    case PackageApply::Problem::Refused:
        failApply(QStringLiteral("Package refused: %1 - %2").arg(name, p.detail),
                  tr("Balík %1 bol odmietnutý: %2").arg(name, FailureWords::problemInWords(p.detail)));
        break;
    case PackageApply::Problem::Prepare:
        failApply(QStringLiteral("Update not applied: %1").arg(p.detail),
                  tr("Nový priečinok programu sa nedá pripraviť: %1").arg(p.detail));
        break;
    case PackageApply::Problem::NotStarted:
        failApply(QStringLiteral("Unzipper not started: %1").arg(name), tr("Správca balíkov sa nedá spustiť."));
        break;
    case PackageApply::Problem::Killed:
        // The log gives milliseconds, the page whole seconds: 300000 ms reads as 300 s, and a
        // limit below one second is shown as 1 s rather than 0.
        failApply(QStringLiteral("Unzipper killed after %1 ms: %2").arg(mUnpackLimitMs).arg(name),
                  tr("Rozbaľovanie balíka %1 neskončilo do %2 s.").arg(name).arg(qMax(1, mUnpackLimitMs / 1000)));
        break;
    case PackageApply::Problem::Unpack:
        // What the unzipper said is preferred on the page; without such a text its exit code is
        // shown.
        failApply(QStringLiteral("Unzipper exit code: %1 (%2)").arg(p.exitCode).arg(name),
                  p.said.isEmpty() ? tr("Balík %1 sa nedá rozbaliť (7-Zip skončil s kódom %2).").arg(name).arg(p.exitCode)
                                   : tr("Balík %1 sa nedá rozbaliť: %2").arg(name, p.said));
        break;
    case PackageApply::Problem::Conflict:
        failApply(QStringLiteral("Update not applied, %1 conflicts: %2").arg(name, p.detail),
                  tr("Balík %1 sa nezhoduje s priečinkom programu: %2").arg(name, FailureWords::problemInWords(p.detail)));
        break;
    case PackageApply::Problem::Save:
        failApply(QStringLiteral("Update not applied: %1").arg(p.detail),
                  tr("Nový priečinok programu sa nedá uložiť: %1").arg(p.detail));
        break;
    }
}

void Window::applyStaged()
{
    // Made from the same four values as in startDownloader(), so the bare file names below refer
    // to packages that were downloaded into this staging folder.
    StagedSwitch staged(mStagingDir, mSwitchCommand, mResultFile, mUnpackLimitMs);
    QStringList names;
    for (const DownloadItem& item : qAsConst(downloads))
        names << QFileInfo(item.path).fileName();
    setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(0).arg(downloads.size()));
    QCoreApplication::processEvents();
    const StagedSwitch::Outcome outcome = staged.run(mListedUpdates, names);
    // Called for success and failure alike. After a failure the retry starts with the downloads,
    // so the packages are not needed any more.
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
    // The outcome carries two texts: "logged" for the log above and "shown" for the page.
    mApplyProblem = tr("Aplikovanie aktualizácií zlyhalo!") + QStringLiteral("\n\n") + outcome.shown;
    setStatus(mApplyProblem);
    setStepIcon(ui->label_upd5, 3);
    after(optGUI ? 5000 : 500, &Window::gotoNextStep);
}

void Window::startZHL()
{
    qDebug() << "DialogWizard::startZHL()";
    if (mFinished)
        return;
    // Only a service that stopZHL() found running is started. One that was already stopped before
    // the update stays stopped.
    if (!serviceWasRunning) {
        setStepIcon(ui->label_upd6, 0);
        after(500, &Window::gotoNextStep);
        return;
    }
    setStatus(tr("Spúšťam ZHL službu.."));
    QCoreApplication::processEvents();
    ServerSetup::startService(SERVICE_NAME, false);
    // One start request, then up to 15 polls of 1 s, about 15 s, until the service reports that it
    // runs.
    for (int i = 0; i < 15; ++i) {
        QCoreApplication::processEvents();
        pause(1000);
        if (ServerSetup::isServiceRunning(SERVICE_NAME)) {
            setStepIcon(ui->label_upd6, 2);
            setStatus(tr("ZHL služba spustená"));
            after(optGUI ? 3000 : 300, &Window::gotoNextStep);
            return;
        }
    }
    setStepIcon(ui->label_upd6, 3);
    // The packages are in place, yet on_butDone_clicked() will return ExitIncomplete because of
    // this flag.
    mServiceFailed = true;
    qWarning().noquote() << QStringLiteral("Service %1 did not start: asked to start it once, then polled 15 times 1 s apart")
                                    .arg(SERVICE_NAME);
    if (optAuto) {
        setStatus(tr("ZHL službu sa nepodarilo spustiť!"));
        after(optGUI ? 5000 : 300, &Window::gotoNextStep);
    } else {
        setStatus(tr("ZHL službu sa nepodarilo spustiť, spustite ju manuálne a potom kliknite na tlačidlo ")
                  + QStringLiteral("\"") + tr("Pokračovať") + QStringLiteral("\".\n\n")
                  + tr("Názov ZHL služby: %1").arg(SERVICE_NAME));
        ui->butUpdNext->setEnabled(true);
    }
}

// ---- the end ------------------------------------------------------------------------

bool Window::startRunProgram()
{
    const QString candidate = runProgramPath();
    const QString shown = installDir + QLatin1Char('/') + runPath;
    // canonicalFilePath() resolves links and gives an empty string for a file that does not exist.
    const QString canonical = candidate.isEmpty() ? QString() : QFileInfo(candidate).canonicalFilePath();
    const QString canonicalDir = QFileInfo(installDir).canonicalFilePath();
    const QFileInfo target(canonical);
    // Both paths are compared after links are resolved, so a link inside the folder that points
    // outside it is refused. The trailing slash keeps "/opt/ozr2" from passing for "/opt/ozr". The
    // start comes last in the chain and happens only when the tests before it have passed.
    if (canonical.isEmpty() || canonicalDir.isEmpty() || !canonical.startsWith(canonicalDir + QLatin1Char('/'))
        || !target.isFile() || !target.isExecutable()
        || !QProcess::startDetached(canonical, QStringList(), QDir::currentPath())) {
        qWarning() << runTitle << "NOT STARTED on path: " << shown;
        return false;
    }
    return true;
}

// The ending for failed automatic runs. The delay keeps the reason on the screen for a while when
// there is a window, and the clean-up waits for the timer as well.
void Window::failAndQuit(int specifiedMs)
{
    // Nothing on disk changed: the program the terminal quit for is started again.
    QTimer::singleShot(timing.ms(specifiedMs), this, [this]() {
        // An automatic run's description is used once, whatever its end.
        if (optAuto && optDelete && mArguments.size() > 1) {
            // Only a regular file is removed; a symbolic link given as the argument is left alone.
            const QFileInfo info(mArguments.at(1));
            if (info.isFile() && !info.isSymLink())
                QFile::remove(info.filePath());
        }
        // Once packages have been applied the program is not started from here.
        if (!mAnythingUnpacked && ui->cbRunOZR->isChecked())
            startRunProgram();
        quitApp(ExitIncomplete);
    });
}

void Window::quitApp(int code)
{
    // The first call decides the exit code. Setting mFinished before hiding and quitting makes
    // later calls return here, and timers or replies that still arrive find the flag and do
    // nothing.
    if (mFinished)
        return;
    mFinished = true;
    mRoller->stop();
    hide();
    mQuit(code);
}

void Window::on_butDone_clicked()
{
    if (mFinished)
        return;
    ui->butDone->setEnabled(false);
    if (optDelete && mArguments.size() > 1) {
        // Cleared first, because the window may stay open after a failed start and this button can
        // then be pressed again.
        optDelete = false;
        const QString path = mArguments.at(1);
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink() || !QFile::remove(path))
            qWarning() << "JSON file" << path << "NOT removed!";
    }
    // The program is started inside this condition, and only when the box is checked. In an
    // automatic run a failed start is just logged and the wizard ends as usual.
    if (ui->cbRunOZR->isChecked() && !startRunProgram() && !optAuto) {
        // Said on the window, which stays: Done again ends without starting it.
        ui->cbRunOZR->setChecked(false);
        showNotice(tr("Program %1 sa nepodarilo spustiť (%2).")
                           .arg(runTitle, QDir::toNativeSeparators(installDir + QLatin1Char('/') + runPath)));
        ui->butDone->setEnabled(true);
        return;
    }
    accept();
    // Code 0 requires both that the packages were applied and that the service did not fail to
    // start.
    quitApp(allApplied && !mServiceFailed ? 0 : int(ExitIncomplete));
}

// Reached when the dialog is dismissed, for example with the Esc key. The run ends with code 0,
// and the program is not started.
void Window::reject()
{
    QDialog::reject();
    quitApp(0);
}

void Window::on_butSupport_clicked()
{
    qDebug() << "DialogWizard::on_butSupport_clicked()";
    // One click opens one page; the button becomes usable again only if opening failed.
    ui->butSupport->setEnabled(false);
    const QUrl url = supportChatUrl();
    if (!mOpenUrl(url)) {
        // The query part is left out of the log and of the address on the page.
        qWarning().noquote() << "Support page not opened:" << url.toString(QUrl::RemoveQuery);
        // No browser here: the address, for another device, and the button again.
        showNotice(tr("Stránku podpory sa nepodarilo otvoriť. Adresa: %1").arg(url.toString(QUrl::RemoveQuery)));
        ui->butSupport->setEnabled(true);
    }
}

void Window::showNotice(const QString& text)
{
    // The notice goes to the label the user is looking at, which depends on the page in front.
    QLabel* label = ui->stack->currentWidget() == ui->page_done ? ui->labDone : ui->labUpdate;
    const QString current = label->text();
    // The text is added to what the label already says. In rich text it must stand inside the
    // body, so it is escaped and put before the last "</body>", or at the end if there is none.
    // Plain text gets an empty line and the notice.
    if (Qt::mightBeRichText(current)) {
        const QString line = QStringLiteral("<p style=\"color:#b00000;\">%1</p>").arg(text.toHtmlEscaped());
        const int end = current.lastIndexOf(QLatin1String("</body>"));
        label->setText(end >= 0 ? current.left(end) + line + current.mid(end) : current + line);
    } else {
        label->setText(current.isEmpty() ? text : current + QStringLiteral("\n\n") + text);
    }
    // Marks the label as taken, so a language change saves and restores it and the introduction
    // does not replace the notice.
    if (label == ui->labUpdate)
        mStepStarted = true;
}
