#include "Window.h"

#include "Downloader.h"
#include "Globals.h"
#include "ModuleNames.h"
#include "ProcessList.h"
#include "ProgramNames.h"
#include "RUXAPI.h"
#include "FirewallControl.h"
#include "FolderSwitch.h"
#include "ServerSetup.h"
#include "RootUpdateSettings.h"
#include "ServiceControl.h"
#include "StagedApply.h"
#include "StagedSwitch.h"
#include "SuiteHelpers.h"
#include "TEVSettings.h"
#include "Unpacker.h"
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
const QString VERSION_TEMPLATE = QStringLiteral("<html><head/><body>%1 <strong><big>&rarr;</big></strong> %2</body></html>");
const QString ARROW = QStringLiteral("<strong><big>&rarr;</big></strong>");

// Codes of a downloaded package that fails its checks.
enum PackageCheck { SizeMismatch = 40, Sha256Mismatch = 41, Sha256Missing = 42, Refused = 43 };

QString cleanSlashes(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

const QString DOWNLOAD_FOLDER_PREFIX = QStringLiteral("tev-updater-");
const QString DOWNLOAD_LOCK = QStringLiteral(".lock");

// The download folder of this run, locked for as long as the run lives.
int lockDownloadFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + DOWNLOAD_LOCK).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A copy of this program that a run forked to start a helper program (7-Zip)
// and that was killed before it let the copy go on: the copy waits for the
// word on an eventfd, which never comes, and holds the run's files (the
// download folder's lock among them). Such a copy runs this very program,
// is alone in its process (one thread, its parent gone), and waits while
// holding an eventfd and the lock of a download folder.
bool endBlockedCopies()
{
    bool ended = false;
    struct stat own;
    if (::stat("/proc/self/exe", &own) != 0)
        return false;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number || id == self)
            continue;
        const QByteArray base = "/proc/" + pid.toLatin1();
        struct stat exe;
        if (::stat((base + "/exe").constData(), &exe) != 0 || exe.st_dev != own.st_dev || exe.st_ino != own.st_ino)
            continue;
        QFile statFile(QString::fromLatin1(base + "/stat"));
        if (!statFile.open(QIODevice::ReadOnly))
            continue;
        // After "(name)": state, ppid, ..., the number of threads (the 18th field after the name).
        const QByteArray stat = statFile.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 18 || fields.at(0) != "S" || fields.at(1) != "1" || fields.at(17) != "1")
            continue;
        bool eventfd = false;
        bool lock = false;
        const QStringList fds = QDir(QString::fromLatin1(base + "/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            char link[4096];
            const ssize_t n = ::readlink((base + "/fd/" + fd.toLatin1()).constData(), link, sizeof link);
            if (n <= 0)
                continue;
            const QString target = QFile::decodeName(QByteArray(link, int(n)));
            eventfd = eventfd || target == QLatin1String("anon_inode:[eventfd]");
            lock = lock || (target.contains(QLatin1Char('/') + DOWNLOAD_FOLDER_PREFIX) && target.endsWith(QLatin1Char('/') + DOWNLOAD_LOCK));
        }
        if (eventfd && lock && ::kill(pid_t(id), SIGKILL) == 0) {
            ended = true;
            qWarning().noquote() << "Ended a copy of the updater that a killed run left waiting (pid" << id << ")";
        }
    }
    return ended;
}

// Download folders of runs that were killed: this user's, no run holds their
// lock (or, without a lock, they are older than an hour).
void removeStaleDownloadFolders(const QString& own, bool ended)
{
    const QDir temp(QDir::tempPath());
    static const QRegularExpression name(QStringLiteral("^") + DOWNLOAD_FOLDER_PREFIX + QStringLiteral("[A-Za-z0-9]{6}$"));
    const QFileInfoList found = temp.entryInfoList({DOWNLOAD_FOLDER_PREFIX + QLatin1Char('*')},
                                                   QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& info : found) {
        if (!name.match(info.fileName()).hasMatch() || info.absoluteFilePath() == own || info.isSymLink()
            || info.ownerId() != ::geteuid())
            continue;
        bool stale = false;
        const QString lock = info.absoluteFilePath() + QLatin1Char('/') + DOWNLOAD_LOCK;
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            // The lock is free once a blocked copy that held it has ended.
            stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            for (int i = 0; !stale && i < 50 && ended; ++i) {
                QThread::msleep(20);
                stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            }
            ::close(fd);
        } else {
            stale = info.lastModified().secsTo(QDateTime::currentDateTime()) > 3600;
        }
        if (stale) {
            const bool removed = QDir(info.absoluteFilePath()).removeRecursively();
            qWarning().noquote() << "Download folder of an interrupted run" << (removed ? "removed:" : "NOT removed:")
                                 << info.absoluteFilePath();
        }
    }
}
} // namespace

