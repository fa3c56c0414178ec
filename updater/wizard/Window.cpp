#include "Window.h"

#include "DownloadFolder.h"
#include "Downloader.h"
#include "Globals.h"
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
#include "WindowForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

#include <unistd.h>

namespace {
const QString VERSION_TEMPLATE = QStringLiteral("<html><head/><body>%1 <strong><big>&rarr;</big></strong> %2</body></html>");
} // namespace

QString Window::serviceName()
{
    return QStringLiteral("ZHL");
}

QString Window::cleanSlashes(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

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
    if (tempDir->isValid())
        mDownloadLock = DownloadFolder::lock(tempDir->path());
    mQuit = [](int code) { QCoreApplication::exit(code); };
    mOpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

Window::~Window()
{
    delete ui;
    delete mSettings;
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
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    file.close();
    qApp->setStyleSheet(QString::fromLatin1(bytes));
}

QVariant Window::setting(const QString& key, const QVariant& defaultValue) const
{
    return mSettings->value(key, defaultValue);
}

// ---- start-up -------------------------------------------------------------------

void Window::init()
{
    init(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
}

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

    if (arguments.size() >= 3)
        readVersionArguments(arguments);
    else if (arguments.size() == 2)
        readDescription(arguments.at(1));
    if (mSettings->root().state() == RootUpdateSettings::Refused) {
        // Whoever could change that file could choose what gets installed.
        qCritical().noquote() << "Update refused: the update settings" << mSettings->root().problem();
        mDescriptionProblem = mSettings->root().problemInWords();
    }
    if (!mDescriptionProblem.isEmpty())
        refuseUpdate(mDescriptionProblem);

    prepareFirstPage();
    createTransfers();
    ui->stack->setCurrentWidget(ui->page_update);
    serverSetup = new ServerSetup(installDir + QStringLiteral("/server"), mServerOptions, this);
    checkServiceFolder();

    processChecks = 0;
    if (optAuto && mSettings->root().state() == RootUpdateSettings::Refused) {
        failAndQuit(optGUI ? 5000 : 500);
    } else if (optAuto) {
        after(100, &Window::gotoNextStep);
        ui->butSupport->setEnabled(false);
    }
}

void Window::findFolders(const QString& programDir)
{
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
    mSettings = new UpdaterSettings(installDir, mRootSettingsPath, mRootOwner);
    if (mSettings->root().trusted())
        qDebug().noquote() << "Update settings from" << mSettings->root().path();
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
    UpdaterProxy::apply([this](const QString& key, const QVariant& defaultValue) { return setting(key, defaultValue); },
                        &proxy);

    // The update web service, its credentials and the limits of this program.
    mUser = setting(QStringLiteral("update/user"), QString()).toString();
    mToken = setting(QStringLiteral("update/token"), QString()).toString();
    mServiceUrl =
            setting(QStringLiteral("update/serviceUrl"), QStringLiteral("https://ups.zorvandek.sk/v1")).toString();
    mDownloadBase = setting(QStringLiteral("update/downloadUrl"), QStringLiteral("https://ups.zorvandek.sk/download"))
                            .toString();
    while (mDownloadBase.endsWith(QLatin1Char('/')))
        mDownloadBase.chop(1);
    mTransferTimeoutMs = int(qMin(3600u, setting(QStringLiteral("update/timeout"), 60u).toUInt())) * 1000;
    mUnpackLimitMs = int(qMin(86400u, setting(QStringLiteral("update/unpackTimeout"), 300u).toUInt())) * 1000;
    mRequireSha256 = setting(QStringLiteral("update/requireSha256"), false).toBool();
    // The system switches the program folder only as the administrator's file says.
    if (mSettings->root().trusted()) {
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
    mServerOptions.opensslLimitMs =
            int(qBound(1u, setting(QStringLiteral("server/opensslTimeout"), 120u).toUInt(), 3600u)) * 1000;
    supportChatHost = setting(QStringLiteral("support/chatHost"), supportChatHost).toString();
    customerCompany = setting(QStringLiteral("support/company"), customerCompany).toString();
    customerMail = setting(QStringLiteral("support/mail"), customerMail).toString();
}

// An update given by the arguments: the versions and the module.
void Window::readVersionArguments(const QStringList& arguments)
{
    vCurrent = arguments.at(1);
    vDestination = arguments.at(2);
    swType = arguments.size() > 3 ? arguments.at(3).toLower() : QStringLiteral("ozr");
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
    versionIds = a && b && from != 0 && to != 0;
    if (versionIds)
        ui->labVersion->clear();
    else
        ui->labVersion->setText(VERSION_TEMPLATE.arg(vCurrent.toHtmlEscaped(), vDestination.toHtmlEscaped()));
    setGuiNames();
    currentUpdate.sw = swType;
    currentUpdate.from = vCurrent;
    currentUpdate.fromId = a ? from : 0;
    currentUpdate.to = vDestination;
    currentUpdate.toId = b ? to : 0;
}

// An update given by a description file (JSON).
void Window::readDescription(const QString& path)
{
    optDelete = true;
    if (parseJSONFile(path)) {
        setGuiNames();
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
    ruxApi->mDebugLevel = quint8(debugLevel & 0xff);
    ruxApi->setBaseUrl(mServiceUrl);
    ruxApi->setTransferTimeout(mTransferTimeoutMs);
    connect(ruxApi, &RUXAPI::upsGetResponse, this, &Window::upsGetResponse);

    downloader = new Downloader(this, HttpManager::Updater);
    downloader->setTransferTimeout(mTransferTimeoutMs);
    // The downloader tells the network layer's text just before it reports the job.
    connect(downloader, &Downloader::replyError, this, [this](int code, const QString& text, const QVariantList& ssl) {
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
        if (ServerSetup::isServiceInstalled(serviceName())) {
            const QString servicePath = cleanSlashes(ServerSetup::serviceFilePath(serviceName()));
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

void Window::refuseUpdate(const QString& reason)
{
    qWarning().noquote() << "Update refused:" << reason;
    setStepIcon(ui->label_upd1, 3);
    setStatus(tr("Popis aktualizácie sa nedá použiť: %1").arg(reason));
    ui->butUpdNext->setEnabled(false);
}

void Window::processNextUpdate()
{
    if (pendingUpdates.isEmpty())
        return;
    qDebug() << "Window::processNextUpdate()";
    currentUpdate = pendingUpdates.takeFirst();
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
    versionIds = a && b && from != 0 && to != 0;
}

// ---- names and texts --------------------------------------------------------------

void Window::setGuiNames()
{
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
    mStepStarted = true;
    ui->labUpdate->setText(text);
}

void Window::setStepIcon(QLabel* label, int kind)
{
    switch (kind) {
    case 1: label->setMovie(mRoller); break;
    case 2: label->setPixmap(mOkPicture); break;
    case 3: label->setPixmap(mFailPicture); break;
    default: label->setPixmap(QPixmap()); break;
    }
    label->repaint();
}

void Window::enableStepCaptions()
{
    ui->labUpd1->setEnabled(true);
    ui->labUpd2->setEnabled(true);
    ui->labUpd5->setEnabled(true);
    ui->labUpd3->setEnabled(optCheck);
    ui->labUpd4->setEnabled(optService);
    ui->labUpd6->setEnabled(optService);
}

void Window::setUpdatesLabel()
{
    qDebug() << "Window::setUpdatesLabel()";
    ui->labUpdates->setText(QStringLiteral("<html><head/><body>") + doneLines.join(QStringLiteral("<br />"))
                            + QStringLiteral("</body></html>"));
}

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

// ---- the end ------------------------------------------------------------------------

bool Window::startRunProgram()
{
    const QString candidate = runProgramPath();
    const QString shown = installDir + QLatin1Char('/') + runPath;
    const QString canonical = candidate.isEmpty() ? QString() : QFileInfo(candidate).canonicalFilePath();
    const QString canonicalDir = QFileInfo(installDir).canonicalFilePath();
    const QFileInfo target(canonical);
    if (canonical.isEmpty() || canonicalDir.isEmpty() || !canonical.startsWith(canonicalDir + QLatin1Char('/'))
        || !target.isFile() || !target.isExecutable()
        || !QProcess::startDetached(canonical, QStringList(), QDir::currentPath())) {
        qWarning() << runTitle << "NOT STARTED on path: " << shown;
        return false;
    }
    return true;
}

void Window::failAndQuit(int specifiedMs)
{
    // Nothing on disk changed: the program the terminal quit for is started again.
    QTimer::singleShot(timing.ms(specifiedMs), this, [this]() {
        // An automatic run's description is used once, whatever its end.
        if (optAuto && optDelete && mArguments.size() > 1) {
            const QFileInfo info(mArguments.at(1));
            if (info.isFile() && !info.isSymLink())
                QFile::remove(info.filePath());
        }
        if (!mAnythingUnpacked && ui->cbRunOZR->isChecked())
            startRunProgram();
        quitApp(ExitIncomplete);
    });
}

void Window::quitApp(int code)
{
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
    if (mFailureWait && mFailureWait->isActive()) {
        mAfterFailure = AfterDone;
        passFailure();
        return;
    }
    ui->butDone->setEnabled(false);
    if (optDelete && mArguments.size() > 1) {
        optDelete = false;
        const QString path = mArguments.at(1);
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink() || !QFile::remove(path))
            qWarning() << "JSON file" << path << "NOT removed!";
    }
    if (ui->cbRunOZR->isChecked() && !startRunProgram() && !optAuto) {
        // Said on the window, which stays: Done again ends without starting it.
        ui->cbRunOZR->setChecked(false);
        showNotice(tr("Program %1 sa nepodarilo spustiť (%2).")
                           .arg(runTitle, QDir::toNativeSeparators(installDir + QLatin1Char('/') + runPath)));
        ui->butDone->setEnabled(true);
        return;
    }
    accept();
    quitApp(allApplied && !mServiceFailed ? 0 : int(ExitIncomplete));
}

void Window::reject()
{
    QDialog::reject();
    quitApp(0);
}

void Window::on_butSupport_clicked()
{
    qDebug() << "DialogWizard::on_butSupport_clicked()";
    ui->butSupport->setEnabled(false);
    const QUrl url = supportChatUrl();
    if (!mOpenUrl(url)) {
        qWarning().noquote() << "Support page not opened:" << url.toString(QUrl::RemoveQuery);
        // No browser here: the address, for another device, and the button again.
        showNotice(tr("Stránku podpory sa nepodarilo otvoriť. Adresa: %1").arg(url.toString(QUrl::RemoveQuery)));
        ui->butSupport->setEnabled(true);
    }
}

void Window::showNotice(const QString& text)
{
    QLabel* label = ui->stack->currentWidget() == ui->page_done ? ui->labDone : ui->labUpdate;
    const QString current = label->text();
    if (Qt::mightBeRichText(current)) {
        const QString line = QStringLiteral("<p style=\"color:#b00000;\">%1</p>").arg(text.toHtmlEscaped());
        const int end = current.lastIndexOf(QLatin1String("</body>"));
        label->setText(end >= 0 ? current.left(end) + line + current.mid(end) : current + line);
    } else {
        label->setText(current.isEmpty() ? text : current + QStringLiteral("\n\n") + text);
    }
    if (label == ui->labUpdate)
        mStepStarted = true;
}