Window::Window(QWidget* parent)
    : QDialog(parent)
    , ui(new WindowForm)
    , mRoller(new QMovie(QStringLiteral(":/images/roller.gif")))
    , mOkPicture(QStringLiteral(":/images/ok.png"))
    , mFailPicture(QStringLiteral(":/images/nook.png"))
    , tempDir(new QTemporaryDir(QDir::tempPath() + QLatin1Char('/') + DOWNLOAD_FOLDER_PREFIX + QStringLiteral("XXXXXX")))
    , translator(new QTranslator(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::CustomizeWindowHint);
    loadStyleSheet();
    if (tempDir->isValid())
        mDownloadLock = lockDownloadFolder(tempDir->path());
    mQuit = [](int code) { QCoreApplication::exit(code); };
    mOpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

Window::~Window()
{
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
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    file.close();
    qApp->setStyleSheet(QString::fromLatin1(bytes));
}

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

void Window::init(const QStringList& arguments, const QString& programDir)
{
    qDebug() << "Window::init()";
    mArguments = arguments;

    QDir dir(programDir);
    if (dir.dirName().toLower() == QLatin1String("updater"))
        dir.cdUp();
    installDir = cleanSlashes(dir.absolutePath());
    // What a killed run left: its download folder, and a half-made or
    // half-switched program folder (completed or undone here).
    removeStaleDownloadFolders(tempDir->path(), endBlockedCopies());
    FolderSwitch(installDir).recover();

    // ozr.ini, else tev.ini beside it, else the terminal's tev.ini in the
    // working directory the terminal handed down.
    const QString ozrIni = installDir + QStringLiteral("/ozr.ini");
    const QString tevIni = installDir + QStringLiteral("/tev.ini");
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
    mRootSettings = new RootUpdateSettings(mRootSettingsPath.isEmpty() ? RootUpdateSettings::defaultPath() : mRootSettingsPath,
                                           mRootOwner);
    if (mRootSettings->trusted())
        qDebug().noquote() << "Update settings from" << mRootSettings->path();

    debugLevel = setting(QStringLiteral("global/debugLevel"), 1u).toUInt();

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

    UpdaterProxy::apply([this](const QString& key, const QVariant& defaultValue) { return setting(key, defaultValue); },
                        &proxy);

    // The update web service, its credentials and the limits of this program.
    mUser = setting(QStringLiteral("update/user"), QString()).toString();
    mToken = setting(QStringLiteral("update/token"), QString()).toString();
    const QString serviceUrl =
            setting(QStringLiteral("update/serviceUrl"), QStringLiteral("https://ups.zorvandek.sk/v1")).toString();
    mDownloadBase = setting(QStringLiteral("update/downloadUrl"), QStringLiteral("https://ups.zorvandek.sk/download"))
                            .toString();
    while (mDownloadBase.endsWith(QLatin1Char('/')))
        mDownloadBase.chop(1);
    mTransferTimeoutMs = int(qMin(3600u, setting(QStringLiteral("update/timeout"), 60u).toUInt())) * 1000;
    mUnpackLimitMs = int(qMin(86400u, setting(QStringLiteral("update/unpackTimeout"), 300u).toUInt())) * 1000;
    mRequireSha256 = setting(QStringLiteral("update/requireSha256"), false).toBool();
    // The system switches the program folder only as the administrator's file says.
    if (mRootSettings->trusted()) {
        mSwitchCommand = setting(QStringLiteral("update/switchCommand"), QString()).toString().trimmed();
        mStagingDir = setting(QStringLiteral("update/stagingDir"), StagedApply::defaultStagingDir()).toString();
        mResultFile = setting(QStringLiteral("update/resultFile"), StagedApply::defaultResultFile()).toString();
    }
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

    connect(ui->butUpdNext, SIGNAL(clicked()), this, SLOT(gotoNextStep()));

    if (arguments.size() >= 3) {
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
    } else if (arguments.size() == 2) {
        optDelete = true;
        if (parseJSONFile(arguments.at(1))) {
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
    if (mRootSettings->state() == RootUpdateSettings::Refused) {
        // Whoever could change that file could choose what gets installed.
        qCritical().noquote() << "Update refused: the update settings" << mRootSettings->problem();
        mDescriptionProblem = mRootSettings->problemInWords();
    }
    if (!mDescriptionProblem.isEmpty())
        refuseUpdate(mDescriptionProblem);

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

    ruxApi = new RUXAPI(this);
    ruxApi->mDebugLevel = quint8(debugLevel & 0xff);
    ruxApi->setBaseUrl(serviceUrl);
    ruxApi->setTransferTimeout(mTransferTimeoutMs);
    connect(ruxApi, SIGNAL(upsGetResponse(QVariantMap,QVariantMap)), this, SLOT(upsGetResponse(QVariantMap,QVariantMap)));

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
    connect(downloader, SIGNAL(downloadFinished(int,int)), this, SLOT(downloadFinished(int,int)));

    ui->stack->setCurrentWidget(ui->page_update);
    serverSetup = new ServerSetup(installDir + QStringLiteral("/server"), mServerOptions, this);

    serviceWasRunning = false;
    if (optService) {
        if (ServerSetup::isServiceInstalled(SERVICE_NAME)) {
            const QString servicePath = cleanSlashes(ServerSetup::serviceFilePath(SERVICE_NAME));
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

    processChecks = 0;
    if (optAuto && mRootSettings->state() == RootUpdateSettings::Refused) {
        failAndQuit(optGUI ? 5000 : 500);
    } else if (optAuto) {
        QTimer::singleShot(timing.ms(100), this, SLOT(gotoNextStep()));
        ui->butSupport->setEnabled(false);
    }
}

bool Window::isPlainToken(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return re.match(text).hasMatch();
}

bool Window::descriptionRunsHeadless(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject options = QJsonDocument::fromJson(file.read(1 << 20)).object().value(QStringLiteral("options")).toObject();
    const bool autoOn = options.value(QStringLiteral("auto")).toVariant().toBool();
    const bool gui = options.contains(QStringLiteral("GUI")) ? options.value(QStringLiteral("GUI")).toVariant().toBool() : true;
    return autoOn && !gui;
}

bool Window::parseJSONFile(QString path)
{
    qDebug() << "Window::parseJSONFile(" << path << ")";
    const QFileInfo info(path);
    if (!info.exists()) {
        qCritical() << "File" << path << "does NOT exists!";
        mDescriptionProblem = tr("súbor %1 neexistuje").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!info.isReadable()) {
        qCritical() << "File" << path << "does NOT Readable!";
        mDescriptionProblem = tr("súbor %1 sa nedá čítať").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "File" << path << "does NOT open for read!";
        mDescriptionProblem = tr("súbor %1 sa nedá čítať").arg(QDir::toNativeSeparators(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        qCritical() << "Empty JSON!";
        mDescriptionProblem = tr("súbor je prázdny");
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical() << "JSON parse ERROR:" << error.errorString();
        mDescriptionProblem = tr("súbor nie je platný JSON (%1 na pozícii %2)").arg(error.errorString()).arg(error.offset);
    }
    const QJsonObject root = doc.object();
    if (!root.contains(QStringLiteral("updates"))) {
        qCritical() << "JSON not contains updates!";
        if (mDescriptionProblem.isEmpty())
            mDescriptionProblem = tr("chýba v ňom zoznam \"updates\"");
        return false;
    }

    pendingUpdates.clear();
    const QJsonArray updates = root.value(QStringLiteral("updates")).toArray();
    for (const QJsonValue& value : updates) {
        const QVariantMap o = value.toObject().toVariantMap();
        UpdateItem item;
        item.sw = o.value(QStringLiteral("sw")).toString();
        item.from = o.value(QStringLiteral("from")).toString();
        item.fromId = o.value(QStringLiteral("fromId")).toUInt();
        item.to = o.value(QStringLiteral("to")).toString();
        item.toId = o.value(QStringLiteral("toId")).toUInt();
        // The word and the versions go into the request path.
        if (!isPlainToken(item.sw) || (!item.from.isEmpty() && !isPlainToken(item.from))
            || (!item.to.isEmpty() && !isPlainToken(item.to))) {
            qCritical() << "Update item refused: module and versions must be plain tokens";
            continue;
        }
        pendingUpdates.append(item);
    }
    qDebug() << "Updates:" << pendingUpdates.size();

    if (root.contains(QStringLiteral("options"))) {
        const QVariantMap options = root.value(QStringLiteral("options")).toObject().toVariantMap();
        auto flag = [&options](const char* key, bool* target) {
            const QString k = QString::fromLatin1(key);
            if (options.contains(k))
                *target = options.value(k).toBool();
        };
        flag("auto", &optAuto);
        flag("GUI", &optGUI);
        flag("service", &optService);
        flag("delete", &optDelete);
        flag("check", &optCheck);
        if (options.contains(QStringLiteral("run"))) {
            const QVariantMap run = options.value(QStringLiteral("run")).toMap();
            if (run.contains(QStringLiteral("enabled")))
                runEnabled = run.value(QStringLiteral("enabled")).toBool();
            if (run.contains(QStringLiteral("title")))
                runTitle = run.value(QStringLiteral("title")).toString();
            if (run.contains(QStringLiteral("path")))
                runPath = run.value(QStringLiteral("path")).toString();
        }
    }
    if (pendingUpdates.isEmpty() && mDescriptionProblem.isEmpty())
        mDescriptionProblem = tr("neobsahuje žiadnu aktualizáciu, ktorú by bolo možné vykonať");
    return !pendingUpdates.isEmpty();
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

QString Window::moduleTitle(const QString& word)
{
    if (word.isEmpty())
        return QString();
    const QString upper = word.toUpper();
    const QStringList parts = upper.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return upper;
    const QString name = moduleName(parts.at(1));
    return name.isEmpty() ? upper : name;
}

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

// ---- the step machine ---------------------------------------------------------------

void Window::gotoNextStep()
{
    qDebug() << "Window::gotoNextStep()  updateStep:" << updateStep;
    if (mFinished)
        return;
    ui->butUpdNext->setEnabled(false);
    if (mRetryStep >= 0) {
        // "Try again": the failed transfer runs once more from its start.
        updateStep = quint16(mRetryStep);
        mRetryStep = -1;
        ui->butUpdNext->setText(tr("Pokračovať"));
    }
    switch (updateStep) {
    case 0:
        enableStepCaptions();
        setStepIcon(ui->label_upd1, 1);
        setStatus(tr("Vytváram zoznam aktualizácií %1 od verzie %2 po verziu %3..")
                          .arg(moduleTitle(currentUpdate.sw), currentUpdate.from, currentUpdate.to));
        updateStep = 1;
        jobIndex.clear();
        QTimer::singleShot(timing.ms(500), this, SLOT(doRuxApiGet()));
        break;
    case 1:
        updateStep = 2;
        setStepIcon(ui->label_upd2, 1);
        setStatus(tr("Inicializujem downloader.."));
        QTimer::singleShot(timing.ms(500), this, SLOT(startDownloader()));
        break;
    case 2:
        if (optCheck) {
            updateStep = 3;
            setStepIcon(ui->label_upd3, 1);
            setStatus(tr("Konrtolujem bežiace procesy.."));
            QTimer::singleShot(timing.ms(500), this, SLOT(checkRunningProcesses()));
            break;
        }
        Q_FALLTHROUGH();
    case 3:
        updateStep = 4;
        if (optService) {
            setStepIcon(ui->label_upd4, 1);
            QTimer::singleShot(timing.ms(500), this, SLOT(stopZHL()));
        } else {
            QTimer::singleShot(timing.ms(100), this, SLOT(gotoNextStep()));
        }
        break;
    case 4:
        updateStep = 5;
        setStepIcon(ui->label_upd5, 1);
        setStatus(tr("Aplikujem aktualizácie.."));
        QTimer::singleShot(timing.ms(500), this, SLOT(applyUpdates()));
        break;
    case 5:
        updateStep = 6;
        if (optService) {
            setStepIcon(ui->label_upd6, 1);
            QTimer::singleShot(timing.ms(500), this, SLOT(startZHL()));
        } else {
            QTimer::singleShot(timing.ms(100), this, SLOT(gotoNextStep()));
        }
        break;
    case 6:
        if (doneLines.size() > 1)
            setUpdatesLabel();
        ui->butDone->setEnabled(true);
        if (!mApplyProblem.isEmpty()) {
            // The service steps wrote over it: the failure and its reason stay on the page.
            setStatus(mApplyProblem);
            if (!optAuto)
                offerRetry(1);
        }
        if (allApplied)
            ui->stack->setCurrentWidget(ui->page_done);
        if (optAuto)
            QTimer::singleShot(timing.ms(optGUI ? 5000 : 100), this, SLOT(on_butDone_clicked()));
        break;
    default:
        qWarning() << "Unknown update step:" << updateStep;
        if (optAuto)
            QTimer::singleShot(timing.ms(optGUI ? 3000 : 100), this, SLOT(on_butDone_clicked()));
        break;
    }
}

// ---- update list and downloads ------------------------------------------------------

bool Window::versionLess(const QString& a, const QString& b)
{
    // Dot-separated decimal numbers compare part by part ("4.3.11.04" is
    // 4.3.11.4; a shorter version that is a prefix is lower); anything else as text.
    auto parse = [](const QString& text, QList<qulonglong>* parts) {
        const QStringList items = text.split(QLatin1Char('.'));
        for (const QString& item : items) {
            bool ok = false;
            const qulonglong n = item.toULongLong(&ok);
            if (!ok || item.isEmpty() || !item.at(0).isDigit())
                return false;
            parts->append(n);
        }
        return !parts->isEmpty();
    };
    QList<qulonglong> pa;
    QList<qulonglong> pb;
    if (!parse(a, &pa) || !parse(b, &pb))
        return a < b;
    for (int i = 0; i < qMin(pa.size(), pb.size()); ++i)
        if (pa.at(i) != pb.at(i))
            return pa.at(i) < pb.at(i);
    return pa.size() < pb.size();
}

QString Window::packageFileName(int index, const QUrl& url)
{
    const QString segment =
            QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1).toUtf8());
    QString clean;
    for (const QChar c : segment) {
        const bool ok = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('.') || c == QLatin1Char('_')
                        || c == QLatin1Char('-');
        clean += ok ? c : QLatin1Char('_');
    }
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    if (clean.isEmpty())
        clean = QStringLiteral("package");
    return QStringLiteral("%1-%2").arg(index).arg(clean);
}

void Window::doRuxApiGet()
{
    qDebug() << "Window::doRuxApiGet()";
    if (mFinished)
        return;
    if (vCurrent.isEmpty() || vDestination.isEmpty() || swType.isEmpty()) {
        setStepIcon(ui->label_upd1, 3);
        setStatus(tr("Neplatný rozsah verzií pre aktualizáciu!"));
        if (pendingUpdates.isEmpty()) {
            if (optAuto)
                quitApp(5);
        } else {
            processNextUpdate();
            updateStep = 0;
            QTimer::singleShot(timing.ms(1000), this, SLOT(gotoNextStep()));
        }
        return;
    }
    ruxApi->setUser(mUser);
    ruxApi->mToken = mToken;
    ruxApi->upsGet(swType, QStringLiteral("%1:%2").arg(vCurrent, vDestination));
}

void Window::upsGetResponse(QVariantMap info, QVariantMap data)
{
    qDebug() << "Window::upsGetResponse()";
    if (mFinished || updateStep != 1)
        return;
    const int status = info.value(QStringLiteral("status")).toInt();
    // A 200 reply whose body is no list of updates is a failure, not an empty list.
    const bool networkFailed = info.value(QStringLiteral("error")).toInt() != 0;
    QString unreadable = info.value(QStringLiteral("bodyError")).toString();
    if (unreadable.isEmpty() && data.value(QStringLiteral("data")).type() != QVariant::List)
        unreadable = QStringLiteral("no \"data\" list");
    if (status == 200 && !networkFailed && unreadable.isEmpty()) {
        qDebug() << "Version list for download:";
        mListedUpdates << currentUpdate;
        const QVariantList list = data.value(QStringLiteral("data")).toList();
        int added = 0;
        for (const QVariant& element : list) {
            const QVariantMap m = element.toMap();
            DownloadItem item;
            const QString url = m.value(QStringLiteral("url")).toString();
            item.url = url.isEmpty() ? QString() : mDownloadBase + QLatin1Char('/') + url;
            item.ver = m.value(QStringLiteral("ver")).toString();
            item.vid = m.value(QStringLiteral("vid")).toUInt();
            if (m.contains(QStringLiteral("size")))
                item.size = m.value(QStringLiteral("size")).toLongLong();
            item.sha256 = m.value(QStringLiteral("sha256")).toString().toLatin1().toLower();
            qDebug() << item.vid << "=>" << item.ver;
            downloads.append(item);
            ++added;
        }
        setStatus(tr("Zoznam aktualizácií bol vytvorený"));
        if (added > 0) {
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
            QTimer::singleShot(timing.ms(optAuto ? 100 : 1000), this, SLOT(gotoNextStep()));
        } else {
            processNextUpdate();
            updateStep = 0;
            QTimer::singleShot(timing.ms(100), this, SLOT(gotoNextStep()));
        }
    } else {
        setStepIcon(ui->label_upd1, 3);
        QString text = data.value(QStringLiteral("err_msg")).toString();
        if (text.isEmpty())
            text = info.value(QStringLiteral("errorText")).toString();
        QList<int> ssl;
        for (const QVariant& c : info.value(QStringLiteral("sslCodes")).toList())
            ssl << c.toInt();
        const bool garbage = status == 200 && !networkFailed;
        const QString cause = garbage ? tr("Server poslal zoznam aktualizácií, ktorý sa nedá prečítať.")
                                      : transferCause(info.value(QStringLiteral("error")).toInt(), status, text,
                                                      QUrl(ruxApi->baseUrl()).host(), ssl);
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
    finishedCount = 0;
    failedCount = 0;
    jobIndex.clear();
    // When the system switches the program folder, the packages go where its step reads them.
    QString folder = tempDir->path();
    if (!mSwitchCommand.isEmpty()) {
        const StagedSwitch staged(mStagingDir, mSwitchCommand, mResultFile, mUnpackLimitMs);
        folder = staged.stagingDir();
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
        item.jobID = downloader->downloadFile(url, item.path);
        if (item.jobID <= 0)
            refused << i;
        else
            jobIndex.insert(item.jobID, i);
    }
    setStatus(tr("Sťahujem súbory zo servera..\n\nDokončené: %1/%2").arg(0).arg(downloads.size()));
    // A download refused at once is finished and failed.
    for (int i : qAsConst(refused))
        completeDownload(i, downloads.at(i).jobID < 0 ? downloads.at(i).jobID : int(Refused));
}

QString Window::verifyPackage(const DownloadItem& item) const
{
    QFile file(item.path);
    if (item.size >= 0 && QFileInfo(item.path).size() != item.size)
        return QStringLiteral("size");
    if (item.sha256.isEmpty())
        return mRequireSha256 ? QStringLiteral("no sha256") : QString();
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unreadable");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex() == item.sha256 ? QString() : QStringLiteral("sha256");
}

void Window::downloadFinished(int jobID, int errCode)
{
    qDebug() << "Window::downloadFinished(" << jobID << errCode << ")";
    if (mFinished)
        return;
    if (jobID == 0 || !jobIndex.contains(jobID)) {
        qWarning() << "Download job" << jobID << "is not one of this update";
        return;
    }
    const int index = jobIndex.take(jobID);
    if (errCode != 0 && errCode == mLastTransferError) {
        downloads[index].errText = mLastTransferText;
        downloads[index].sslCodes = mLastTransferSsl;
    }
    mLastTransferError = 0;
    mLastTransferText.clear();
    mLastTransferSsl.clear();
    if (errCode == 0) {
        const QString problem = verifyPackage(downloads.at(index));
        if (problem == QLatin1String("size"))
            errCode = SizeMismatch;
        else if (problem == QLatin1String("no sha256"))
            errCode = Sha256Missing;
        else if (!problem.isEmpty())
            errCode = Sha256Mismatch;
    }
    completeDownload(index, errCode);
}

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
    if (finishedCount < downloads.size())
        return;
    if (failedCount > 0) {
        // The causes of the first few failed files, one line each.
        QStringList causes;
        for (const DownloadItem& item : qAsConst(downloads)) {
            if (item.errCode == 0)
                continue;
            const QUrl url(item.url);
            const QString cause = transferCause(item.errCode, 0, item.errText, url.host(), item.sslCodes);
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
        QTimer::singleShot(timing.ms(optGUI ? 1000 : 100), this, SLOT(gotoNextStep()));
    }
}

QString Window::transferCause(int error, int status, const QString& text, const QString& host,
                              const QList<int>& sslCodes) const
{
    // The HTTP status of the network layer's content and server errors.
    static const QMap<int, int> httpStatus{{201, 403}, {202, 405}, {203, 404}, {204, 401}, {206, 409}, {207, 410},
                                           {302, 400}, {401, 500}, {402, 501}, {403, 503}};
    // The server's own words (its reason phrase or message), after Qt's frame.
    QString detail = text;
    const int replied = detail.indexOf(QLatin1String("server replied: "));
    if (replied >= 0)
        detail = detail.mid(replied + 16);
    if (status == 0)
        status = httpStatus.value(error, 0);
    switch (error) {
    case SizeMismatch: return tr("Veľkosť súboru nesúhlasí so zoznamom aktualizácií.");
    case Sha256Mismatch: return tr("Kontrolný súčet nesúhlasí, súbor bol poškodený alebo zmenený.");
    case Sha256Missing: return tr("Zoznam aktualizácií neuvádza kontrolný súčet súboru.");
    case Refused:
    case -1:
    case -2:
    case QNetworkReply::ProtocolUnknownError:
        return tr("Adresa nie je povolená (len https).");
    case QNetworkReply::SslHandshakeFailedError: {
        QStringList reasons;
        for (int code : sslCodes) {
            const QString reason = certificateReason(code);
            if (!reasons.contains(reason))
                reasons << reason;
        }
        if (reasons.isEmpty())
            reasons << tr("spojenie TLS sa nepodarilo nadviazať");
        return tr("Server nemá dôveryhodný certifikát: %1").arg(reasons.join(QStringLiteral("; ")));
    }
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // only the transfer time-out aborts
        return tr("Server neodpovedal do %1 s.").arg(qMax(1, mTransferTimeoutMs / 1000));
    case QNetworkReply::ConnectionRefusedError:
        return tr("Nedá sa pripojiť k serveru %1: spojenie odmietol.").arg(host);
    case QNetworkReply::HostNotFoundError:
        return tr("Nedá sa pripojiť k serveru %1: taký server sa nenašiel.").arg(host);
    case QNetworkReply::RemoteHostClosedError:
        return tr("Prenos zo servera %1 bol prerušený: server ukončil spojenie pred koncom.").arg(host);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return tr("Sieť nie je dostupná.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return tr("Proxy server nesprostredkoval spojenie (chyba %1).").arg(error);
    case Downloader::NoData: return tr("Server neposlal žiadne dáta.");
    case Downloader::Redirected: return tr("Server žiadosť odmietol: %1").arg(tr("presmerovanie sa nesleduje"));
    case Downloader::SaveFailed:
    case Downloader::NotOpened:
    case Downloader::NoFileName:
        return tr("Súbor sa nedá uložiť do dočasného priečinka.");
    default: break;
    }
    if (status >= 300 || (error >= 200 && error < 300) || (error >= 400 && error < 500)) {
        QString answer = status > 0 ? QStringLiteral("[%1] ").arg(status) : QString();
        return tr("Server žiadosť odmietol: %1").arg(answer + detail).trimmed();
    }
    if (error >= 1 && error < 100)
        return tr("Nedá sa pripojiť k serveru %1 (chyba siete %2).").arg(host).arg(error);
    return tr("Chyba siete %1.").arg(error);
}

QString Window::certificateReason(int code) const
{
    switch (code) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return tr("certifikát podpísal server sám sebe");
    case QSslError::HostNameMismatch: return tr("certifikát patrí inému serveru");
    case QSslError::CertificateExpired: return tr("platnosť certifikátu skončila");
    case QSslError::CertificateNotYetValid: return tr("certifikát ešte nie je platný");
    case QSslError::CertificateRevoked: return tr("certifikát bol zrušený");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return tr("vydavateľ certifikátu nie je dôveryhodný");
    default: return tr("certifikát sa nedá overiť (%1)").arg(code);
    }
}

void Window::offerRetry(quint16 step)
{
    mRetryStep = step;
    ui->butUpdNext->setText(tr("Skúsiť znova"));
    ui->butUpdNext->setEnabled(true);
}

// ---- process check, service, unpacking ------------------------------------------------

QString Window::problemInWords(const QString& problem) const
{
    // The unpacker's reasons (kept in English for the log), for the page.
    static const QRegularExpression listing(QStringLiteral("^archive listing failed \\(exit code (-?\\d+)\\)(.*)$"));
    const auto m = listing.match(problem);
    if (m.hasMatch())
        return m.captured(2).isEmpty() ? tr("zoznam obsahu balíka sa nedá prečítať (7-Zip skončil s kódom %1)").arg(m.captured(1))
                                       : tr("zoznam obsahu balíka sa nedá prečítať (7-Zip neskončil včas)");
    static const char* const known[][2] = {
        {"a file is where a folder goes: ", QT_TR_NOOP("v ceste je súbor, kde má byť priečinok: ")},
        {"a folder is where a file goes: ", QT_TR_NOOP("v ceste je priečinok, kde má byť súbor: ")},
        {"absolute path: ", QT_TR_NOOP("absolútna cesta: ")},
        {"path leaves the folder: ", QT_TR_NOOP("cesta vedie mimo priečinka: ")},
        {"link entry", QT_TR_NOOP("odkaz v balíku")},
        {"link unpacked: ", QT_TR_NOOP("rozbalil sa odkaz: ")},
        {"not in the listing: ", QT_TR_NOOP("nie je v zozname obsahu: ")},
        {"not unpacked: ", QT_TR_NOOP("nerozbalilo sa: ")},
        {"not a plain file: ", QT_TR_NOOP("nie je obyčajný súbor: ")},
        {"size mismatch: ", QT_TR_NOOP("iná veľkosť než v zozname obsahu: ")},
        {"no listing", QT_TR_NOOP("balík nemá zoznam obsahu")},
    };
    for (const auto& k : known) {
        const QLatin1String english(k[0]);
        if (problem.startsWith(english)) {
            QString rest = problem.mid(english.size());
            if (english == QLatin1String("size mismatch: ") || english == QLatin1String("link entry"))
                rest = english == QLatin1String("link entry") ? QString() : rest.section(QStringLiteral(" ("), 0, 0);
            return tr(k[1]) + rest;
        }
    }
    return problem;
}

QStringList Window::programsRunningFrom(const QString& folder)
{
    QStringList found;
    QList<ProcessList::Entry> entries;
    if (!ProcessList::instance()->list(&entries))
        return found;
    const qint64 self = QCoreApplication::applicationPid();
    const QString prefix = folder + QLatin1Char('/');
    for (const ProcessList::Entry& e : qAsConst(entries)) {
        if (e.pid != self && QDir::fromNativeSeparators(e.path).startsWith(prefix))
            found << QStringLiteral("%1 (%2)").arg(e.path).arg(e.pid);
    }
    return found;
}

QString Window::runProgramPath() const
{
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
    QList<ProcessList::Entry> entries;
    if (!ProcessList::instance()->list(&entries)) {
        mBlocking.clear();
        qWarning() << "'ExecutablePath' not found!";
        setStatus(tr("Kontrola procesov zlyhala!"));
        setStepIcon(ui->label_upd3, 3);
        checkRunningProcesses_checkCount();
        return;
    }
    const qint64 self = QCoreApplication::applicationPid();
    auto blocks = [&](const QString& target) {
        if (target.isEmpty())
            return false;
        const QString t = target.toLower();
        for (const ProcessList::Entry& e : qAsConst(entries)) {
            if (e.pid == self)
                continue;
            if (QDir::fromNativeSeparators(e.path).toLower().startsWith(t))
                return true;
        }
        return false;
    };
    QStringList blocking;
    mBlocking.clear();
    if (runPath.isEmpty()) {
        qDebug() << "exePath: (none, check skipped)";
    } else {
        const QString exePath = runProgramPath();
        qDebug() << "exePath:" << exePath;
        if (blocks(exePath)) {
            blocking << runTitle;
            mBlocking << runTitle + QStringLiteral(" (") + exePath + QLatin1Char(')');
        }
    }
    const QString launcher = installDir + QLatin1Char('/') + programFileName(QStringLiteral("launcher.exe"));
    qDebug() << "exePath:" << launcher;
    if (blocks(launcher)) {
        blocking << QStringLiteral("ZORVANDEK Launcher");
        mBlocking << QStringLiteral("ZORVANDEK Launcher (") + launcher + QLatin1Char(')');
    }

    if (blocking.isEmpty()) {
        setStatus(tr("Procesy sú OK"));
        setStepIcon(ui->label_upd3, 2);
        QTimer::singleShot(timing.ms(optGUI ? 1000 : 100), this, SLOT(gotoNextStep()));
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
    --updateStep;
    checkRunningProcesses_checkCount();
}

void Window::checkRunningProcesses_checkCount()
{
    if (optAuto) {
        const int ms = optGUI ? 5000 : 100;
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
            QTimer::singleShot(timing.ms(ms), this, SLOT(gotoNextStep()));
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
    if (!ServerSetup::isServiceInstalled(SERVICE_NAME)) {
        setStepIcon(ui->label_upd4, 0);
        setStatus(tr("ZHL služba nieje nainštalovaná"));
        serviceWasRunning = false;
        QTimer::singleShot(timing.ms(500), this, SLOT(gotoNextStep()));
        return;
    }
    // Once it was found running, it is started again after unpacking.
    serviceWasRunning = serviceWasRunning || ServerSetup::isServiceRunning(SERVICE_NAME);
    if (!ServerSetup::isServiceRunning(SERVICE_NAME)) {
        setStepIcon(ui->label_upd4, 0);
        setStatus(tr("ZHL služba nieje spustená"));
        QTimer::singleShot(timing.ms(500), this, SLOT(gotoNextStep()));
        return;
    }
    setStatus(tr("Zastavujem ZHL službu.."));
    serverSetup->stopService(SERVICE_NAME);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        pause(2000);
        if (!ServerSetup::isServiceRunning(SERVICE_NAME)) {
            setStepIcon(ui->label_upd4, 2);
            setStatus(tr("ZHL služba zastavená"));
            QTimer::singleShot(timing.ms(optGUI ? 3000 : 300), this, SLOT(gotoNextStep()));
            return;
        }
    }
    setStepIcon(ui->label_upd4, 3);
    if (optAuto) {
        ++mStopRounds;
        qWarning().noquote() << QStringLiteral("Service %1 still running after a stop request and 10 polls 2 s apart (round %2 of 10)")
                                        .arg(SERVICE_NAME)
                                        .arg(mStopRounds);
        if (mStopRounds >= 10) {
            qWarning().noquote() << QStringLiteral("Service %1 did not stop: asked to stop it %2 times, each followed by "
                                                   "10 polls 2 s apart; giving up, nothing unpacked")
                                            .arg(SERVICE_NAME)
                                            .arg(mStopRounds);
            setStatus(tr("ZHL službu sa nepodarilo zastaviť!"));
            failAndQuit(optGUI ? 5000 : 500);
            return;
        }
        --updateStep;
        QTimer::singleShot(timing.ms(optGUI ? 3000 : 300), this, SLOT(gotoNextStep()));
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
    allApplied = false;
    mApplyProblem.clear();
    if (downloads.isEmpty()) {
        setStatus(tr("Zoznam súborov je prázdny!"));
        setStepIcon(ui->label_upd5, 3);
        if (optAuto)
            QTimer::singleShot(timing.ms(optGUI ? 5000 : 500), this, SLOT(gotoNextStep()));
        return;
    }
    if (!mSwitchCommand.isEmpty()) {
        applyStaged();
        return;
    }
    const QString sevenZip = Unpacker::findSevenZip(installDir);
    qDebug() << "unzip program:   " << sevenZip;
    qDebug() << "target directory:" << installDir;
    const QFileInfo zipInfo(sevenZip);
    if (sevenZip.isEmpty() || !zipInfo.isFile() || !zipInfo.isExecutable()) {
        qWarning().noquote() << "Update not applied: no 7za in" << installDir << "or on the PATH";
        mApplyProblem = tr("Aplikovanie aktualizácií nemôže pokračovať - správca balíkov chýba, alebo je poškodený!");
        setStatus(mApplyProblem);
        setStepIcon(ui->label_upd5, 3);
        // The service starts again; the end offers to try again.
        QTimer::singleShot(timing.ms(optGUI ? 3000 : 500), this, &Window::gotoNextStep);
        return;
    }
    const int total = downloads.size();
    setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(0).arg(total));
    QCoreApplication::processEvents();

    // The reason a package or the switch failed: in the log now, on the page at the end.
    auto fail = [this](const QString& logged, const QString& shown) {
        qWarning().noquote() << logged;
        if (mApplyProblem.isEmpty())
            mApplyProblem = shown;
    };

    const Unpacker lister(sevenZip, installDir, mUnpackLimitMs);
    // Every package's listing is checked before anything is unpacked: one
    // refused package stops them all.
    QList<QList<Unpacker::Entry>> listings;
    for (const DownloadItem& item : qAsConst(downloads)) {
        QList<Unpacker::Entry> entries;
        const QString problem = lister.check(item.path, &entries);
        if (!problem.isEmpty())
            fail(QStringLiteral("Package refused: %1 - %2").arg(QFileInfo(item.path).fileName(), problem),
                 tr("Balík %1 bol odmietnutý: %2").arg(QFileInfo(item.path).fileName(), problemInWords(problem)));
        listings << entries;
        QCoreApplication::processEvents();
    }

    // The new program folder is prepared in full beside the one in use (a
    // copy of it, on the same file system), each package is unpacked into a
    // folder of its own and checked against its listing, its files move into
    // the new tree (everything in the way found before a file of it moves),
    // the tree is flushed, and one atomic step puts it in place. Until that
    // step the program folder is not touched at all.
    FolderSwitch folderSwitch(installDir);
    folderSwitch.setObserver(mSwitchObserver);
    folderSwitch.setExchange(mSwitchByExchange);
    int handled = 0;
    if (mApplyProblem.isEmpty()) {
        // A program that runs from the folder (a server of the suite, whose
        // data may lie there) would go on writing into the replaced tree.
        const QStringList inUse = programsRunningFrom(installDir);
        if (!inUse.isEmpty())
            fail(QStringLiteral("Update not applied, programs run from %1: %2").arg(installDir, inUse.join(QStringLiteral(", "))),
                 tr("Z priečinka programu ešte bežia programy: %1").arg(inUse.join(QStringLiteral(", "))));
    }
    if (mApplyProblem.isEmpty()) {
        const QString problem = folderSwitch.prepare();
        if (!problem.isEmpty())
            fail(QStringLiteral("Update not applied: %1").arg(problem),
                 tr("Nový priečinok programu sa nedá pripraviť: %1").arg(problem));
    }
    // Every package is unpacked and checked even after one failed, so that
    // the log names every problem of the update at once.
    const bool prepared = mApplyProblem.isEmpty();
    QStringList unpacked;
    for (int i = 0; prepared && i < total; ++i) {
        const DownloadItem& item = downloads.at(i);
        const QString name = QFileInfo(item.path).fileName();
        qDebug() << "processing file:" << name << "(vid:" << item.vid << ")";
        const QString folder = folderSwitch.unpackPath() + QLatin1Char('/') + QString::number(i);
        const ProcessRunner::Result r = lister.extract(item.path, folder);
        if (r.finished) {
            if (!r.out.isEmpty())
                qDebug() << "OUT:\n" << QString::fromLocal8Bit(r.out);
            if (!r.err.isEmpty())
                qWarning() << "ERROR: " << QString::fromLocal8Bit(r.err);
            if (r.err.isEmpty() && r.exitCode == 0 && !r.crashed) {
                const QString problem = Unpacker::checkUnpacked(folder, listings.at(i));
                if (problem.isEmpty())
                    unpacked << folder;
                else
                    fail(QStringLiteral("Package refused: %1 - %2").arg(name, problem),
                         tr("Balík %1 bol odmietnutý: %2").arg(name, problemInWords(problem)));
            } else {
                // 7-Zip's own first line of complaint, else its exit code.
                const QString said = QString::fromLocal8Bit(r.err).trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
                fail(QStringLiteral("Unzipper exit code: %1 (%2)").arg(r.exitCode).arg(name),
                     said.isEmpty() ? tr("Balík %1 sa nedá rozbaliť (7-Zip skončil s kódom %2).").arg(name).arg(r.exitCode)
                                    : tr("Balík %1 sa nedá rozbaliť: %2").arg(name, said));
            }
        } else if (r.started) {
            fail(QStringLiteral("Unzipper killed after %1 ms: %2").arg(mUnpackLimitMs).arg(name),
                 tr("Rozbaľovanie balíka %1 neskončilo do %2 s.").arg(name).arg(qMax(1, mUnpackLimitMs / 1000)));
        } else {
            fail(QStringLiteral("Unzipper not started: %1").arg(name),
                 tr("Správca balíkov sa nedá spustiť."));
        }
        ++handled;
        folderSwitch.note(QStringLiteral("unpacked %1").arg(i + 1));
        setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(handled).arg(total));
        QCoreApplication::processEvents();
    }
    if (mApplyProblem.isEmpty()) {
        // Package after package into the new tree: a package that needs a
        // folder where the tree (or an earlier package) has a file, or the
        // other way round, stops the update before the program folder changes.
        const Unpacker into(sevenZip, folderSwitch.stagingPath(), mUnpackLimitMs);
        for (int i = 0; mApplyProblem.isEmpty() && i < unpacked.size(); ++i) {
            const QString problem = into.moveIntoPlace(unpacked.at(i));
            if (!problem.isEmpty())
                fail(QStringLiteral("Update not applied, %1 conflicts: %2")
                             .arg(QFileInfo(downloads.at(i).path).fileName(), problem),
                     tr("Balík %1 sa nezhoduje s priečinkom programu: %2")
                             .arg(QFileInfo(downloads.at(i).path).fileName(), problemInWords(problem)));
            else
                folderSwitch.note(QStringLiteral("moved %1").arg(i + 1));
        }
    }
    if (mApplyProblem.isEmpty()) {
        QString problem = folderSwitch.flush();
        if (problem.isEmpty())
            problem = folderSwitch.commit(moduleTitle(swType) + QLatin1Char(' ') + currentUpdate.from,
                                          moduleTitle(swType) + QLatin1Char(' ') + currentUpdate.to);
        if (!problem.isEmpty())
            fail(QStringLiteral("Update not applied: %1").arg(problem),
                 tr("Nový priečinok programu sa nedá uložiť: %1").arg(problem));
    }

    if (mApplyProblem.isEmpty()) {
        mAnythingUnpacked = true;
        setStepIcon(ui->label_upd5, 2);
        allApplied = true;
        QTimer::singleShot(timing.ms(optGUI ? 2000 : 200), this, SLOT(gotoNextStep()));
    } else {
        // Nothing of the update is in the program folder.
        folderSwitch.discard();
        qWarning().noquote() << "DONE Updates: 0 /" << total << "- the program folder is unchanged";
        // From here on the whole text of the page.
        mApplyProblem = tr("Aplikovanie aktualizácií zlyhalo!") + QStringLiteral("\n\n") + mApplyProblem;
        setStatus(mApplyProblem);
        setStepIcon(ui->label_upd5, 3);
        // The service starts again either way; the end offers to try again.
        QTimer::singleShot(timing.ms(optGUI ? 5000 : 500), this, &Window::gotoNextStep);
    }
}

void Window::applyStaged()
{
    StagedSwitch staged(mStagingDir, mSwitchCommand, mResultFile, mUnpackLimitMs);
    QStringList names;
    for (const DownloadItem& item : qAsConst(downloads))
        names << QFileInfo(item.path).fileName();
    setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(0).arg(downloads.size()));
    QCoreApplication::processEvents();
    const StagedSwitch::Outcome outcome = staged.run(mListedUpdates, names);
    staged.clear();
    if (outcome.switched) {
        qDebug().noquote() << "Program folder" << installDir << outcome.logged;
        mAnythingUnpacked = true;
        allApplied = true;
        setStatus(tr("Aplikujem aktualizácie..\n\nDokončené: %1/%2").arg(downloads.size()).arg(downloads.size()));
        setStepIcon(ui->label_upd5, 2);
        QTimer::singleShot(timing.ms(optGUI ? 2000 : 200), this, &Window::gotoNextStep);
        return;
    }
    qWarning().noquote() << "Update not applied, the switch of" << installDir << "did not happen:" << outcome.logged;
    qWarning().noquote() << "DONE Updates: 0 /" << downloads.size() << "- the program folder is unchanged";
    mApplyProblem = tr("Aplikovanie aktualizácií zlyhalo!") + QStringLiteral("\n\n") + outcome.shown;
    setStatus(mApplyProblem);
    setStepIcon(ui->label_upd5, 3);
    QTimer::singleShot(timing.ms(optGUI ? 5000 : 500), this, &Window::gotoNextStep);
}

void Window::startZHL()
{
    qDebug() << "DialogWizard::startZHL()";
    if (mFinished)
        return;
    if (!serviceWasRunning) {
        setStepIcon(ui->label_upd6, 0);
        QTimer::singleShot(timing.ms(500), this, SLOT(gotoNextStep()));
        return;
    }
    setStatus(tr("Spúšťam ZHL službu.."));
    QCoreApplication::processEvents();
    ServerSetup::startService(SERVICE_NAME, false);
    for (int i = 0; i < 15; ++i) {
        QCoreApplication::processEvents();
        pause(1000);
        if (ServerSetup::isServiceRunning(SERVICE_NAME)) {
            setStepIcon(ui->label_upd6, 2);
            setStatus(tr("ZHL služba spustená"));
            QTimer::singleShot(timing.ms(optGUI ? 3000 : 300), this, SLOT(gotoNextStep()));
            return;
        }
    }
    setStepIcon(ui->label_upd6, 3);
    mServiceFailed = true;
    qWarning().noquote() << QStringLiteral("Service %1 did not start: asked to start it once, then polled 15 times 1 s apart")
                                    .arg(SERVICE_NAME);
    if (optAuto) {
        setStatus(tr("ZHL službu sa nepodarilo spustiť!"));
        QTimer::singleShot(timing.ms(optGUI ? 5000 : 300), this, SLOT(gotoNextStep()));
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
