// The wizard in-process, offscreen, against the loopback double, with the
// scripted service backend, shortened pauses and a temporary install folder:
// unpacking with the real 7za, the process check on the real /proc, the
// service steps, whole automatic runs and their failures, and pictures.
#include "AttendanceServerDouble.h"
#include "ChildrenOnDisplay.h"
#include "FolderSwitch.h"
#include "ProcessList.h"
#include "RUXAPI.h"
#include "ScriptedServiceControl.h"
#include "ServerSetup.h"
#include "SystemdServiceControl.h"
#include "TerminalPanel.h"
#include "TestFiles.h"
#include "UpdaterLog.h"
#include "Window.h"
#include "WindowForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace TestFiles;

namespace {

// A package made with the real 7za from files given relative to a staging folder.
QString makePackage(const QString& dir, const QString& name, const QMap<QString, QByteArray>& files,
                    const QStringList& extraArgs = QStringList(), const QString& from = QString())
{
    // The staging folder carries the package's name, so several packages made in one folder never
    // mix their files. 7za runs inside it and is given the map's keys, so the entries are stored
    // relative, for example "app/one.txt".
    const QString stage = dir + "/stage-" + name;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(stage + "/" + it.key(), it.value());
    QProcess p;
    p.setWorkingDirectory(from.isEmpty() ? stage : from);
    // The archive first: 7-Zip takes the first name after "a" for it,
    // wherever the switches stand.
    QStringList args{"a", "-bd", "-y", dir + "/" + name};
    // When a folder is passed in "from", the map is empty and extraArgs holds both the switches
    // and the names to pack. Otherwise the names come from the map's keys and extraArgs holds
    // switches alone, such as -mx=0.
    args << extraArgs;
    if (from.isEmpty())
        args << files.keys();
    p.start("7za", args);
    // The path is returned whether or not 7za succeeded. A caller that depends on the package
    // checks it itself: unpacking() tests that each file exists, and FailingApply that the package
    // read back is not empty.
    p.waitForFinished(60000);
    return dir + "/" + name;
}

// A snapshot of a folder: relative path -> contents.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> out;
    // Files alone are listed, hidden ones and those in subfolders included. An added or removed
    // empty folder therefore leaves two snapshots equal; comparing maps finds a changed, missing
    // or extra file in one step.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out.insert(QDir(dir).relativeFilePath(p), readFile(p));
    }
    return out;
}

// The surroundings of one test: a temporary folder, the scripted services and the window under
// test. A test sets the fields it needs (language, addresses, debugLevel), then calls ini(), and
// zhl() if it wants the service, and only then start() or startDescription(), because the window
// reads the settings while it is initialised.
struct Wizard
{
    Wizard()
    {
        // The backend is a global pointer to a member of this struct. It is set here and cleared
        // in the destructor before the member goes, so two Wizards must not live at the same time.
        ServiceControl::setInstance(&services);
        install = dir.filePath("suite");
        QDir().mkpath(install);
        QDir().mkpath(dir.filePath("work"));
        previousDir = QDir::currentPath();
        // The process works inside "work" from here on, so files written relative to the current
        // folder, such as updater.log, update-report.json and a started program's started.txt,
        // land in the temporary folder and are looked for there.
        QDir::setCurrent(dir.filePath("work"));
    }
    ~Wizard()
    {
        // The window goes first, while the scripted backend and the work folder are still in
        // place. The current folder is left before the member dir removes the whole tree, which
        // happens after this body.
        delete w;
        ServiceControl::setInstance(nullptr);
        QDir::setCurrent(previousDir);
    }
    // Registers ZHL with a path below the install folder, as a service belonging to the suite.
    // neverStops and neverStarts make the matching request fail to change the state, while the
    // attempt still appears in the service's log. A second call sets the service anew, which tests
    // use to change what FailingApply arranged.
    void zhl(bool running, bool neverStops = false, bool neverStarts = false)
    {
        ScriptedServiceControl::Service s;
        s.path = install + "/server/ZHL";
        s.running = running;
        s.neverStops = neverStops;
        s.neverStarts = neverStarts;
        services.setService("ZHL", s);
    }
    void ini(const QByteArray& extra = QByteArray())
    {
        // The extra text follows the [update] keys directly. Bare lines such as "timeout=5"
        // therefore belong to [update], while extra text that opens with "[support]" starts a
        // section of its own.
        writeFile(install + "/ozr.ini", "[global]\nlanguage=" + language + "\ndebugLevel=" + debugLevel
                                                + "\n[update]\nuser=jana\ntoken=s3cr3t\n"
                                                + "serviceUrl=" + serviceUrl.toUtf8() + "\ndownloadUrl=" + downloadUrl.toUtf8()
                                                + "\n" + extra);
    }
    Window* start(const QStringList& args)
    {
        w = new Window;
        // The scale shortens the wizard's pauses to a hundredth: the pause before the service
        // step, 20 s at scale 4 and so 5 s at scale 1, takes 50 ms here. The overrides below must
        // all stand before init(), which reads the settings and may already set an automatic run
        // going.
        w->steps()->run().timing.setScale(0.01);
        // Not the machine's own administrator settings, should it have them.
        w->steps()->run().rootSettingsPath = dir.filePath("no-update.ini");
        // The administrator's settings are accepted from this owner. The files in these tests
        // belong to the user who runs them, so that user takes the administrator's place.
        w->steps()->run().rootOwner = uint(::geteuid());
        // Ending the program is replaced by noting the code, so the test process lives on and can
        // look at the window afterwards. The service's log is copied at that very moment, which
        // lets a test prove that a start came before the end and not after it.
        w->steps()->run().quit = [this](int code) {
            exitCode = code;
            serviceLogAtExit = services.log("ZHL");
        };
        // Addresses are collected instead of handed to a browser. Returning true tells the wizard
        // that the page opened; supportThatCannotOpenSaysSo() puts in a function that returns
        // false.
        w->steps()->run().openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        w->init(args, install);
        return w;
    }
    Window* startDescription(const QByteArray& json)
    {
        // The description lies in the work folder under a fixed name because tests later check
        // whether the run deleted it: a finished automatic run does, closing the window does not.
        writeFile(dir.filePath("work/desc.json"), json);
        return start({"updater", dir.filePath("work/desc.json")});
    }

    // Declared first, so it is destroyed last, after the members that may still refer to files
    // below it. Its subfolders are "suite" for the installation, "work" for the current folder
    // and, by the tests' habit, "pk" for packages.
    QTemporaryDir dir;
    QString install;
    QString previousDir;
    ScriptedServiceControl services;
    QByteArray language = "SK";
    QByteArray debugLevel = "3";
    // Addresses that no double serves. A test with a double overwrites both before it calls ini(),
    // because ini() is what carries them into the settings file.
    QString serviceUrl = "http://127.0.0.1:1/v1";
    QString downloadUrl = "http://127.0.0.1:1/pkg";
    Window* w = nullptr;
    // Stays -1 until the wizard asks to end, so a test can wait for any other value, or check that
    // an interactive run is still open.
    int exitCode = -1;
    QStringList serviceLogAtExit;  // what the service went through when the program ended
    QList<QUrl> opened;
};

QByteArray description(const QByteArray& options, const QByteArray& updates =
                                                      "[{\"sw\":\"ozr\",\"from\":\"2.4.7\",\"to\":\"2.4.8\"}]")
{
    // The pieces are joined as raw JSON, so callers pass complete, already escaped values. The
    // default update gives the range "2.4.7:2.4.8", the key under which most doubles here hold
    // their list; another range needs its own setUpsAnswer().
    return "{\"updates\":" + updates + ",\"options\":" + options + "}";
}

// The update service's client hands the wizard a list reply.
void answerList(Window* w, const QVariantMap& info, const QVariantMap& data)
{
    // Emitting the client's signal stands in for a server reply without any network. The tests put
    // updateStep to 1 beforehand, so the wizard takes the reply as the answer of its list step.
    emit w->steps()->findChild<RUXAPI*>()->upsGetResponse(info, data);
}

// A whole run whose apply fails with the service stopped: the update
// service's double lists and serves one package that does not fit the
// program folder (a file "app" where the package puts a folder), and the
// scripted ZHL service runs.
struct FailingApply
{
    // Must be built before the window starts: it listens first, because baseUrl() needs the port,
    // then puts the addresses into z and writes the settings. A later z.ini() would drop the
    // timeout set here.
    explicit FailingApply(Wizard& z)
    {
        server.setUpdateServiceBase("/v1");
        ok = server.listen();
        z.serviceUrl = server.baseUrl() + "/v1";
        z.downloadUrl = server.baseUrl() + "/pkg";
        z.ini("timeout=5\n");
        z.zhl(true);
        writeFile(z.install + "/app", "a file");
        AttendanceServerDouble::Answer file;
        file.body = readFile(makePackage(z.dir.filePath("pk"), "a.7z", {{"app/one.txt", "one"}}));
        // A QVERIFY in a constructor would only leave the constructor, not the test. The outcome
        // is kept in ok instead, and each test that uses this struct checks it before going on.
        ok = ok && !file.body.isEmpty();
        server.setFile("/pkg/a.7z", file);
        // Size and checksum are those of the real package, so the download passes its checks and
        // the run fails where it is meant to, in the apply step.
        server.setUpsAnswer("ozr", "2.4.7:2.4.8",
                            AttendanceServerDouble::upsList({AttendanceServerDouble::upsEntry(
                                    "a.7z", "2.4.8", 9, file.body.size(),
                                    QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex())}));
    }
    static bool failureShown(Window* w)
    {
        // Row 5 is the apply step. The text is matched by its beginning because the reason, and
        // later the service's state, are added below the headline.
        return w->steps()->page()->stepIcon(5) == WizardPage::Failed
               && w->form()->labUpdate->text().startsWith(QStringLiteral("Aplikovanie aktualizácií zlyhalo!"));
    }

    AttendanceServerDouble server;
    bool ok = false;
};

// The changes of widgets between active and grey, in order ("butDone:1" is
// Done turning active), while recording is on.
class EnabledChanges : public QObject
{
public:
    // The filter watches the widgets from outside, so nothing in the window has to change for the
    // test. Nothing is noted until recording is set, which leaves out the greying and enabling of
    // the earlier steps.
    explicit EnabledChanges(const QList<QWidget*>& widgets)
    {
        for (QWidget* w : widgets)
            w->installEventFilter(this);
    }
    bool recording = false;
    QStringList changes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends EnabledChange after the state has changed, so isEnabled() already gives the new
        // value: a button just made active is noted with 1.
        if (recording && event->type() == QEvent::EnabledChange) {
            auto* w = static_cast<QWidget*>(watched);
            changes << QStringLiteral("%1:%2").arg(w->objectName()).arg(int(w->isEnabled()));
        }
        // False lets the event go on to the widget, which still has to repaint itself in its new
        // state.
        return false;
    }
};

// The updater's own log (updater.log in the working folder) while it lives.
struct UpdaterLogScope
{
    // The message handler is one for the whole process, so the one found here is put back at the
    // end. Create this after the Wizard, whose fresh work folder then holds the log. Tests that
    // use it read warnings from text() and announce none with ignoreMessage.
    UpdaterLogScope() { previous = qInstallMessageHandler(updaterMessageHandler); }
    ~UpdaterLogScope() { qInstallMessageHandler(previous); }
    // The file is read from the current folder at each call, so it shows what has been logged so
    // far. It must be called while the Wizard that changed the folder still lives.
    static QString text() { return QString::fromUtf8(readFile(QDir::current().filePath("updater.log"))); }
    QtMessageHandler previous = nullptr;
};

// A self-signed certificate for 127.0.0.1 made with the real openssl.
bool selfSignedCertificate(const QString& dir, QSslCertificate* certificate, QSslKey* key)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // The -nodes switch leaves the key without a passphrase, so QSslKey can read it with no
    // further input. Nobody but the certificate itself signs it, which is the reason the failure
    // page has to name.
    p.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "2",
                        "-keyout", "key.pem", "-out", "cert.pem"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    *certificate = QSslCertificate(readFile(dir + "/cert.pem"));
    *key = QSslKey(readFile(dir + "/key.pem"), QSsl::Rsa);
    // Both classes become null when the text is missing or no valid PEM, so this catches an
    // openssl that ended with 0 but wrote something unusable.
    return !certificate->isNull() && !key->isNull();
}

// Visible labels and buttons of the window whose text does not fit their
// rectangle, or whose rectangle leaves a parent's.
QStringList clippedWidgets(QWidget* window)
{
    QStringList out;
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* c : children) {
        // isVisibleTo() asks whether the widget would show if the window did. Pages of the stacked
        // widget that are not on top are left out, and the check does not depend on the window
        // being on screen.
        if (!c->isVisibleTo(window))
            continue;
        QSize need;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(c)) {
            text = l->text();
            if (text.isEmpty())
                continue;
            // A label that wraps may be narrower than its text on one line, so its size hint says
            // little. What it needs is the height its text takes at the width it really has. A
            // label without wrapping needs its full size hint.
            need = l->wordWrap() ? QSize(l->minimumSizeHint().width(), l->heightForWidth(l->width())) : l->sizeHint();
        } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
            text = b->text();
            need = b->sizeHint();
        } else {
            continue;
        }
        QString where;
        // Climbs from the widget to the window and compares each rectangle with the parent around
        // it, since a fitting label is still cut off when a container above it sticks out. If
        // several levels do, the outermost is the one named.
        for (QWidget* w = c; w != window; w = w->parentWidget()) {
            if (!QRect(QPoint(0, 0), w->parentWidget()->size()).contains(w->geometry()))
                where = " outside " + w->parentWidget()->objectName();
        }
        // One pixel short is enough to be reported. A line reads like "butDone needs 90x30, has
        // 80x30: Done", so a failed test tells which widget to look at, with its text cut to 60
        // characters.
        if (need.width() > c->width() || need.height() > c->height() || !where.isEmpty())
            out << QStringLiteral("%1 needs %2x%3, has %4x%5%6: %7")
                           .arg(c->objectName()).arg(need.width()).arg(need.height()).arg(c->width()).arg(c->height())
                           .arg(where, text.left(60));
    }
    return out;
}

void grab(QWidget* w, const QString& name)
{
    w->show();
    // Pending layout and paint events are handled first, otherwise the picture could show the
    // state before the latest change of text or icon.
    QCoreApplication::processEvents();
    const QString dir = QStringLiteral(QT_TESTCASE_BUILDDIR) + "/updater-screens";
    QDir().mkpath(dir);
    w->grab().save(dir + "/" + name + ".png");
}

} // namespace

// Tests of single steps set run().updateStep by hand. next() begins the step after that number: 1
// list, 2 downloads, 3 process check, 4 service stop, 5 apply, 6 service start, then the last
// page. Before a direct runStep(), tests that set the field give the step's own number, as the
// step machine would have it by then.
class TestUpdaterWizard : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip all other tests of the class, so a machine without 7za
    // gives one clear message instead of many confusing ones.
    void initTestCase() { QVERIFY2(!QStandardPaths::findExecutable("7za").isEmpty(), "7za (p7zip-full) is needed"); }

    // ---- unpacking ------------------------------------------------------------------

    void unpacking_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("reason"); // a warning that must be logged
        QTest::newRow("good packages") << "good" << true << "";
        QTest::newRow("truncated archive") << "truncated" << false << "archive listing failed";
        // The reasons are regular expressions, hence the escaped dots: "\.\./f\.txt" matches the
        // entry "../f.txt" and not just any two characters before the slash.
        QTest::newRow("dot-dot entry") << "dotdot" << false << "path leaves the folder: \\.\\./f\\.txt";
        QTest::newRow("absolute entry") << "absolute" << false << "absolute path: /";
        QTest::newRow("symbolic link entry") << "symlink" << false << "link entry";
        QTest::newRow("warnings with exit 0") << "stderr" << false << "WARNING: something";
        QTest::newRow("no 7za") << "missing" << false << "";
        // Found only when unpacking, after the first package unpacked cleanly.
        QTest::newRow("damaged data behind sound headers") << "damaged" << false << "CRC Failed";
        QTest::newRow("unpacked size not the listed one") << "size" << false << "size mismatch: x\\.txt";
        QTest::newRow("unlisted link unpacked") << "unlistedlink" << false << "link unpacked: y";
    }

    void unpacking()
    {
        QFETCH(QString, kind);
        QFETCH(bool, applied);
        QFETCH(QString, reason);
        Wizard z;
        z.ini();
        writeFile(z.install + "/keep.txt", "old");
        const QString pk = z.dir.filePath("pk");
        QDir().mkpath(pk);
        QStringList packages;
        // This sound package comes first in every row. It both replaces keep.txt and adds a
        // folder, so a half-done apply would show as a difference in the snapshot.
        packages << makePackage(pk, "a.7z", {{"app/one.txt", "one"}, {"keep.txt", "new"}});
        if (kind == "good") {
            packages << makePackage(pk, "b.zip", {{"app/two.txt", "two"}});
        } else if (kind == "truncated") {
            const QString t = makePackage(pk, "t.7z", {{"x.txt", QByteArray(5000, 'x')}});
            QFile f(t);
            // A 7z archive keeps its table of contents at the end, so cutting off the second half
            // takes the listing away while the file still begins like an archive.
            QVERIFY(f.resize(f.size() / 2));
            packages << t;
        } else if (kind == "dotdot") {
            writeFile(pk + "/ev/f.txt", "evil");
            QDir().mkpath(pk + "/ev/sub");
            // Packed from ev/sub, the name "../f.txt" leads to ev/f.txt, and -spf makes 7za store
            // it as given instead of dropping the leading dots.
            packages << makePackage(pk, "d.zip", {}, {"-spf", "../f.txt"}, pk + "/ev/sub");
        } else if (kind == "absolute") {
            writeFile(pk + "/abs.txt", "evil");
            // With -spf the full path, beginning with a slash, becomes the entry's name.
            packages << makePackage(pk, "abs.7z", {}, {"-spf", pk + "/abs.txt"}, pk);
        } else if (kind == "symlink") {
            QDir().mkpath(pk + "/ln");
            QFile::link("/etc/hostname", pk + "/ln/lnk");
            // The -snl switch stores the link itself; without it 7za would follow the link and
            // pack the file behind it as an ordinary entry.
            packages << makePackage(pk, "l.7z", {}, {"-snl", "lnk"}, pk + "/ln");
        } else if (kind == "stderr") {
            // A stand-in 7za in the install folder: a clean listing, warnings when unpacking.
            writeFile(z.install + "/7za",
                      "#!/bin/sh\ncase \"$1\" in\n t) exit 0;;\n l) printf -- '----------\\nPath = x.txt\\n'; exit 0;;\n"
                      " x) echo 'WARNING: something' >&2; exit 0;;\nesac\n",
                      EXECUTABLE);
        } else if (kind == "damaged") {
            // Stored, not compressed: one byte changed in the middle of the data
            // leaves the listing sound and fails the entry's CRC.
            const QString d = makePackage(pk, "d.7z", {{"big.txt", QByteArray(20000, 'b')}}, {"-mx=0"});
            QFile f(d);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // With -mx=0 the 20000 bytes stand unpacked right behind the 32-byte signature header,
            // so offset 10000 falls in the middle of them. The table of contents at the end stays
            // untouched.
            QVERIFY(f.seek(10000));
            QVERIFY(f.write("X") == 1);
            f.close();
            packages << d;
        } else if (kind == "size" || kind == "unlistedlink") {
            // A stand-in 7za whose unpacking does not match its listing.
            const QByteArray unpack = kind == "size" ? "printf abcd > \"$out/x.txt\""
                                                     : "printf abc > \"$out/x.txt\"; ln -s /etc/hostname \"$out/y\"";
            writeFile(z.install + "/7za",
                      "#!/bin/sh\nout=\nfor a in \"$@\"; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
                      "case \"$1\" in\n l) printf -- '----------\\nPath = x.txt\\nSize = 3\\n'; exit 0;;\n"
                      " x) mkdir -p \"$out\"; " + unpack + "; exit 0;;\nesac\n",
                      EXECUTABLE);
        } else if (kind == "missing") {
            // An install-folder 7za that is no executable file and no PATH.
            qputenv("PATH_SAVED", qgetenv("PATH"));
            // PATH now names a folder that does not exist, so no 7za can be found there either.
            // The variable belongs to the whole test process, which is why the old value is kept
            // and put back straight after the step, ahead of the checks that follow.
            qputenv("PATH", z.dir.filePath("empty").toLocal8Bit());
        }
        for (const QString& p : qAsConst(packages))
            QVERIFY2(QFile::exists(p), qPrintable(p));
        const auto before = snapshot(z.install);
        if (!reason.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(reason));
        Window* w = z.start({"updater", "2.4.7", "2.4.8"});
        // The list is filled as the download step would leave it, with just the path set. That
        // lets the apply step run without a server.
        for (const QString& p : packages) {
            DownloadItem item;
            item.path = p;
            w->steps()->run().downloads << item;
        }
        // The apply step works through the packages before it returns, so its outcome can be
        // checked on the next lines without waiting.
        w->steps()->runStep(WizardSteps::ApplyStep);
        if (kind == "missing")
            qputenv("PATH", qgetenv("PATH_SAVED"));
        QCOMPARE(w->steps()->run().allApplied, applied);
        if (applied) {
            QCOMPARE(readFile(z.install + "/app/one.txt"), QByteArray("one"));
            QCOMPARE(readFile(z.install + "/app/two.txt"), QByteArray("two"));
            QCOMPARE(readFile(z.install + "/keep.txt"), QByteArray("new"));
        } else {
            // Refused before anything was written into the install folder.
            QCOMPARE(snapshot(z.install), before);
        }
        // The staging folder is gone either way.
        QCOMPARE(QDir(z.install).entryList({".unpack-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        if (kind == "missing") {
            // Without an unpacker no package is to blame, so the page speaks of the missing
            // program and not of a refused package.
            QVERIFY(w->form()->labUpdate->text().contains(QStringLiteral("správca balíkov chýba")));
        } else if (!applied) {
            // The failure and its reason.
            const QString status = w->form()->labUpdate->text();
            QVERIFY2(status.startsWith(QStringLiteral("Aplikovanie aktualizácií zlyhalo!\n\nBalík ")), qPrintable(status));
            if (kind == "dotdot")
                QVERIFY2(status.endsWith(QStringLiteral("bol odmietnutý: cesta vedie mimo priečinka: ../f.txt")), qPrintable(status));
            if (kind == "size")
                QVERIFY2(status.endsWith(QStringLiteral("iná veľkosť než v zozname obsahu: x.txt")), qPrintable(status));
        }
        // The file packed as "../f.txt" lies in pk/ev, so one at pk/f.txt could only have come
        // from an unpacking that left its folder.
        QVERIFY(!QFile::exists(z.dir.filePath("pk/f.txt")));
    }

    void slowUnpackerIsKilledAndTheNextWaits()
    {
        Wizard z;
        z.ini("unpackTimeout=1\n");
        const QString log = z.dir.filePath("unpack.log");
        writeFile(z.install + "/7za",
                  QStringLiteral("#!/bin/sh\ncase \"$1\" in\n t) exit 0;;\n l) printf -- '----------\\nPath = x\\n'; exit 0;;\nesac\n"
                                 "last=\"\"; for a in \"$@\"; do last=\"$a\"; done\n"
                                 "echo \"start $last\" >> '%1'\n"
                                 "case \"$last\" in *slow*) sleep 30;; esac\n"
                                 "echo \"end $last\" >> '%1'\n").arg(log).toUtf8(),
                  EXECUTABLE);
        Window* w = z.start({"updater", "2.4.7", "2.4.8"});
        for (const char* name : {"slow.7z", "next.7z"}) {
            DownloadItem item;
            item.path = z.dir.filePath(name);
            writeFile(item.path, "x");
            w->steps()->run().downloads << item;
        }
        QElapsedTimer timer;
        timer.start();
        w->steps()->runStep(WizardSteps::ApplyStep);
        // The bound lies below the 30 s the slow package sleeps, so waiting for it to finish would
        // fail here.
        QVERIFY(timer.elapsed() < 20000);
        QVERIFY(!w->steps()->run().allApplied);
        const QStringList lines = QString::fromUtf8(readFile(log)).split('\n', Qt::SkipEmptyParts);
        // The slow one never ended by itself; the next began after it was killed.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith("start ") && lines.at(0).endsWith("slow.7z"));
        QVERIFY(lines.at(1).startsWith("start ") && lines.at(1).endsWith("next.7z"));
        QVERIFY(lines.at(2).startsWith("end ") && lines.at(2).endsWith("next.7z"));
    }

    // ---- process check ----------------------------------------------------------------

    void processCheck_data()
    {
        // The runPath is the program named in the description, the started files are what really
        // runs, and the status is the exact text on the page.
        QTest::addColumn<QString>("runPath");
        QTest::addColumn<QStringList>("started"); // copies of sleep started, relative to the temp folder
        QTest::addColumn<QString>("status");
        QTest::newRow("suite program running") << "OZR" << QStringList{"suite/OZR"}
                                               << "Pred pokračovaním je potrebné ukončiť aplikáciu Suite!";
        // The same file name outside the install folder must not block: the place of the running
        // program counts, not its name alone.
        QTest::newRow("same name elsewhere") << "OZR" << QStringList{"elsewhere/OZR"} << "Procesy sú OK";
        QTest::newRow("two blockers") << "OZR" << QStringList{"suite/OZR", "suite/launcher"}
                                      << "Pred pokračovaním je potrebné ukončiť aplikácie:\n - Suite\n - ZORVANDEK Launcher\n";
        // A program whose name merely begins with the run path's, OZR-old for OZR, blocks as well
        // and is shown under the same title.
        QTest::newRow("longer name blocks") << "OZR" << QStringList{"suite/OZR-old"}
                                            << "Pred pokračovaním je potrebné ukončiť aplikáciu Suite!";
        QTest::newRow("empty run path skipped") << "" << QStringList{"suite/OZR"} << "Procesy sú OK";
    }

    void processCheck()
    {
        QFETCH(QString, runPath);
        QFETCH(QStringList, started);
        QFETCH(QString, status);
        Wizard z;
        z.ini();
        QList<QProcess*> running;
        for (const QString& rel : started) {
            const QString exe = z.dir.filePath(rel);
            QDir().mkpath(QFileInfo(exe).absolutePath());
            // A copy of sleep is a real program with a chosen name and place, so /proc shows it
            // just as it would the suite's own. It runs for 60 s, well beyond the check.
            QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), exe));
            auto* p = new QProcess;
            p->setWorkingDirectory(QFileInfo(exe).absolutePath());
            p->start(exe, {"60"});
            QVERIFY(p->waitForStarted());
            running << p;
        }
        Window* w = z.startDescription(description("{\"run\":{\"title\":\"Suite\",\"path\":\"" + runPath.toUtf8() + "\"}}"));
        w->steps()->run().updateStep = 3;
        w->form()->butUpdNext->setEnabled(false); // as the step machine leaves it
        w->steps()->runStep(WizardSteps::CheckStep);
        QCOMPARE(w->form()->labUpdate->text(), status);
        const bool ok = status == QStringLiteral("Procesy sú OK");
        // Continue comes alive only when there is something for the user to close first. When the
        // check passes it stays as it was set above.
        QCOMPARE(w->form()->butUpdNext->isEnabled(), !ok);
        // A blocked check steps back to 2, so pressing Continue begins step 3 again and repeats
        // the check. With nothing in the way the number stays at 3.
        QCOMPARE(w->steps()->run().updateStep, quint16(ok ? 3 : 2));
        for (QProcess* p : running) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
    }

    void automaticModeGivesUpAfterTenChecks()
    {
        Wizard z;
        z.ini();
        const QString exe = z.install + "/OZR";
        QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), exe));
        QProcess p;
        p.start(exe, {"60"});
        QVERIFY(p.waitForStarted());
        Window* w = z.startDescription(description("{\"auto\":1,\"GUI\":0,\"service\":0,\"run\":{\"path\":\"OZR\"}}"));
        w->steps()->run().updateStep = 2; // lists and downloads done
        // The program outlives the 20 s of waiting here, so the run can end only by giving up. It
        // does so on the tenth check, which the counter below confirms.
        QTRY_COMPARE_WITH_TIMEOUT(z.exitCode, int(Window::ExitIncomplete), 20000);
        QCOMPARE(w->steps()->run().processChecks, quint8(10));
        p.kill();
        p.waitForFinished();
    }

    // ---- service control --------------------------------------------------------------

    void serverSetupOnTheScriptedBackend()
    {
        // No window is involved here: ServerSetup works directly on the scripted backend. The
        // backend is a local, so the global pointer is cleared on the last line, before the local
        // goes.
        ScriptedServiceControl services;
        ServiceControl::setInstance(&services);
        QCOMPARE(ServerSetup::serviceStatusText("ZHL", true), QStringLiteral("The service 'ZHL' is not installed."));
        ScriptedServiceControl::Service s;
        s.path = "/opt/suite/server/ZHL";
        s.description = "HTTP service";
        s.running = true;
        services.setService("ZHL", s);
        QCOMPARE(ServerSetup::serviceStatusText("ZHL", true),
                 QStringLiteral("The service 'ZHL' is installed and running.\n\npath: /opt/suite/server/ZHL\n"
                                "description: HTTP service\nstartup: Auto"));
        // The service runs at this point, so a restart means a stop followed by a start. The
        // scripted log keeps growing over the calls, which is why the later comparison lists all
        // four entries.
        QVERIFY(ServerSetup::restartService("ZHL", false));
        QCOMPARE(services.log("ZHL"), (QStringList{"stop", "start"}));
        QVERIFY(ServerSetup::stopService("ZHL"));
        QVERIFY(ServerSetup::restartService("ZHL", true)); // stopped: only started
        QCOMPARE(services.log("ZHL"), (QStringList{"stop", "start", "stop", "start"}));
        // Now a service that ignores both requests. The checks below want stopService() to go by
        // the state afterwards: the request was made, yet the service still runs, so the answer is
        // false.
        s.neverStops = true;
        s.neverStarts = true;
        s.startType = ServiceControl::Manual;
        services.setService("ZHL", s);
        QVERIFY(!ServerSetup::stopService("ZHL"));
        QVERIFY(ServerSetup::isServiceRunning("ZHL"));
        QVERIFY(ServerSetup::serviceStatusText("ZHL", true).endsWith("startup: Manual"));
        ServerSetup setup("/opt/suite/server");
        // The server folder itself and a folder above it both count as holding the service.
        QVERIFY(setup.isServiceInServerDir("ZHL"));
        ServerSetup setup2("/opt/suite");
        QVERIFY(setup2.isServiceInServerDir("ZHL"));
        // "/opt/sui" begins the service's path as a text but is no folder above it, so the
        // comparison has to respect whole path parts.
        ServerSetup setup3("/opt/sui");
        QVERIFY(!setup3.isServiceInServerDir("ZHL"));
        QVERIFY(!ServerSetup::uninstallService("ZHL")); // it never stops
        ServiceControl::setInstance(nullptr);
    }

    void systemdBackendAgainstAStandIn()
    {
        QTemporaryDir dir;
        const QString calls = dir.filePath("calls");
        writeFile(dir.filePath("systemctl"),
                  QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" >> '%1'; echo >> '%1'\n"
                                 "case \"$1\" in\n"
                                 " show) echo 'LoadState=loaded'; echo 'ActiveState=active';"
                                 " echo 'ExecStart={ path=/opt/suite/server/ZHL ; argv[]=/opt/suite/server/ZHL -d ; }';"
                                 " echo 'Description=Suite HTTP'; echo 'UnitFileState=enabled';;\n"
                                 " start) exit 3;;\n"
                                 "esac\nexit 0\n").arg(calls).toUtf8(),
                  EXECUTABLE);
        SystemdServiceControl control(dir.filePath("systemctl"));
        QVERIFY(control.isInstalled("ZHL"));
        QVERIFY(control.isRunning("ZHL"));
        // The path is taken from the "path=" part of ExecStart, without the arguments that follow
        // in argv[].
        QCOMPARE(control.executablePath("ZHL"), QStringLiteral("/opt/suite/server/ZHL"));
        QCOMPARE(control.description("ZHL"), QStringLiteral("Suite HTTP"));
        QCOMPARE(control.startType("ZHL"), ServiceControl::Auto);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("systemctl \"start\" \"ZHL\" failed, exit code: 3"));
        QVERIFY(!control.start("ZHL")); // a non-zero exit is a failure
        QVERIFY(!control.stop("ZHL"));  // still active afterwards
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Service name refused"));
        // A name beginning with a dash could be read as an option, and one with spaces or a
        // semicolon is no plain service name. Both are refused before any program runs, so they
        // add no line to the calls.
        QVERIFY(!control.start("-x"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Service name refused"));
        QVERIFY(!control.isInstalled("a b;c"));
        const QStringList lines = QString::fromUtf8(readFile(calls)).split('\n', Qt::SkipEmptyParts);
        const QString show = "show|--property=LoadState,ActiveState,ExecStart,Description,UnitFileState|--|ZHL|";
        // Five queries make five "show" lines, one each. The failed start asks nothing more, while
        // the stop is followed by one more "show": its exit code 0 is not believed until the state
        // confirms it. The "--" keeps the service name from being taken for an option.
        QCOMPARE(lines, (QStringList{show, show, show, show, show, "start|--|ZHL|", "stop|--|ZHL|", show}));
    }

    void serviceSteps_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("neverStops");
        QTest::addColumn<bool>("neverStarts");
        QTest::addColumn<bool>("autoMode");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QString>("status");
        QTest::newRow("running: stopped and started") << true << false << false << true << QStringList{"stop", "start"}
                                                      << "ZHL služba spustená";
        // A service found stopped is left alone in both steps: the updater starts again only what
        // it stopped itself.
        QTest::newRow("stopped before stays stopped") << false << false << false << true << QStringList() << "ZHL služba nie je spustená";
        // Nobody sits at an automatic run, so the text states the failure alone. The interactive
        // rows below ask for the service to be handled by hand and give its name.
        QTest::newRow("never starts, automatic") << true << false << true << true << QStringList{"stop", "start"}
                                                 << "ZHL službu sa nepodarilo spustiť!";
        QTest::newRow("never starts, interactive") << true << false << true << false << QStringList{"stop", "start"}
                                                   << "ZHL službu sa nepodarilo spustiť, spustite ju manuálne a potom kliknite na tlačidlo \"Pokračovať\".\n\nNázov ZHL služby: ZHL";
        QTest::newRow("never stops, interactive") << true << true << false << false << QStringList{"stop"}
                                                  << "ZHL službu sa nepodarilo zastaviť, zastavte ju manuálne a potom kliknite na tlačidlo \"Pokračovať\".\n\nNázov ZHL služby: ZHL";
    }

    void serviceSteps()
    {
        QFETCH(bool, running);
        QFETCH(bool, neverStops);
        QFETCH(bool, neverStarts);
        QFETCH(bool, autoMode);
        QFETCH(QStringList, log);
        QFETCH(QString, status);
        Wizard z;
        z.ini();
        z.zhl(running, neverStops, neverStarts);
        Window* w = z.startDescription(description(autoMode ? "{\"auto\":1,\"GUI\":0}" : "{}"));
        QVERIFY(w->steps()->run().options.service);
        w->steps()->run().options.autoRun = autoMode;
        w->steps()->run().updateStep = 4;
        w->form()->butUpdNext->setEnabled(false); // as the step machine leaves it
        w->steps()->runStep(WizardSteps::StopStep);
        // The start step builds on what the stop step found out, so both run on the same window.
        // If the stop fails the run would not come this far, and the log must hold the one stop.
        if (!neverStops) {
            w->steps()->run().updateStep = 6;
            w->steps()->runStep(WizardSteps::StartStep);
        }
        QCOMPARE(z.services.log("ZHL"), log);
        QCOMPARE(w->form()->labUpdate->text(), status);
        // Continue is live exactly when the text asks the user to do something by hand; otherwise
        // the button stays grey as set above.
        QCOMPARE(w->form()->butUpdNext->isEnabled(), status.contains(QStringLiteral("manuálne")));
    }

    void automaticStopGivesUpAfterTenRounds()
    {
        Wizard z;
        z.ini();
        // Runs and never stops, so each round asks once more. The ten log entries counted below
        // are the ten attempts.
        z.zhl(true, true);
        Window* w = z.startDescription(description("{\"auto\":1,\"GUI\":0,\"check\":0}"));
        w->steps()->run().updateStep = 3; // lists and downloads done; the automatic start runs from here
        QTRY_COMPARE_WITH_TIMEOUT(z.exitCode, int(Window::ExitIncomplete), 30000);
        QCOMPARE(z.services.log("ZHL").size(), 10);
        QVERIFY(w->steps()->run().updateStep <= 4); // never reached unpacking
    }

    // ---- whole runs ---------------------------------------------------------------------

    void automaticRuns_data()
    {
        // An empty failure is the run that succeeds. The others each break one thing, and the icon
        // number tells at which of the six steps the break has to show.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("icon"); // the step whose icon shows the failure (0 = none)
        QTest::newRow("all applied") << "" << 0 << 0;
        QTest::newRow("list 404") << "list404" << int(Window::ExitIncomplete) << 1;
        QTest::newRow("silent service") << "silent" << int(Window::ExitIncomplete) << 1;
        QTest::newRow("refused service") << "refused" << int(Window::ExitIncomplete) << 1;
        QTest::newRow("stalled download") << "stall" << int(Window::ExitIncomplete) << 2;
        QTest::newRow("one of three 404") << "pkg404" << int(Window::ExitIncomplete) << 2;
        QTest::newRow("sha256 mismatch") << "sha" << int(Window::ExitIncomplete) << 2;
        QTest::newRow("size mismatch") << "size" << int(Window::ExitIncomplete) << 2;
        QTest::newRow("empty url") << "emptyurl" << int(Window::ExitIncomplete) << 2;
        // An empty list is a readable reply, so the failure shows at the downloads, where there is
        // nothing to fetch, and not at the list step.
        QTest::newRow("empty list") << "emptylist" << int(Window::ExitIncomplete) << 2;
        // Here the description lacks its target version. The run ends with a code of its own and,
        // as automaticRuns() checks, without asking the server anything.
        QTest::newRow("invalid range") << "range" << 5 << 1;
        QTest::newRow("hanging unpacker") << "hang" << int(Window::ExitIncomplete) << 5;
        QTest::newRow("service never starts") << "nostart" << int(Window::ExitIncomplete) << 6;
    }

    void automaticRuns()
    {
        QFETCH(QString, failure);
        QFETCH(int, exitCode);
        QFETCH(int, icon);
        Wizard z;
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        QVERIFY(server.listen());
        z.serviceUrl = server.baseUrl() + "/v1";
        z.downloadUrl = server.baseUrl() + "/pkg";
        // One second each for the server and the unpacker keeps the stalled, silent and hanging
        // rows short; the scale in start() shortens the pauses, while these limits come from the
        // settings.
        z.ini("timeout=1\nunpackTimeout=1\n");
        z.zhl(true, false, failure == "nostart");
        const QString pk = z.dir.filePath("pk");
        QList<QJsonObject> entries;
        // Three packages step from 2.4.8 to 2.4.10 (7 + i for i = 1 to 3) with the ids 101 to 103,
        // so the list as a whole covers the range 2.4.7:2.4.10 asked for.
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("p%1.7z").arg(i);
            const QByteArray bytes = readFile(makePackage(pk, name, {{QStringLiteral("f%1.txt").arg(i), "v"}}));
            AttendanceServerDouble::Answer file;
            file.body = bytes;
            file.status = (failure == "pkg404" && i == 2) ? 404 : 200;
            file.stall = failure == "stall" && i == 3;
            server.setFile("/pkg/" + name, file);
            QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
            // One hex digit is changed to another, so the checksum keeps its length and form and
            // fails only in the comparison with the file.
            if (failure == "sha" && i == 1)
                sha[0] = sha[0] == 'a' ? 'b' : 'a';
            entries << AttendanceServerDouble::upsEntry(failure == "emptyurl" && i == 3 ? QString() : name,
                                                        QStringLiteral("2.4.%1").arg(7 + i), 100 + i,
                                                        failure == "size" && i == 1 ? bytes.size() + 1 : bytes.size(), sha);
        }
        AttendanceServerDouble::Answer list = AttendanceServerDouble::upsList(failure == "emptylist" ? QList<QJsonObject>() : entries);
        if (failure == "list404") {
            list.status = 404;
            list.body = "{\"err_msg\":\"unknown version\"}";
        }
        list.hang = failure == "silent";
        server.setUpsAnswer("ozr", "2.4.7:2.4.10", list);
        // Closed after its address went into the settings, so the wizard meets a port on which
        // nobody listens any more.
        if (failure == "refused")
            server.close();
        if (failure == "hang")
            writeFile(z.install + "/7za", "#!/bin/sh\ncase \"$1\" in t|l) printf -- '----------\\nPath = x\\n'; exit 0;; esac\nsleep 30\n", EXECUTABLE);
        // The script appends a line at each start. Comparing the file with a single "started"
        // below thus proves both that the program was started and that it was not started twice.
        writeFile(z.install + "/OZR", "#!/bin/sh\necho started >> started.txt\n", EXECUTABLE);
        const QByteArray to = failure == "range" ? "" : "2.4.10";
        Window* w = z.startDescription(description("{\"auto\":1,\"GUI\":0,\"check\":0,\"run\":{\"path\":\"OZR\"}}",
                                                   "[{\"sw\":\"ozr\",\"from\":\"2.4.7\",\"to\":\"" + to + "\"}]"));
        QTRY_VERIFY_WITH_TIMEOUT(z.exitCode != -1, 60000);
        QCOMPARE(z.exitCode, exitCode);
        // Indexed by step number; place 0 is empty so that the column "icon" can be used directly.
        QLabel* icons[] = {nullptr, w->form()->label_upd1, w->form()->label_upd2, w->form()->label_upd3,
                           w->form()->label_upd4, w->form()->label_upd5, w->form()->label_upd6};
        if (icon > 0)
            QCOMPARE(icons[icon]->pixmap(Qt::ReturnByValue).toImage(), w->failPicture().toImage());
        const bool listed = failure != "list404" && failure != "silent" && failure != "refused" && failure != "range";
        // Any request reaching the double shows that the wizard tried. With the double closed or
        // the range invalid there must be none.
        QCOMPARE(server.requests().size() > 0, failure != "refused" && failure != "range");
        if (failure.isEmpty()) {
            QCOMPARE(readFile(z.install + "/f3.txt"), QByteArray("v"));
            QCOMPARE(w->form()->stack->currentWidget(), w->form()->page_done);
            QCOMPARE(z.services.log("ZHL"), (QStringList{"stop", "start"}));
            QVERIFY(!QFile::exists(z.dir.filePath("work/desc.json")));
        } else {
            QVERIFY(!QFile::exists(z.install + "/f1.txt") || failure == "hang" || failure == "nostart");
            // A service that does not start again fails after the packages are in place, so that
            // run still reaches the last page. The other failures stay on the page with the steps.
            QCOMPARE(w->form()->stack->currentWidget(), failure == "nostart" ? w->form()->page_done : w->form()->page_update);
        }
        if (failure == "pkg404") {
            QCOMPARE(w->steps()->run().failedCount, quint16(1));
            // finishedCount counts downloads that came to an end, well or badly: three finished,
            // one of them failed. The last package is still fetched after the second was refused.
            QCOMPARE(w->steps()->run().finishedCount, quint16(3));
            QVERIFY(w->form()->labUpdate->text().contains(QStringLiteral("Počet nestiahnutých súborov: 1\n\np2.7z: Server žiadosť odmietol: [404] Not Found")));
        }
        // The terminal's program comes back unless a package was unpacked
        // (Done starts it then) or the range was invalid.
        if (failure != "range")
            QTRY_COMPARE(readFile(z.dir.filePath("work/started.txt")), QByteArray("started\n"));
        Q_UNUSED(listed)
    }

    void hostileAndDuplicateNames()
    {
        // The number in front keeps two packages of the same name apart. The rest is the last part
        // of the address, decoded, with slashes turned into "_" and leading dots dropped:
        // "..%2F..%2Fx.zip" becomes "../../x.zip", then ".._.._x.zip", then "_.._x.zip". An empty
        // last part becomes "package".
        QCOMPARE(UpdaterDescription::packageFileName(1, QUrl("https://d/pkg/a.7z")), QStringLiteral("1-a.7z"));
        QCOMPARE(UpdaterDescription::packageFileName(2, QUrl("https://d/other/a.7z")), QStringLiteral("2-a.7z"));
        QCOMPARE(UpdaterDescription::packageFileName(3, QUrl("https://d/pkg/..%2F..%2Fx.zip")), QStringLiteral("3-_.._x.zip"));
        QCOMPARE(UpdaterDescription::packageFileName(4, QUrl("https://d/pkg/")), QStringLiteral("4-package"));
        QCOMPARE(UpdaterDescription::packageFileName(5, QUrl("https://d/pkg/%2Fetc%2Fpasswd")), QStringLiteral("5-_etc_passwd"));
        QCOMPARE(UpdaterDescription::packageFileName(6, QUrl("https://d/.hidden.7z")), QStringLiteral("6-hidden.7z"));
    }

    void versionLabels_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("doneTo");
        // The list may end below or beyond the version asked for, and the line shows the lower of
        // the two. The comparison goes by numbers, part by part: 2.10 is above 2.9, though as
        // plain text it would sort below it.
        QTest::newRow("2.10 wanted, 2.9 last") << "2.10" << "2.9" << "2.9";
        QTest::newRow("2.9 wanted, 2.10 last") << "2.9" << "2.10" << "2.9";
        QTest::newRow("2.8 wanted, 2.8.1 last") << "2.8" << "2.8.1" << "2.8";
        QTest::newRow("texts") << "beta" << "alpha" << "alpha";
    }

    void versionLabels()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, last);
        QFETCH(QString, doneTo);
        Wizard z;
        z.ini();
        Window* w = z.startDescription(description("{}", "[{\"sw\":\"ozr\",\"from\":\"2.1\",\"to\":\"" + wanted.toUtf8() + "\"}]"));
        w->steps()->run().updateStep = 1;
        QVariantMap entry{{"url", "a.7z"}, {"ver", last}, {"vid", 3}};
        answerList(w, {{"status", 200}}, {{"data", QVariantList{entry}}});
        // The finished line ends with the version really reached, so it is compared by its end,
        // with the space in front to keep "2.9" from matching "12.9".
        QVERIFY2(w->steps()->run().doneLines.last().endsWith(" " + doneTo), qPrintable(w->steps()->run().doneLines.join('|') + " / " + w->steps()->run().currentUpdate.to));
        // The version asked for is crossed out at the line's own size.
        QCOMPARE(w->form()->labVersion->text().contains("<s>" + wanted + "</s>"), doneTo != wanted);
        QVERIFY(!w->form()->labVersion->text().contains("vertical-align"));
    }

    // A list that does not lead beyond the installed version from its first
    // version on is no update: the wizard says so and goes no further,
    // whether it asked by versions or by ids.
    void aListLeadingBelowTheInstalledVersionIsRefused_data()
    {
        QTest::addColumn<QByteArray>("update");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("said");  // empty: taken
        // The two refusals differ in their words: one for a list that ends below the installed
        // version, one for a list that ends above it but does not begin right after it.
        const QString lower = "vedie k verzii %1, ktorá je nižšia ako nainštalovaná 2.4.7";
        const QString notAfter = "nezačína hneď za nainštalovanou verziou 2.4.7, uvádza verziu %1";
        QTest::newRow("by versions, lower") << QByteArray("\"from\":\"2.4.7\",\"to\":\"2.4.8\"") << QStringList{"1.0.1"}
                                            << lower.arg("1.0.1");
        QTest::newRow("by ids, lower") << QByteArray("\"from\":\"2.4.7\",\"to\":\"2.4.8\",\"fromId\":7,\"toId\":8")
                                       << QStringList{"2.4.6"} << lower.arg("2.4.6");
        QTest::newRow("by ids, at the installed version")
                << QByteArray("\"from\":\"2.4.7\",\"to\":\"2.4.8\",\"fromId\":6,\"toId\":8") << QStringList{"2.4.7.0", "2.4.8"}
                << notAfter.arg("2.4.7.0");
        QTest::newRow("by ids, from below") << QByteArray("\"from\":\"2.4.7\",\"to\":\"2.4.8\",\"fromId\":5,\"toId\":8")
                                            << QStringList{"2.4.6", "2.4.7", "2.4.8"} << notAfter.arg("2.4.6");
        QTest::newRow("by versions, newer") << QByteArray("\"from\":\"2.4.7\",\"to\":\"2.4.8\"") << QStringList{"2.4.8"} << "";
        // The list may go past the version asked for and leave some out: 2.4.10 alone is taken for
        // 2.4.7 to 2.4.8, as its first version lies beyond the installed one.
        QTest::newRow("by ids, newer") << QByteArray("\"from\":\"2.4.7\",\"to\":\"2.4.8\",\"fromId\":7,\"toId\":8")
                                       << QStringList{"2.4.10"} << "";
        QTest::newRow("by ids, two newer") << QByteArray("\"from\":\"2.4.7\",\"to\":\"2.4.9\",\"fromId\":7,\"toId\":9")
                                           << QStringList{"2.4.8", "2.4.9"} << "";
    }

    void aListLeadingBelowTheInstalledVersionIsRefused()
    {
        QFETCH(QByteArray, update);
        QFETCH(QStringList, listed);
        QFETCH(QString, said);
        const bool refused = !said.isEmpty();
        Wizard z;
        z.ini();
        Window* w = z.startDescription(description("{}", "[{\"sw\":\"tev\"," + update + "}]"));
        w->steps()->run().updateStep = 1;
        QVariantList entries;
        for (const QString& ver : listed)
            entries << QVariantMap{{"url", ver + ".7z"}, {"ver", ver}, {"vid", 3}};
        answerList(w, {{"status", 200}}, {{"data", entries}});
        const QString status = w->form()->labUpdate->text();
        QVERIFY2(refused ? status.contains(said) : !status.contains("odmietnut"), qPrintable(status));
        // A refused list leaves no line for the finished updates, so nothing of it can turn up
        // later on the last page.
        QCOMPARE(w->steps()->run().doneLines.isEmpty(), refused);
        QVERIFY(!w->form()->labVersion->text().contains("<s>"));
        if (refused)
            QCOMPARE(w->form()->label_upd1->pixmap(Qt::ReturnByValue).toImage(), w->failPicture().toImage());
    }


    // ---- settings, window and log ---------------------------------------------------

    void updateUserIsReadAsUtf8AndSentAsLatin1_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("header");
        // Latin-1 bytes of the name, a character outside Latin-1 as "?".
        QTest::newRow("émile") << QStringLiteral("émile") << "KUDRUX " + QByteArray("\xe9mile").toBase64() + ":s3cr3t";
        QTest::newRow("Žofia") << QStringLiteral("Žofia") << "KUDRUX " + QByteArray("?ofia").toBase64() + ":s3cr3t";
    }

    void updateUserIsReadAsUtf8AndSentAsLatin1()
    {
        QFETCH(QString, user);
        QFETCH(QByteArray, header);
        Wizard z;
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        QVERIFY(server.listen());
        z.serviceUrl = server.baseUrl() + "/v1";
        // A hand-edited file: the name in UTF-8, as an editor saves it.
        z.ini("[update]\nuser=" + user.toUtf8() + "\n");
        Window* w = z.startDescription(description("{}"));
        QCOMPARE(w->steps()->run().user, user);
        w->steps()->run().updateStep = 1;
        w->steps()->runStep(WizardSteps::ListStep);
        // The request goes out through the event loop, so the test waits until the double has
        // received it before reading the header.
        QTRY_COMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().headers.value("authorization"), header);
    }

    void windowOpensAtTheFormSize()
    {
        Wizard z;
        z.ini();
        Window* w = z.startDescription(description("{}"));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->size(), QSize(600, 507));
    }

    // The terminal's own update fills the terminal's panel, on a real X
    // display of the panel's size (the offscreen screen has one size only).
    void terminalUpdateFillsThePanel_data()
    {
        QTest::addColumn<QSize>("panel");
        QTest::newRow("1024x600") << QSize(1024, 600);
        QTest::newRow("800x1280") << QSize(800, 1280);
    }

    void terminalUpdateFillsThePanel()
    {
        QFETCH(QSize, panel);
        // Starts this same program again as a child on a virtual X display. There main() finds
        // ON_DISPLAY set and runs TestUpdaterWizardOnDisplay, whose terminalPanel() does the
        // checking.
        runOnDisplay("terminalPanel", panel);
    }

    void automaticFailuresSayWhyInTheLog_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("lines"); // each must appear in one warning line
        QTest::newRow("service never stops") << "nostop" << QStringList{"ZHL", "did not stop", "10 times"};
        QTest::newRow("service never starts") << "nostart" << QStringList{"ZHL", "did not start", "15"};
        QTest::newRow("process check gives up") << "process" << QStringList{"OZR", "still running", "10 checks"};
    }

    // Each automatic end with exit code 2 leaves a line naming the service or
    // program and what was tried.
    void automaticFailuresSayWhyInTheLog()
    {
        QFETCH(QString, failure);
        QFETCH(QStringList, lines);
        Wizard z;
        z.ini();
        // A service that does not start is found stopped and was running before.
        z.zhl(failure != "nostart", failure == "nostop", failure == "nostart");
        QProcess p;
        if (failure == "process") {
            QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), z.install + "/OZR"));
            p.start(z.install + "/OZR", {"60"});
            QVERIFY(p.waitForStarted());
        }
        UpdaterLogScope log;
        // The options switch off what would get in the way, leaving the one step in question: no
        // service steps for the process row, no process check for the service rows.
        Window* w = z.startDescription(
                description(failure == "process" ? "{\"auto\":1,\"GUI\":0,\"service\":0,\"run\":{\"path\":\"OZR\"}}"
                                                 : "{\"auto\":1,\"GUI\":0,\"check\":0}"));
        // The number of the step before the one under test: 5 leads to the service start, 3 to the
        // service stop and 2 to the process check. The automatic run goes on from there by itself.
        w->steps()->run().updateStep = failure == "nostart" ? 5 : failure == "nostop" ? 3 : 2;
        // The stop step, which would have noted this, is jumped over. Without it the start step
        // would leave the stopped service alone and nothing would fail.
        if (failure == "nostart")
            w->steps()->run().serviceWasRunning = true;
        QTRY_COMPARE_WITH_TIMEOUT(z.exitCode, int(Window::ExitIncomplete), 60000);
        p.kill();
        p.waitForFinished();
        const QStringList warnings = log.text().split('\n').filter(" W: ");
        // All parts have to stand in one and the same warning; spread over several lines they
        // would not tell the reader which service or program gave up.
        bool found = false;
        for (const QString& l : warnings) {
            bool all = true;
            for (const QString& part : lines)
                all = all && l.contains(part);
            found = found || all;
        }
        QVERIFY2(found, qPrintable(warnings.join('\n')));
    }

    void garbageDescriptionIsRefusedOnTheFirstPage_data()
    {
        QTest::addColumn<QByteArray>("json"); // "-" : no file at all
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << QByteArray("-") << "neexistuje";
        QTest::newRow("empty file") << QByteArray("") << "prázdny";
        QTest::newRow("not JSON") << QByteArray("\x01\x02garbage{") << "nie je platný JSON";
        QTest::newRow("no updates") << QByteArray("{\"options\":{}}") << "\"updates\"";
        QTest::newRow("empty updates") << QByteArray("{\"updates\":[]}") << "žiadnu aktualizáciu";
        // An entry whose module name is no plain word is dropped. With it gone no update is left,
        // so the reason is the same as for an empty list.
        QTest::newRow("hostile words") << QByteArray("{\"updates\":[{\"sw\":\"../x\",\"from\":\"1\",\"to\":\"2\"}]}")
                                       << "žiadnu aktualizáciu";
    }

    void garbageDescriptionIsRefusedOnTheFirstPage()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, reason);
        Wizard z;
        z.ini();
        Window* w = json == "-" ? z.start({"updater", z.dir.filePath("work/none.json")}) : z.startDescription(json);
        const QString status = w->form()->labUpdate->text();
        QVERIFY2(!status.contains(QStringLiteral("pripravený")), qPrintable(status));
        QVERIFY2(status.contains(QStringLiteral("Popis aktualizácie sa nedá použiť")), qPrintable(status));
        QVERIFY2(status.contains(reason), qPrintable(status));
        // Without a usable description there is nothing to run, so Continue stays grey and no
        // retry is offered.
        QVERIFY(!w->form()->butUpdNext->isEnabled());
        QCOMPARE(w->form()->label_upd1->pixmap(Qt::ReturnByValue).toImage(), w->failPicture().toImage());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY2(clippedWidgets(w).isEmpty(), qPrintable(clippedWidgets(w).join('\n')));
    }

    // ---- transfer failures --------------------------------------------------------------

    void transferFailuresNameTheirCause_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("step"); // 1 list, 2 downloads
        QTest::addColumn<QString>("cause");
        QTest::newRow("list: refused connection") << "refused" << 1 << "Nedá sa pripojiť k serveru 127.0.0.1";
        QTest::newRow("list: bad certificate") << "certificate" << 1 << "Server nemá dôveryhodný certifikát: ";
        QTest::newRow("list: time-out") << "listtimeout" << 1 << "Server neodpovedal do 1 s";
        QTest::newRow("list: refused by the server") << "list404" << 1 << "Server žiadosť odmietol: [404] unknown version";
        QTest::newRow("package: refused by the server") << "pkg404" << 2 << "Server žiadosť odmietol: [404] Not Found";
        QTest::newRow("package: bad certificate") << "pkgcertificate" << 2 << "Server nemá dôveryhodný certifikát: ";
        QTest::newRow("package: time-out") << "stall" << 2 << "Server neodpovedal do 1 s";
        QTest::newRow("package: checksum mismatch") << "sha" << 2 << "Kontrolný súčet nesúhlasí";
        QTest::newRow("package: size mismatch") << "size" << 2 << "Veľkosť súboru nesúhlasí";
        QTest::newRow("list: unreadable reply") << "garbage" << 1 << "Server poslal zoznam aktualizácií, ktorý sa nedá prečítať";
        QTest::newRow("list: reply without a list") << "nolist" << 1 << "Server poslal zoznam aktualizácií, ktorý sa nedá prečítať";
        QTest::newRow("package: cut off") << "cut" << 2 << "Prenos zo servera 127.0.0.1 bol prerušený";
    }

    // An interactive run against the double: the failure page says what went
    // wrong in words and offers to try again.
    void transferFailuresNameTheirCause()
    {
        QFETCH(QString, failure);
        QFETCH(int, step);
        QFETCH(QString, cause);
        Wizard z;
        AttendanceServerDouble server;
        AttendanceServerDouble tlsServer;
        QSslCertificate certificate;
        QSslKey key;
        // The second double speaks TLS and is set up only for the certificate rows, so the others
        // do not need openssl.
        if (failure.contains("certificate")) {
            QVERIFY(selfSignedCertificate(z.dir.path(), &certificate, &key));
            tlsServer.setTls(certificate, key);
            tlsServer.setUpdateServiceBase("/v1");
            QVERIFY(tlsServer.listen());
        }
        server.setUpdateServiceBase("/v1");
        QVERIFY(server.listen());
        // The two certificate rows aim at different steps: "certificate" sends the list request to
        // the TLS double, "pkgcertificate" sends only the download there and lets the list arrive
        // normally. Both doubles offer the same file.
        z.serviceUrl = (failure == "certificate" ? tlsServer.baseUrl() : server.baseUrl()) + "/v1";
        z.downloadUrl = (failure == "pkgcertificate" ? tlsServer.baseUrl() : server.baseUrl()) + "/pkg";
        z.ini("timeout=1\n");
        const QByteArray bytes = "package bytes";
        AttendanceServerDouble::Answer file;
        file.body = bytes;
        file.status = failure == "pkg404" ? 404 : 200;
        file.stall = failure == "stall";
        file.cut = failure == "cut";
        server.setFile("/pkg/a.7z", file);
        tlsServer.setFile("/pkg/a.7z", file);
        QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        // The checksum of other bytes, well formed and of the right length, so it is the
        // comparison that fails and not the reading of the list.
        if (failure == "sha")
            sha = QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex();
        AttendanceServerDouble::Answer list = AttendanceServerDouble::upsList(
                {AttendanceServerDouble::upsEntry("a.7z", "2.4.8", 9, failure == "size" ? bytes.size() + 1 : bytes.size(), sha)});
        if (failure == "list404") {
            list.status = 404;
            list.body = "{\"err_msg\":\"unknown version\"}";
        }
        list.hang = failure == "listtimeout";
        // One body is no JSON at all, the other is valid JSON without the list. The user sees the
        // same sentence for both.
        if (failure == "garbage")
            list.body = "<html><body>Service Unavailable</body></html>";
        if (failure == "nolist")
            list.body = "{\"result\":\"ok\"}";
        server.setUpsAnswer("ozr", "2.4.7:2.4.8", list);
        if (failure == "refused")
            server.close();
        Window* w = z.startDescription(description("{\"check\":0}"));
        w->show();
        // One call is enough for both steps: once the list has arrived, the wizard goes on to the
        // downloads by itself.
        w->steps()->next();
        QLabel* icon = step == 1 ? w->form()->label_upd1 : w->form()->label_upd2;
        QTRY_COMPARE_WITH_TIMEOUT(icon->pixmap(Qt::ReturnByValue).toImage(), w->failPicture().toImage(), 30000);
        const QString status = w->form()->labUpdate->text();
        QVERIFY2(status.contains(cause), qPrintable(status));
        // A failure with no HTTP reply has no status code, and a made-up "[0]" must not reach the
        // page. Real codes such as [404] are shown.
        QVERIFY2(!status.contains("[0]"), qPrintable(status));
        if (failure.contains("certificate")) // the reason follows, in Slovak
            QVERIFY2(status.section(cause, 1).contains(QStringLiteral("podpísal server sám sebe")), qPrintable(status));
        // Qt's English texts stay in the log.
        for (const char* english : {"Connection", "refused", "self-signed", "Host ", "closed", "SSL", "timed out", "Error"})
            QVERIFY2(!status.contains(QLatin1String(english)), qPrintable(status));
        QVERIFY(w->form()->butUpdNext->isEnabled());
        QCOMPARE(w->form()->butUpdNext->text(), QStringLiteral("Skúsiť znova"));
        grab(w, "transfer-" + failure);
        QVERIFY2(clippedWidgets(w).isEmpty(), qPrintable(clippedWidgets(w).join('\n')));
    }

    void transferFailuresInEnglish_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("cause");
        QTest::newRow("refused connection") << "refused" << "Cannot connect to server 127.0.0.1: it refused the connection.";
        QTest::newRow("unreadable list") << "garbage" << "The server sent an update list that cannot be read.";
        QTest::newRow("cut off") << "cut" << "The transfer from server 127.0.0.1 was cut off";
    }

    // The English page has the English words, with Try again.
    void transferFailuresInEnglish()
    {
        QFETCH(QString, failure);
        QFETCH(QString, cause);
        Wizard z;
        z.language = "EN";
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        QVERIFY(server.listen());
        z.serviceUrl = server.baseUrl() + "/v1";
        z.downloadUrl = server.baseUrl() + "/pkg";
        z.ini("timeout=5\n");
        AttendanceServerDouble::Answer file;
        file.body = QByteArray(4000, 'p');
        // Set for all rows, but it matters only for "cut": a refused connection and an unreadable
        // list end the run before the file is asked for.
        file.cut = true;
        server.setFile("/pkg/a.7z", file);
        AttendanceServerDouble::Answer list = AttendanceServerDouble::upsList(
                {AttendanceServerDouble::upsEntry("a.7z", "2.4.8", 9, 4000, QByteArray())});
        if (failure == "garbage")
            list.body = "not a list";
        server.setUpsAnswer("ozr", "2.4.7:2.4.8", list);
        if (failure == "refused")
            server.close();
        Window* w = z.startDescription(description("{\"check\":0}"));
        w->steps()->next();
        // The button's new caption is the sign that the failure has been handled; after that the
        // text can be read without a race.
        QTRY_COMPARE_WITH_TIMEOUT(w->form()->butUpdNext->text(), QStringLiteral("Try again"), 30000);
        QVERIFY2(w->form()->labUpdate->text().contains(cause), qPrintable(w->form()->labUpdate->text()));
    }

    // Try again runs the transfer once more; after the double is put right the
    // update goes through.
    void retryRunsTheTransferAgain_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("package 404") << "pkg404";
        QTest::newRow("list 404") << "list404";
    }

    void retryRunsTheTransferAgain()
    {
        QFETCH(QString, failure);
        Wizard z;
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        QVERIFY(server.listen());
        z.serviceUrl = server.baseUrl() + "/v1";
        z.downloadUrl = server.baseUrl() + "/pkg";
        z.ini("timeout=5\n");
        const QString pk = z.dir.filePath("pk");
        const QByteArray bytes = readFile(makePackage(pk, "a.7z", {{"new.txt", "v"}}));
        AttendanceServerDouble::Answer file;
        file.body = bytes;
        file.status = failure == "pkg404" ? 404 : 200;
        server.setFile("/pkg/a.7z", file);
        const AttendanceServerDouble::Answer goodList = AttendanceServerDouble::upsList(
                {AttendanceServerDouble::upsEntry("a.7z", "2.4.8", 9, bytes.size(),
                                                  QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())});
        AttendanceServerDouble::Answer list = goodList;
        if (failure == "list404") {
            list.status = 404;
            list.body = "{\"err_msg\":\"unknown version\"}";
        }
        server.setUpsAnswer("ozr", "2.4.7:2.4.8", list);
        Window* w = z.startDescription(description("{\"check\":0,\"service\":0}"));
        w->show();
        // A real click on Continue and not a call of next(), so the button's own connection is
        // tested, here and for the retry.
        QTest::mouseClick(w->form()->butUpdNext, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->form()->butUpdNext->text(), QStringLiteral("Skúsiť znova"), 30000);
        QVERIFY(w->form()->butUpdNext->isEnabled());
        // The counts before the retry. With the package refused they are one list and one file
        // request; with the list refused, one list request and no file request.
        const int listRequests = server.count("/v1/ups/ozr/2.4.7:2.4.8");
        const int fileRequests = server.count("/pkg/a.7z");
        // Put the double right and try again.
        file.status = 200;
        server.setFile("/pkg/a.7z", file);
        server.setUpsAnswer("ozr", "2.4.7:2.4.8", goodList);
        QTest::mouseClick(w->form()->butUpdNext, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->form()->stack->currentWidget(), w->form()->page_done, 30000);
        QCOMPARE(readFile(z.install + "/new.txt"), QByteArray("v"));
        QCOMPARE(server.count("/pkg/a.7z"), fileRequests + 1);
        // A retry begins at the step that failed. A list that had arrived is kept and not asked
        // for again, so its count grows only in the row where the list itself was refused.
        QCOMPARE(server.count("/v1/ups/ozr/2.4.7:2.4.8"), listRequests + (failure == "list404" ? 1 : 0));
        QCOMPARE(w->form()->butUpdNext->text(), QStringLiteral("Pokračovať"));
        // The downloads are collected afresh; a retry that added to the old ones would hold the
        // package twice here.
        QCOMPARE(w->steps()->run().downloads.size(), 1);
    }

    // ---- conflicts and the program folder's switch ------------------------------------

    void conflictsChangeNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path"); // named in the reason
        QTest::newRow("a file where a folder goes, in the program folder") << "install" << "app";
        QTest::newRow("a file where a folder goes, between two packages") << "packages" << "lib";
        QTest::newRow("a folder where a file goes") << "folder" << "keep.txt";
    }

    // A package that does not fit the program folder or an earlier package
    // is found before the folder changes: nothing changes, the page and the
    // log say why, and the wizard offers to try again.
    void conflictsChangeNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        Wizard z;
        z.ini();
        writeFile(z.install + "/keep.txt", "old");
        const QString pk = z.dir.filePath("pk");
        QStringList packages;
        // Three ways for a path to be file and folder at once: "app" is a file in the program
        // folder and a folder in the package, "lib" is a file in the first package and a folder in
        // the second, and "dir/keep.txt" is a folder that the package wants to replace with a
        // file.
        if (kind == "install") {
            writeFile(z.install + "/app", "a file");
            packages << makePackage(pk, "a.7z", {{"app/one.txt", "one"}});
        } else if (kind == "packages") {
            packages << makePackage(pk, "a.7z", {{"lib", "a file"}, {"keep.txt", "new"}});
            packages << makePackage(pk, "b.7z", {{"lib/x.so", "x"}});
        } else {
            writeFile(z.install + "/dir/keep.txt/inside.txt", "in");
            packages << makePackage(pk, "a.7z", {{"dir/keep.txt", "now a file"}});
        }
        const auto before = snapshot(z.install);
        UpdaterLogScope log;
        Window* w = z.start({"updater", "2.4.7", "2.4.8"});
        for (const QString& p : qAsConst(packages)) {
            DownloadItem item;
            item.path = p;
            w->steps()->run().downloads << item;
        }
        w->steps()->run().updateStep = 5; // as the step machine leaves it when it starts this step
        w->steps()->runStep(WizardSteps::ApplyStep);
        QVERIFY(!w->steps()->run().allApplied);
        QCOMPARE(snapshot(z.install), before);
        // The apply builds its new tree and its record beside the program folder, under names
        // beginning with ".suite.". After a conflict none of them may be left.
        QCOMPARE(QDir(z.dir.path()).entryList({".suite.*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        const QString reason = QStringLiteral("sa nezhoduje s priečinkom programu: v ceste je ");
        QVERIFY2(w->form()->labUpdate->text().contains(reason) && w->form()->labUpdate->text().endsWith(path),
                 qPrintable(w->form()->labUpdate->text()));
        QVERIFY2(log.text().contains(QRegularExpression(" W: Update not applied, .* conflicts: .*" + path)), qPrintable(log.text()));
        // The end of the run: the reason stays, and Try again downloads anew.
        QTRY_COMPARE(w->form()->butUpdNext->text(), QStringLiteral("Skúsiť znova"));
        QVERIFY(w->form()->butUpdNext->isEnabled());
        QVERIFY(w->form()->labUpdate->text().contains(reason));
        // retryStep holds the number before the step to repeat: 1 means that Try again begins step
        // 2, the downloads.
        QCOMPARE(w->steps()->run().retryStep, 1);
        QCOMPARE(z.exitCode, -1);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        grab(w, "conflict-" + kind);
        QVERIFY2(clippedWidgets(w).isEmpty(), qPrintable(clippedWidgets(w).join('\n')));
    }

    void failureButtonsAnswerAtOnce_data()
    {
        QTest::addColumn<bool>("retry");
        QTest::newRow("Done") << false;
        QTest::newRow("Try again") << true;
    }

    // An apply that fails: as soon as the page says so, Done and Try again
    // are live, and a tap on either cuts the wait before the service step
    // short and is done at the end.
    void failureButtonsAnswerAtOnce()
    {
        QFETCH(bool, retry);
        Wizard z;
        z.ini();
        writeFile(z.install + "/app", "a file");
        const QString package = makePackage(z.dir.filePath("pk"), "a.7z", {{"app/one.txt", "one"}});
        Window* w = z.start({"updater", "2.4.7", "2.4.8"});
        // The waits four times as long as specified: the one before the
        // service step (20 s) is far longer than the steps after it.
        w->steps()->run().timing.setScale(4);
        DownloadItem item;
        item.path = package;
        w->steps()->run().downloads << item;
        w->steps()->run().updateStep = 5; // as the step machine leaves it when it starts this step
        w->steps()->runStep(WizardSteps::ApplyStep);
        QVERIFY(!w->steps()->run().allApplied);
        QVERIFY(w->form()->labUpdate->text().startsWith(QStringLiteral("Aplikovanie aktualizácií zlyhalo!")));
        QVERIFY(w->form()->butDone->isEnabled());
        QVERIFY(w->form()->butUpdNext->isEnabled());
        QCOMPARE(w->form()->butUpdNext->text(), QStringLiteral("Skúsiť znova"));
        // Unticked so that Done ends the wizard without trying to start the suite, which is not
        // there.
        w->form()->cbRunOZR->setChecked(false);
        QTest::mouseClick(retry ? w->form()->butUpdNext : w->form()->butDone, Qt::LeftButton);
        if (retry) {
            // The downloads run again from the start of their step.
            QTRY_COMPARE_WITH_TIMEOUT(w->steps()->run().updateStep, quint16(2), 15000);
            // The retry uses the offer up; -1 says that none is open, so a further tap cannot
            // begin another one.
            QCOMPARE(w->steps()->run().retryStep, -1);
            QCOMPARE(z.exitCode, -1);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(z.exitCode, int(Window::ExitIncomplete), 15000);
        }
    }

    void doneAfterAFailedApplyEndsOnOneTap_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::newRow("interactive") << QByteArray("{\"check\":0}");
        QTest::newRow("automatic, window") << QByteArray("{\"auto\":1,\"check\":0}");
    }

    // A whole run whose apply fails after the service was stopped: one tap on
    // Done starts the service again, with its step on the page meanwhile,
    // and ends the program. The program to start at the end (OZR.exe) is not
    // there: the log names its path, the page does not.
    void doneAfterAFailedApplyEndsOnOneTap()
    {
        QFETCH(QByteArray, options);
        Wizard z;
        // Created before startDescription(), since it fills in the addresses and writes the
        // settings that the window reads.
        FailingApply f(z);
        QVERIFY(f.ok);
        UpdaterLogScope log;
        Window* w = z.startDescription(description(options));
        // Once the apply runs, the waits are long: the tap comes while the
        // failure waits for the service step, as a person's would.
        QObject::connect(w->steps()->page(), &WizardPage::statusChanged, w, [w](const QString& text) {
            if (text.startsWith(QStringLiteral("Aplikujem aktualizácie..\n\nDokončené")))
                w->steps()->run().timing.setScale(4);
        });
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // An automatic run starts by itself. A click in that mode would interfere with it, so only
        // the interactive row presses Continue.
        if (!options.contains("auto"))
            QTest::mouseClick(w->form()->butUpdNext, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(FailingApply::failureShown(w), 60000);
        QVERIFY(w->form()->butDone->isEnabled());
        // At this moment the service is down: it was stopped and not yet started again, which is
        // what the tap on Done has to put right.
        QCOMPARE(z.services.log("ZHL"), QStringList{"stop"});

        // Back to short pauses before the tap, so the steps that follow it do not take four times
        // their length.
        w->steps()->run().timing.setScale(0.01);
        // The spy stores signal arguments as QVariant, which needs the enum to be registered;
        // otherwise the icon could not be read back below.
        qRegisterMetaType<WizardPage::Icon>();
        QSignalSpy icons(w->steps()->page(), &WizardPage::stepIconChanged);
        QTest::mouseClick(w->form()->butDone, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(z.exitCode, int(Window::ExitIncomplete), 30000);
        QCOMPARE(z.serviceLogAtExit, (QStringList{"stop", "start"}));
        QVERIFY(!w->isVisible());
        QStringList shown;
        for (const QList<QVariant>& args : qAsConst(icons))
            shown << QStringLiteral("%1:%2").arg(args.at(0).toInt()).arg(int(args.at(1).value<WizardPage::Icon>()));
        // From the tap on, the one icon that changes is that of row 6: under way (1), then
        // succeeded (2). The failed row 5 is not touched again.
        QVERIFY2(shown == (QStringList{"6:1", "6:2"}), qPrintable(shown.join(" ")));
        QVERIFY2(log.text().contains(QRegularExpression("NOT STARTED on path: .*/OZR\\.exe")), qPrintable(log.text()));
        const QString page = w->form()->labUpdate->text();
        QVERIFY2(page.startsWith(QStringLiteral("Aplikovanie aktualizácií zlyhalo!")), qPrintable(page));
        QVERIFY2(!page.contains(z.dir.path()) && !page.contains("OZR.exe"), qPrintable(page));
    }

    // Done tapped after a failed apply, and the service then does not start:
    // that is new, so the page asks for the service to be started by hand and
    // the wizard waits, with Done and Continue live; nothing hangs.
    void serviceThatDoesNotStartAfterAFailureIsAskedFor()
    {
        Wizard z;
        FailingApply f(z);
        QVERIFY(f.ok);
        // Replaces the service FailingApply registered with one that stops but never starts again.
        // It has to happen before the window runs its steps.
        z.zhl(true, false, true);
        Window* w = z.startDescription(description("{\"check\":0}"));
        QObject::connect(w->steps()->page(), &WizardPage::statusChanged, w, [w](const QString& text) {
            if (text.startsWith(QStringLiteral("Aplikujem aktualizácie..\n\nDokončené")))
                w->steps()->run().timing.setScale(4);
        });
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::mouseClick(w->form()->butUpdNext, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(FailingApply::failureShown(w), 60000);
        w->steps()->run().timing.setScale(0.01);
        QTest::mouseClick(w->form()->butDone, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->steps()->page()->stepIcon(6), WizardPage::Failed, 30000);
        const QString page = w->form()->labUpdate->text();
        QVERIFY2(page.startsWith(QStringLiteral("Aplikovanie aktualizácií zlyhalo!")), qPrintable(page));
        QVERIFY2(page.endsWith(QStringLiteral("Názov ZHL služby: ZHL")), qPrintable(page));
        QVERIFY(w->form()->butDone->isEnabled());
        QVERIFY(w->form()->butUpdNext->isEnabled());
        QCOMPARE(w->form()->butUpdNext->text(), QStringLiteral("Pokračovať"));
        QCOMPARE(z.exitCode, -1);
        // The second tap ends the program at once, so the code is compared without waiting. The
        // log still has a single start: the wizard does not try the service again on the way out.
        QTest::mouseClick(w->form()->butDone, Qt::LeftButton);
        QCOMPARE(z.exitCode, int(Window::ExitIncomplete));
        QCOMPARE(z.serviceLogAtExit, (QStringList{"stop", "start"}));
    }

    // Untouched after a failed apply, Done and Try again turn active once and
    // stay so while the service step runs and after it; the failure and its
    // reason stay on the page, with no path of this machine.
    void failureButtonsStayPutUntouched()
    {
        Wizard z;
        FailingApply f(z);
        QVERIFY(f.ok);
        Window* w = z.startDescription(description("{\"check\":0}"));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        EnabledChanges buttons({w->form()->butDone, w->form()->butUpdNext, w->form()->butSupport});
        // Recording begins with the signal that row 5 failed. The recorder is the connection's
        // context object, so the connection ends with it and cannot call into it after it is gone.
        QObject::connect(w->steps()->page(), &WizardPage::stepIconChanged, &buttons, [&buttons](int row, WizardPage::Icon icon) {
            if (row == 5 && icon == WizardPage::Failed)
                buttons.recording = true;
        });
        QTest::mouseClick(w->form()->butUpdNext, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(buttons.recording, 60000);
        // Past the service step, to the end of the run.
        QTRY_VERIFY_WITH_TIMEOUT(z.services.log("ZHL") == (QStringList{"stop", "start"})
                                         && w->steps()->page()->stepIcon(6) == WizardPage::Succeeded
                                         && w->steps()->run().retryStep == 1,
                                 30000);
        // Exactly two changes in the whole time: each of the two buttons turns active once and
        // none flickers to grey while the service step runs. The support button is watched as well
        // and must not change at all.
        QCOMPARE(buttons.changes, (QStringList{"butDone:1", "butUpdNext:1"}));
        QVERIFY(w->form()->butDone->isEnabled());
        QVERIFY(w->form()->butUpdNext->isEnabled());
        QCOMPARE(w->form()->butUpdNext->text(), QStringLiteral("Skúsiť znova"));
        QCOMPARE(z.exitCode, -1);
        const QString page = w->form()->labUpdate->text();
        // The name on the page is the one the download was stored under, with its number in front,
        // and without the folder it lies in.
        QVERIFY2(page.startsWith(QStringLiteral("Aplikovanie aktualizácií zlyhalo!\n\nBalík 1-a.7z sa nezhoduje")), qPrintable(page));
        QVERIFY2(page.endsWith(QStringLiteral("ZHL služba spustená")), qPrintable(page));
        QVERIFY2(!page.contains(z.dir.path()), qPrintable(page));
    }

    // A program still running from the folder (a server of the suite, say)
    // would go on writing into the replaced tree: nothing is applied.
    void programRunningFromTheFolderStopsTheApply()
    {
        Wizard z;
        z.ini();
        QVERIFY(QDir().mkpath(z.install + "/server"));
        // A copy of sleep in the server folder plays a program of the suite that the usual process
        // check does not name.
        QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), z.install + "/server/mysqld"));
        QProcess server;
        server.start(z.install + "/server/mysqld", {"60"});
        QVERIFY(server.waitForStarted());
        const auto before = snapshot(z.install);
        Window* w = z.start({"updater", "2.4.7", "2.4.8"});
        DownloadItem item;
        item.path = makePackage(z.dir.filePath("pk"), "a.7z", {{"keep.txt", "new"}});
        w->steps()->run().downloads << item;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Update not applied, programs run from .*/server/mysqld \\(\\d+\\)"));
        w->steps()->runStep(WizardSteps::ApplyStep);
        // Ended before the checks, since a failing one leaves the test at once and would leave the
        // program running.
        server.kill();
        server.waitForFinished();
        QVERIFY(!w->steps()->run().allApplied);
        QCOMPARE(snapshot(z.install), before);
        QVERIFY2(w->form()->labUpdate->text().contains(QStringLiteral("Z priečinka programu ešte bežia programy: ") + z.install
                                                   + "/server/mysqld"),
                 qPrintable(w->form()->labUpdate->text()));
    }

    // A whole apply: the new tree in place, the old one as the previous version,
    // and "updater --rollback" puts it back with a report.
    void switchKeepsThePreviousVersionForRollback()
    {
        Wizard z;
        z.ini();
        writeFile(z.install + "/keep.txt", "old");
        // A file the package does not mention, so the snapshots prove that the previous version is
        // kept whole, not just the files that were replaced.
        writeFile(z.install + "/gone/x.txt", "x");
        const auto before = snapshot(z.install);
        Window* w = z.start({"updater", "2.4.7", "2.4.8"});
        DownloadItem item;
        item.path = makePackage(z.dir.filePath("pk"), "a.7z", {{"keep.txt", "new"}, {"app/one.txt", "one"}});
        w->steps()->run().downloads << item;
        w->steps()->runStep(WizardSteps::ApplyStep);
        QVERIFY(w->steps()->run().allApplied);
        QCOMPARE(readFile(z.install + "/keep.txt"), QByteArray("new"));
        QCOMPARE(snapshot(z.dir.filePath(".suite.previous")), before);
        // Beside the program folder stand just the old tree and the record of the switch. The
        // folder in which the new tree was built has become the program folder itself.
        QCOMPARE(QDir(z.dir.path()).entryList({".suite.*"}, QDir::AllEntries | QDir::Hidden),
                 (QStringList{".suite.previous", ".suite.switch"}));
        const auto record = FolderSwitch::readRecord(z.dir.filePath(".suite.switch"));
        QCOMPARE(record.value("state"), QStringLiteral("switched"));
        QCOMPARE(record.value("to"), QStringLiteral("OZR 2.4.8"));

        QProcess rollback;
        rollback.setWorkingDirectory(z.dir.filePath("work"));
        // The real updater runs as a process of its own, with "work" as its folder, so its report
        // and its log are found there. It relies on nothing but what the apply left on disk.
        rollback.start(QStringLiteral(UPDATER_BINARY), {"--rollback", z.install});
        QVERIFY(rollback.waitForFinished(30000));
        QCOMPARE(rollback.exitCode(), 0);
        QCOMPARE(snapshot(z.install), before);
        // Going back uses the kept tree up. That is why the second call below ends with 3, reports
        // "no previous version" and changes nothing.
        QVERIFY(!QFileInfo::exists(z.dir.filePath(".suite.previous")));
        const QJsonObject report = QJsonDocument::fromJson(readFile(z.dir.filePath("work/update-report.json"))).object();
        QCOMPARE(report.value("result").toString(), QStringLiteral("rolled back"));
        QCOMPARE(report.value("from").toString(), QStringLiteral("OZR 2.4.8"));
        QCOMPARE(report.value("to").toString(), QStringLiteral("OZR 2.4.7"));
        QVERIFY(readFile(z.dir.filePath("work/updater.log")).contains("rolled back to its previous version: OZR 2.4.8 -> OZR 2.4.7"));
        // Only one step back.
        rollback.start(QStringLiteral(UPDATER_BINARY), {"--rollback", z.install});
        QVERIFY(rollback.waitForFinished(30000));
        QCOMPARE(rollback.exitCode(), 3);
        QCOMPARE(snapshot(z.install), before);
        QCOMPARE(QJsonDocument::fromJson(readFile(z.dir.filePath("work/update-report.json"))).object().value("result").toString(),
                 QStringLiteral("no previous version"));
    }

    void stagedSwitch_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("shown"); // on the page at the end
        QTest::newRow("switched by the system's step") << "switched" << QByteArray("SK") << "";
        QTest::newRow("the step refuses a downgrade")
                << "downgrade" << QByteArray("SK")
                << QStringLiteral("Aplikovanie aktualizácií zlyhalo!\n\nAktualizácia bola odmietnutá: návrat k staršej verzii nie je dovolený.");
        QTest::newRow("the step refuses a downgrade, in English")
                << "downgrade" << QByteArray("EN")
                << QStringLiteral("The updates could not be applied!\n\nThe update was refused: going back to an older version is not allowed.");
        QTest::newRow("the step refuses another module than the terminal's")
                << "module" << QByteArray("EN")
                << QStringLiteral("The updates could not be applied!\n\nThe update was refused: the program folder belongs to another module.");
        // The command "false" ends with code 1 and writes no result, so the code is all the page
        // can give as a reason.
        QTest::newRow("the switch command fails")
                << "fails" << QByteArray("SK")
                << QStringLiteral("Aplikovanie aktualizácií zlyhalo!\n\nVýmena priečinka programu skončila bez výsledku (kód 1).");
        QTest::newRow("settings writable by others")
                << "unsafe" << QByteArray("SK") << QStringLiteral("môže zapisovať aj niekto iný než správca systému");
    }

    // With update/switchCommand in the administrator's settings, the wizard
    // downloads into the staging folder and the system's step (here the
    // updater itself with --apply-staged) checks and switches; the page
    // tells its outcome, a failure with Try again, and the staging folder is
    // emptied either way.
    void stagedSwitch()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, language);
        QFETCH(QString, shown);
        Wizard z;
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        QVERIFY(server.listen());
        z.language = language;
        z.ini();  // its service addresses lead nowhere: the administrator's count
        writeFile(z.install + "/keep.txt", "old");
        writeFile(z.install + "/VERSION", "2.4.7\n");
        const auto before = snapshot(z.install);
        const QByteArray bytes = readFile(makePackage(z.dir.filePath("pk"), "a.7z", {{"keep.txt", "new"}, {"app/one.txt", "one"}}));
        // The terminal's module, which the system's step switches alone.
        const QByteArray sw = kind == "module" ? "ozr" : "tev";
        AttendanceServerDouble::Answer file;
        file.body = bytes;
        server.setFile("/pkg/a.7z", file);
        // The double answers per range, so the downgrade needs its list under the reversed range
        // that the wizard will ask for.
        const QString range = kind == "downgrade" ? "2.4.8:2.4.7" : "2.4.7:2.4.8";
        // For the downgrade a list the wizard takes (beyond the 2.4.8 it is
        // told is installed): the system's step refuses the request itself.
        server.setUpsAnswer(sw, range, AttendanceServerDouble::upsList({AttendanceServerDouble::upsEntry(
                                                  "a.7z", kind == "downgrade" ? "2.4.9" : "2.4.8", 9, bytes.size(),
                                                  QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())}));
        const QString settings = z.dir.filePath("etc/update.ini");
        const QString staging = z.dir.filePath("staging");
        // The system's step is the real updater with --apply-staged, pointed at the same settings
        // file. It reads the addresses and limits from there and not from the wizard.
        const QString command = kind == "fails" ? QStringLiteral("false")
                                                : QStringLiteral(UPDATER_BINARY) + " --apply-staged " + z.install + " --settings " + settings;
        writeFile(settings, "[update]\nuser=jana\ntoken=s3cr3t\nserviceUrl=" + server.baseUrl().toUtf8() + "/v1\ndownloadUrl="
                                    + server.baseUrl().toUtf8() + "/pkg\nswitchCommand=" + command.toUtf8()
                                    + "\nstagingDir=" + staging.toUtf8() + "\nresultFile=" + z.dir.filePath("work/result.json").toUtf8()
                                    + "\nunpackTimeout=60\n");
        // The rows differ here by a single permission: in the "unsafe" row others may write the
        // file, in the rest they may only read it. Modes are set outright, so the umask of the
        // machine has no say.
        QFile::setPermissions(settings, kind == "unsafe" ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther
                                                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QFile::setPermissions(z.dir.filePath("etc"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        UpdaterLogScope log;
        // Built by hand and not by z.start(), which would point rootSettingsPath at a file that
        // does not exist and then call init() straight away. Storing it in z.w still leaves its
        // deletion to the Wizard.
        Window* w = new Window;
        z.w = w;
        w->steps()->run().timing.setScale(0.01);
        w->steps()->run().quit = [&z](int code) { z.exitCode = code; };
        w->steps()->run().rootSettingsPath = settings;
        w->steps()->run().rootOwner = uint(::geteuid());
        writeFile(z.dir.filePath("work/desc.json"),
                  description("{\"check\":0,\"service\":0}", kind == "downgrade" ? "[{\"sw\":\"" + sw + "\",\"from\":\"2.4.8\",\"to\":\"2.4.7\"}]"
                                                                                : "[{\"sw\":\"" + sw + "\",\"from\":\"2.4.7\",\"to\":\"2.4.8\"}]"));
        w->init({"updater", z.dir.filePath("work/desc.json")}, z.install);
        w->show();
        if (kind == "unsafe") {
            // Refused on the first page: whoever may write that file chooses what gets installed.
            QVERIFY2(w->form()->labUpdate->text().contains(shown), qPrintable(w->form()->labUpdate->text()));
            QVERIFY(!w->form()->butUpdNext->isEnabled());
            QVERIFY(log.text().contains("Update refused: the update settings " + settings + " is writable by group or others"));
            // The refusal comes before the first request, so the double must not have been
            // contacted.
            QCOMPARE(server.requests().size(), 0);
            return;
        }
        QTest::mouseClick(w->form()->butUpdNext, Qt::LeftButton);
        if (kind == "switched") {
            QTRY_COMPARE_WITH_TIMEOUT(w->form()->stack->currentWidget(), w->form()->page_done, 60000);
            QCOMPARE(readFile(z.install + "/keep.txt"), QByteArray("new"));
            QCOMPARE(readFile(z.install + "/app/one.txt"), QByteArray("one"));
            QCOMPARE(snapshot(z.dir.filePath(".suite.previous")), before);
            QCOMPARE(QJsonDocument::fromJson(readFile(z.dir.filePath("work/result.json"))).object().value("result").toString(),
                     QStringLiteral("switched"));
            // The list was asked for by the wizard and again by the system's step.
            QCOMPARE(server.count("/v1/ups/tev/2.4.7:2.4.8"), 2);
            // VERSION is not in the package. The switch brings it up to the version reached.
            QCOMPARE(readFile(z.install + "/VERSION"), QByteArray("2.4.8\n"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(w->form()->butUpdNext->text(),
                                      language == "EN" ? QStringLiteral("Try again") : QStringLiteral("Skúsiť znova"), 60000);
            QVERIFY(w->form()->butUpdNext->isEnabled());
            // The whole text is compared, not a part, so nothing technical from the system's step
            // may slip onto the page; that goes to the log, as checked below.
            QCOMPARE(w->form()->labUpdate->text(), shown);
            QCOMPARE(snapshot(z.install), before);
            QVERIFY(log.text().contains(" W: Update not applied, the switch of " + z.install + " did not happen: "));
            grab(w, "staged-" + kind + "-" + language);
            QVERIFY2(clippedWidgets(w).isEmpty(), qPrintable(clippedWidgets(w).join('\n')));
        }
        QCOMPARE(QDir(staging).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Download folders of killed runs are removed by the next run; one that
    // a live run holds stays.
    void staleDownloadFoldersAreRemoved()
    {
        QTemporaryDir temp;
        const QByteArray saved = qgetenv("TMPDIR");
        // The wizard makes its download folder below the temporary folder that TMPDIR names, so
        // this gives the test a place of its own where other programs' folders do not disturb the
        // listing.
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        writeFile(temp.filePath("tev-updater-Abc123/1-a.7z"), "left by a killed run");
        writeFile(temp.filePath("tev-updater-Abc123/.lock"), "");
        writeFile(temp.filePath("tev-updater-Liv123/.lock"), "");
        writeFile(temp.filePath("other-Abc123/x"), "not ours");
        const int held = ::open(QFile::encodeName(temp.filePath("tev-updater-Liv123/.lock")).constData(), O_RDWR);
        // A live run is known by the lock it holds. flock() belongs to the opened file, not the
        // process, so this lock also blocks the wizard running in the same process when it opens
        // the file a second time.
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0);
        {
            // The inner block ends the Wizard before the final listing. Its own temporary folder
            // also lies below TMPDIR and has to be gone by then, along with its download folder.
            Wizard z;
            z.ini();
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Download folder of an interrupted run removed: .*tev-updater-Abc123"));
            Window* w = z.start({"updater", "2.4.7", "2.4.8"});
            QVERIFY(w->steps()->run().downloadFolder.startsWith(temp.path() + "/tev-updater-"));
            QVERIFY(!QFileInfo::exists(temp.filePath("tev-updater-Abc123")));
            QVERIFY(QFileInfo::exists(temp.filePath("tev-updater-Liv123")));
            QVERIFY(QFileInfo::exists(temp.filePath("other-Abc123/x")));
        }
        ::close(held);
        qputenv("TMPDIR", saved);
        QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // What is left is the folder with a foreign name and the one held by a lock; the stale
        // folder and the wizard's own are gone.
        QCOMPARE(left, (QStringList{"other-Abc123", "tev-updater-Liv123"}));
    }

    // An automatic run whose list reply is no list: exit 2, and the log says why.
    void automaticRunLogsAnUnreadableList()
    {
        Wizard z;
        AttendanceServerDouble server;
        server.setUpdateServiceBase("/v1");
        QVERIFY(server.listen());
        z.serviceUrl = server.baseUrl() + "/v1";
        z.downloadUrl = server.baseUrl() + "/pkg";
        z.ini();
        AttendanceServerDouble::Answer list;
        list.body = "garbage{";
        server.setUpsAnswer("ozr", "2.4.7:2.4.8", list);
        UpdaterLogScope log;
        Window* w = z.startDescription(description("{\"auto\":1,\"GUI\":0,\"check\":0,\"service\":0}"));
        QTRY_COMPARE_WITH_TIMEOUT(z.exitCode, int(Window::ExitIncomplete), 30000);
        // The log adds the parser's reason with its offset in brackets, for whoever looks into it
        // later. The page keeps to the plain sentence.
        QVERIFY2(log.text().contains(QRegularExpression(" W: Update list of ozr 2\\.4\\.7:2\\.4\\.8 failed: .*nedá prečítať.*\\(.*offset")),
                 qPrintable(log.text()));
        QVERIFY(w->form()->labUpdate->text().contains(QStringLiteral("nedá prečítať")));
        QVERIFY(!QFile::exists(z.dir.filePath("work/desc.json"))); // used once
    }

    // The steps' lines in updater.log by the verbosity of the settings: their
    // debug lines from level 1 on, named after the class that writes them;
    // warnings, and what is written before the level is read, at every level.
    void logFollowsTheVerbosity_data()
    {
        QTest::addColumn<QByteArray>("level");
        QTest::addColumn<bool>("steps");
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("1") << QByteArray("1") << true;
    }

    void logFollowsTheVerbosity()
    {
        QFETCH(QByteArray, level);
        QFETCH(bool, steps);
        Wizard z;
        z.debugLevel = level;
        z.ini();
        UpdaterLogScope log;
        // No double runs here, so the list request fails at once. The short run still gives both
        // debug lines and a warning to look for.
        z.startDescription(description("{\"auto\":1,\"GUI\":0,\"check\":0,\"service\":0}"));
        QTRY_COMPARE_WITH_TIMEOUT(z.exitCode, int(Window::ExitIncomplete), 30000);
        const QString text = log.text();
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        // Each line begins with a stamp of six digits, a dash and six digits. Anchoring the
        // pattern there makes sure that the letter after it is the line's kind and not part of
        // some message.
        const auto has = [&lines](const QString& pattern) {
            return !lines.filter(QRegularExpression(QStringLiteral("^\\d{6}-\\d{6} ") + pattern)).isEmpty();
        };
        QVERIFY2(has(QStringLiteral("D: Window::init\\(\\)$")), qPrintable(text));
        // Warnings carry their source file and line in braces at the end, after a tab, at every
        // level tested.
        QVERIFY2(has(QStringLiteral("W: Update list of ozr 2\\.4\\.7:2\\.4\\.8 failed: .*\\t\\{.*:\\d+\\}$")), qPrintable(text));
        QVERIFY2(has(QStringLiteral("D: WizardSteps::gotoNextStep\\(\\)  updateStep: 0$")) == steps, qPrintable(text));
        QVERIFY2(has(QStringLiteral("D: WizardSteps::doRuxApiGet\\(\\)$")) == steps, qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Window::gotoNextStep")) && !text.contains(QStringLiteral("Window::doRuxApiGet")),
                 qPrintable(text));
    }

    // ---- what the user asked for and did not happen ----------------------------------------

    void supportThatCannotOpenSaysSo()
    {
        Wizard z;
        z.ini("[support]\nchatHost=chat.example.org\ncompany=Firma\nmail=a@x.sk\n");
        Window* w = z.startDescription(description("{}"));
        // Replaces the function set in start(), which reports success, with one that reports that
        // nothing opened.
        w->steps()->run().openUrl = [](const QUrl&) { return false; };
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Support page not opened: https://chat.example.org/liveagent.php"));
        QTest::mouseClick(w->form()->butSupport, Qt::LeftButton);
        QVERIFY2(w->form()->labUpdate->text().contains(QStringLiteral("Stránku podpory sa nepodarilo otvoriť. Adresa: "
                                                                  "https://chat.example.org/liveagent.php")),
                 qPrintable(w->form()->labUpdate->text()));
        // The button stays live so the user can try once more. After a page that did open it turns
        // grey, as supportAddressIsCapturedNotContacted() checks.
        QVERIFY(w->form()->butSupport->isEnabled());
        // On the last page too.
        w->steps()->run().allApplied = true;
        // The shortest way to the last page: 6 is the last step, so next() has nothing more to run
        // and shows the result.
        w->steps()->run().updateStep = 6;
        w->steps()->next();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Support page not opened"));
        QTest::mouseClick(w->form()->butSupport, Qt::LeftButton);
        QVERIFY2(w->form()->labDone->text().contains(QStringLiteral("Stránku podpory sa nepodarilo otvoriť")),
                 qPrintable(w->form()->labDone->text()));
    }

    void versionLineIsAtLeast14Pixels_data()
    {
        QTest::addColumn<QString>("last"); // the last version the list offers
        QTest::newRow("as asked") << "2.4.8";
        // A list that ends short of the version asked for makes the line longer: the wanted
        // version is crossed out and the reached one stands beside it. Those extra parts are the
        // ones at risk of being drawn smaller.
        QTest::newRow("short of the asked one") << "2.4.7.5";
    }

    // Every part of the version line is drawn at 14 px or more.
    void versionLineIsAtLeast14Pixels()
    {
        QFETCH(QString, last);
        Wizard z;
        z.ini();
        Window* w = z.startDescription(description("{}"));
        w->steps()->run().updateStep = 1;
        QVariantMap entry{{"url", "a.7z"}, {"ver", last}, {"vid", 3}};
        answerList(w, {{"status", 200}}, {{"data", QVariantList{entry}}});
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The label's HTML is laid out again in a document with the label's own font as the
        // default, so the size of each piece of text can be read, which the label itself does not
        // offer.
        QTextDocument document;
        document.setDefaultFont(w->form()->labVersion->font());
        document.setHtml(w->form()->labVersion->text());
        int smallest = 1000;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                // Raised or lowered text is drawn smaller than its font says, so the pixel size
                // below would be wrong for it.
                QVERIFY(format.verticalAlignment() == QTextCharFormat::AlignNormal);
                QFont font = format.font();
                // QFontInfo gives the size really used. QFont::pixelSize() is -1 for a font whose
                // size was set in points.
                const int px = QFontInfo(font).pixelSize();
                smallest = qMin(smallest, px);
            }
        }
        qInfo("version line \"%s\": smallest text %d px", qPrintable(document.toPlainText()), smallest);
        QVERIFY2(smallest >= 14, qPrintable(QString::number(smallest)));
    }

    // ---- pages in both languages -------------------------------------------------------

    void pagesFitInBothLanguages_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QByteArray>("run"); // the run options
        QTest::addColumn<QString>("checkBox"); // how the check box text begins
        QTest::newRow("SK") << QByteArray("SK") << QByteArray("{\"title\":\"TEV-F10\",\"path\":\"TEV\"}")
                            << QStringLiteral("Spustiť program TEV-F10 po ukončení sprievodcu");
        QTest::newRow("EN") << QByteArray("EN") << QByteArray("{\"title\":\"TEV-F10\",\"path\":\"TEV\"}")
                            << QStringLiteral("Start TEV-F10 when the wizard ends");
        // Without a title the check box falls back on the run path's name, TEV, and keeps the
        // sentence whole.
        QTest::newRow("EN, empty model") << QByteArray("EN") << QByteArray("{\"title\":\"\",\"path\":\"TEV\"}")
                                         << QStringLiteral("Start TEV when the wizard ends");
        QTest::newRow("SK, empty model") << QByteArray("SK") << QByteArray("{\"title\":\"\",\"path\":\"TEV\"}")
                                         << QStringLiteral("Spustiť program TEV po ukončení sprievodcu");
    }

    // Every page at the window's own size, in both languages, with the longest
    // texts it shows: no label or button is cut off, and each text follows the language.
    void pagesFitInBothLanguages()
    {
        QFETCH(QByteArray, language);
        QFETCH(QByteArray, run);
        QFETCH(QString, checkBox);
        Wizard z;
        z.language = language;
        z.ini();
        z.zhl(true);
        Window* w = z.startDescription(description("{\"run\":" + run + "}",
                                                   "[{\"sw\":\"ozr\",\"from\":\"2.4.7\",\"to\":\"2.4.8\"},"
                                                   "{\"sw\":\"ozr.at\",\"from\":\"3.1.0\",\"to\":\"3.2.14\"}]"));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->size(), QSize(600, 507));
        const QString tag = QString::fromLatin1(language) + (run.contains("\"\"") ? "-nomodel" : "");
        // A failed check leaves just this lambda, so the remaining states are still pictured and
        // the failure is recorded for the test all the same.
        const auto check = [&](const QString& state) {
            QCoreApplication::processEvents();
            grab(w, "fit-" + state + "-" + tag);
            const QStringList clipped = clippedWidgets(w);
            QVERIFY2(clipped.isEmpty(), qPrintable(state + ":\n" + clipped.join('\n')));
        };
        check("ready");
        // The tests set captions, icons and texts directly, since reaching each state by a real
        // run would need a failure of its own for each. The three states after "ready" are chosen
        // for their long texts and many lines.
        w->steps()->page()->enableStepCaptions(w->steps()->run().options.check, w->steps()->run().options.service);
        for (int row = 1; row <= 5; ++row)
            w->steps()->page()->setStepIcon(row, 3);
        w->steps()->page()->setStepIcon(6, 1);
        w->steps()->page()->setStatus(w->tr("ZHL službu sa nepodarilo spustiť, spustite ju manuálne a potom kliknite na tlačidlo ")
                     + "\"" + w->tr("Pokračovať") + "\".\n\n" + w->tr("Názov ZHL služby: %1").arg("ZHL"));
        check("service");
        w->steps()->page()->setStatus(w->tr("Pred pokračovaním je potrebné ukončiť aplikácie:\n%1")
                             .arg(" - " + w->steps()->run().options.runTitle + "\n - ZORVANDEK Launcher\n"));
        check("blocked");
        // Two finished updates in the rich-text form the wizard itself builds, so the last page
        // has to hold more than one line.
        w->steps()->run().doneLines = QStringList{"OZR 2.4.7 <strong><big>&rarr;</big></strong> 2.4.8",
                                   "Attendance 3.1.0 <strong><big>&rarr;</big></strong> 3.2.14"};
        w->steps()->run().allApplied = true;
        w->steps()->run().updateStep = 6;
        w->steps()->next();
        QCOMPARE(w->form()->stack->currentWidget(), w->form()->page_done);
        QVERIFY2(w->form()->cbRunOZR->text().startsWith(checkBox), qPrintable(w->form()->cbRunOZR->text()));
        check("done");
    }

    // The texts a Slovak user sees are spelt right through the Slovak
    // translation, and the English ones read naturally.
    void textsInBothLanguages_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("shown");
        const struct {
            const char* state;
            const char* sk;
            const char* en;
        } rows[] = {
            {"ready", "Sprievodca je pripravený na aktualizáciu OZR.\nPre úspešnú aktualizáciu je potrebné pripojenie k "
                      "internetu.\nPred aktualizáciou je potrebné ukončiť OZR.\nAktualizáciu zahájite kliknutím na tlačidlo "
                      "\"Pokračovať\".",
             "The wizard is ready to update OZR.\nThe update needs an Internet connection.\nClose OZR before updating.\n"
             "Press \"Continue\" to start the update."},
            {"preparing the download", "Pripravujem sťahovanie...", "Preparing the download..."},
            {"checking processes", "Kontrolujem bežiace procesy...", "Checking running processes..."},
            {"service not installed", "ZHL služba nie je nainštalovaná", "The ZHL service is not installed"},
            {"service not running", "ZHL služba nie je spustená", "The ZHL service is not running"},
            {"done", "Sprievodca dokončil aktualizáciu OZR.\nPokračujte stlačením tlačidla \"Hotovo\".\n"
                     "Spustiť program OZR po ukončení sprievodcu",
             "The wizard has finished updating OZR.\nPress \"Done\" to continue.\nStart OZR when the wizard ends"},
        };
        // One entry gives two rows, Slovak and English, so a text cannot be added in one language
        // and forgotten in the other.
        for (const auto& r : rows) {
            QTest::newRow(qPrintable(QStringLiteral("SK, %1").arg(r.state))) << QByteArray("SK") << r.state << QString::fromUtf8(r.sk);
            QTest::newRow(qPrintable(QStringLiteral("EN, %1").arg(r.state))) << QByteArray("EN") << r.state << QString::fromUtf8(r.en);
        }
    }

    void textsInBothLanguages()
    {
        QFETCH(QByteArray, language);
        QFETCH(QString, state);
        QFETCH(QString, shown);
        Wizard z;
        z.language = language;
        z.ini();
        // For "service not installed" the scripted backend stays without ZHL; the other states
        // register it, stopped only where the text is about a stopped service.
        if (state != "service not installed")
            z.zhl(state != "service not running");
        Window* w = z.startDescription(description("{\"run\":{\"title\":\"OZR\"}}"));
        // The labels hold HTML. Turned into plain text, line breaks become newlines and marks
        // disappear, so the expected texts can be written as a user reads them.
        const auto plain = [](const QString& html) { return QTextDocumentFragment::fromHtml(html).toPlainText(); };
        QString text;
        if (state == "ready") {
            text = plain(w->form()->labUpdate->text());
        } else if (state == "preparing the download" || state == "checking processes") {
            w->steps()->run().updateStep = state == "checking processes" ? 2 : 1;
            // The text is read right after the step has begun, before the event loop runs and the
            // step's result replaces it.
            w->steps()->next();
            text = w->form()->labUpdate->text();
        } else if (state.startsWith("service")) {
            w->steps()->run().updateStep = 4;
            w->steps()->runStep(WizardSteps::StopStep);
            text = w->form()->labUpdate->text();
        } else {
            w->steps()->run().allApplied = true;
            w->steps()->run().updateStep = 6;
            w->steps()->next();
            QCOMPARE(w->form()->stack->currentWidget(), w->form()->page_done);
            text = plain(w->form()->labDone->text()) + "\n" + w->form()->cbRunOZR->text();
        }
        QCOMPARE(text, shown);
    }

    // ---- the window -------------------------------------------------------------------

    void modes_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("supportEnabled");
        QTest::addColumn<QList<bool>>("captions"); // labUpd3, labUpd4, labUpd6 after step 0
        QTest::newRow("interactive") << QByteArray("{}") << true << true << QList<bool>{true, true, true};
        QTest::newRow("automatic, window") << QByteArray("{\"auto\":1}") << true << false << QList<bool>{true, true, true};
        QTest::newRow("automatic, no window") << QByteArray("{\"auto\":1,\"GUI\":0}") << false << false
                                              << QList<bool>{true, true, true};
        QTest::newRow("check and service off") << QByteArray("{\"check\":0,\"service\":0}") << true << true
                                               << QList<bool>{false, false, false};
    }

    void modes()
    {
        QFETCH(QByteArray, options);
        QFETCH(bool, shown);
        QFETCH(bool, supportEnabled);
        QFETCH(QList<bool>, captions);
        Wizard z;
        z.ini();
        z.zhl(true);
        Window* w = z.startDescription(description(options));
        QCOMPARE(w->showsWindow(), shown);
        QCOMPARE(w->form()->butSupport->isEnabled(), supportEnabled);
        QVERIFY(!w->form()->butDone->isEnabled());
        QVERIFY(w->form()->butUpdNext->isEnabled() || options.contains("auto"));
        // Switched off after the window has taken up its mode, so that an automatic row stops
        // after the one step begun below and the captions can be checked at rest.
        w->steps()->run().options.autoRun = false; // no further steps of their own
        w->steps()->run().updateStep = 0;
        w->steps()->next();
        QCOMPARE(w->form()->labUpd3->isEnabled(), captions.at(0));
        QCOMPARE(w->form()->labUpd4->isEnabled(), captions.at(1));
        QCOMPARE(w->form()->labUpd6->isEnabled(), captions.at(2));
        // Continue is grey while a step is under way, in the interactive rows too, so it cannot be
        // pressed twice.
        QVERIFY(!w->form()->butUpdNext->isEnabled());
    }

    void closeButtonDeletesAndStartsNothing()
    {
        Wizard z;
        z.ini();
        writeFile(z.install + "/OZR", "#!/bin/sh\necho started >> started.txt\n", EXECUTABLE);
        Window* w = z.startDescription(description("{\"run\":{\"path\":\"OZR\"}}"));
        w->show();
        QTest::mouseClick(w->form()->toolButton, Qt::LeftButton);
        // Closing counts as giving up: exit code 0, a rejected dialog, the description kept for
        // another try, and the program that Done would start left alone.
        QCOMPARE(z.exitCode, 0);
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QVERIFY(QFile::exists(z.dir.filePath("work/desc.json")));
        QVERIFY(!QFile::exists(z.dir.filePath("work/started.txt")));
    }

    void doneRefusesARunPathOutsideTheInstallation_data()
    {
        QTest::addColumn<QString>("runPath");
        QTest::newRow("dot-dot") << "../outside";
        QTest::newRow("absolute") << "/bin/true";
        // The link lies inside the install folder but its target does not, so the path has to be
        // resolved before it is judged.
        QTest::newRow("link leaving the folder") << "link";
        QTest::newRow("not executable") << "plain";
    }

    void doneRefusesARunPathOutsideTheInstallation()
    {
        QFETCH(QString, runPath);
        Wizard z;
        z.ini();
        // This file is executable and would leave started.txt behind. If the dot-dot path or the
        // link were followed, the check below would notice.
        writeFile(z.dir.filePath("outside"), "#!/bin/sh\ntouch started.txt\n", EXECUTABLE);
        QFile::link(z.dir.filePath("outside"), z.install + "/link");
        writeFile(z.install + "/plain", "data");
        Window* w = z.startDescription(description("{\"run\":{\"path\":\"" + runPath.toUtf8() + "\"}}"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("NOT STARTED on path: .*/" + QRegularExpression::escape(runPath)));
        const QString before = w->form()->labUpdate->text();
        w->steps()->done();
        QVERIFY(!QFile::exists(z.dir.filePath("work/started.txt")));
        QVERIFY(!QFile::exists(z.dir.filePath("work/desc.json"))); // delete is on with a description
        // The log names the path; the window ends on the one tap and shows none.
        QCOMPARE(z.exitCode, int(Window::ExitIncomplete));
        QCOMPARE(w->form()->labUpdate->text(), before);
    }

    void supportAddressIsCapturedNotContacted()
    {
        Wizard z;
        z.ini("[support]\nchatHost=chat.example.org\ncompany=Firma\nmail=a+b@x.sk\n");
        Window* w = z.startDescription(description("{}"));
        QTest::mouseClick(w->form()->butSupport, Qt::LeftButton);
        QCOMPARE(z.opened.size(), 1);
        // The values are escaped in full: "+" becomes %2B, since a bare plus in a query is
        // commonly read as a space, and "@" becomes %40. The name is empty but its key is still
        // sent.
        QCOMPARE(z.opened.first().toString(QUrl::FullyEncoded),
                 QStringLiteral("https://chat.example.org/liveagent.php?company=Firma&mail=a%2Bb%40x.sk&name="));
        QVERIFY(!w->form()->butSupport->isEnabled());
    }

    void pictures_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::newRow("SK") << QByteArray("SK");
        QTest::newRow("EN") << QByteArray("EN");
    }

    // Pictures of the window for a person to look at, in the build folder.
    void pictures()
    {
        QFETCH(QByteArray, language);
        Wizard z;
        z.language = language;
        z.ini();
        z.zhl(true);
        Window* w = z.startDescription(description("{\"run\":{\"title\":\"OZR\"}}",
                                                   "[{\"sw\":\"ozr\",\"from\":\"2.4.7\",\"to\":\"2.4.8\"},"
                                                   "{\"sw\":\"ozr.at\",\"from\":\"3.1.0\",\"to\":\"3.2.14\"}]"));
        QTRY_VERIFY(!w->form()->labUpd1->text().isEmpty());
        QCoreApplication::processEvents();
        const QString tag = QString::fromLatin1(language);
        grab(w, "ready-" + tag);
        w->steps()->page()->enableStepCaptions(w->steps()->run().options.check, w->steps()->run().options.service);
        // The icons by number: 1 for a step under way, 2 for one that succeeded, 3 for one that
        // failed. The states are set by hand, so each picture shows the same thing on every run.
        w->steps()->page()->setStepIcon(1, 2);
        w->steps()->page()->setStepIcon(2, 1);
        w->steps()->page()->setStatus(w->tr("Sťahujem súbory zo servera..\n\nDokončené: %1/%2").arg(1).arg(3));
        grab(w, "running-" + tag);
        w->steps()->page()->setStepIcon(2, 3);
        w->steps()->page()->setStatus(w->tr("Sťahovanie zlyhalo, aktualizácia nemôže pokračovať!\n\nPočet nestiahnutých súborov: %1").arg(1));
        grab(w, "failure-" + tag);
        w->steps()->page()->setStepIcon(2, 2);
        w->steps()->page()->setStepIcon(3, 2);
        w->steps()->page()->setStepIcon(4, 3);
        w->steps()->page()->setStatus(w->tr("ZHL službu sa nepodarilo zastaviť, zastavte ju manuálne a potom kliknite na tlačidlo ")
                     + "\"" + w->tr("Pokračovať") + "\".\n\n" + w->tr("Názov ZHL služby: %1").arg("ZHL"));
        grab(w, "service-" + tag);
        w->steps()->run().doneLines = QStringList{"OZR 2.4.7 <strong><big>&rarr;</big></strong> 2.4.8",
                                   "Attendance 3.1.0 <strong><big>&rarr;</big></strong> 3.2.14"};
        w->steps()->run().allApplied = true;
        w->steps()->run().updateStep = 6;
        w->steps()->next();
        QCOMPARE(w->form()->stack->currentWidget(), w->form()->page_done);
        // Two updates were finished, so the label must hold a line break between them.
        QVERIFY(w->form()->labUpdates->text().contains("<br />"));
        QVERIFY(w->form()->butDone->isEnabled());
        grab(w, "done-" + tag);
        const QString dir = QStringLiteral(QT_TESTCASE_BUILDDIR) + "/updater-screens";
        // grab() does not report whether it saved anything. Loading one picture again and asking
        // for its width proves that the folder can be written and the file read.
        QVERIFY(QImage(dir + "/done-" + tag + ".png").width() >= 400);
        if (language == "EN")
            QCOMPARE(w->form()->butDone->text(), QStringLiteral("Done"));
    }
};

// The same program run again as a child on a virtual X display of a
// terminal panel's size.
class TestUpdaterWizardOnDisplay : public QObject
{
    Q_OBJECT

private slots:
    // The wizard that the terminal's hand-over starts: the whole screen, the
    // terminal's type and touch targets, a failure's page that fits, and a
    // grey Done whose text reads.
    void terminalPanel()
    {
        // This class is of use only in the child process that terminalUpdateFillsThePanel() starts
        // with the variable set.
        QVERIFY(qEnvironmentVariableIsSet(ON_DISPLAY));
        QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        Wizard z;
        z.ini();
        Window* w = z.startDescription(description("{\"check\":0,\"service\":0,\"run\":{\"title\":\"TEV-7\",\"path\":\"TEV\"}}",
                                                   "[{\"sw\":\"TEV\",\"from\":\"1.9.0\",\"to\":\"1.9.1\"}]"));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // A window on an X display takes its final place some time after it is shown, so the frame
        // is waited for. The second comparison, without the frame, proves that no title bar or
        // border takes part of the screen.
        QTRY_COMPARE(w->frameGeometry(), screen);
        QCOMPARE(w->geometry(), screen);

        WindowForm* f = w->form();
        const QSize size = screen.size();
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // Lists the visible buttons that are too small for a finger in either direction. It is
        // called again after the page changes, because longer captions can move or squeeze the
        // buttons.
        const auto targets = [f]() {
            QStringList small;
            for (QWidget* b : QList<QWidget*>{f->butUpdNext, f->butSupport, f->butDone, f->toolButton})
                if (b->isVisible() && (b->width() < TerminalPanel::touchMinimum || b->height() < TerminalPanel::touchMinimum))
                    small << QStringLiteral("%1 %2x%3").arg(b->objectName()).arg(b->width()).arg(b->height());
            return small;
        };
        QVERIFY2(targets().isEmpty(), qPrintable(targets().join(", ")));
        for (QLabel* l : {f->labUpdate, f->labUpd1, f->labUpd6, f->labListTitle, f->labTitle})
            QVERIFY2(QFontInfo(l->font()).pixelSize() >= 22, qPrintable(l->objectName()));
        QVERIFY2(clippedWidgets(w).isEmpty(), qPrintable(clippedWidgets(w).join('\n')));
        grab(w, "terminal-ready-" + tag);

        // A failed apply's page, Try again and Done live.
        w->steps()->page()->enableStepCaptions(w->steps()->run().options.check, w->steps()->run().options.service);
        for (int row = 1; row <= 4; ++row)
            w->steps()->page()->setStepIcon(row, 2);
        w->steps()->page()->setStepIcon(5, 3);
        w->steps()->page()->setStatus(w->tr("Aplikovanie aktualizácií zlyhalo!") + "\n\n"
                              + w->tr("Balík %1 sa nezhoduje s priečinkom programu: %2").arg("tev-1.9.1.7z", "v ceste je app"));
        // No run fails here: the buttons are put by hand into the state a failed apply leaves,
        // with the longer caption of Try again.
        f->butDone->setEnabled(true);
        f->butUpdNext->setText(w->tr("Skúsiť znova"));
        QCoreApplication::processEvents();
        QVERIFY2(clippedWidgets(w).isEmpty(), qPrintable(clippedWidgets(w).join('\n')));
        QVERIFY2(targets().isEmpty(), qPrintable(targets().join(", ")));
        grab(w, "terminal-failure-" + tag);

        // A grey button is an outline on the page's ground, and its text
        // stands out from that ground at least 4.5:1.
        f->butDone->setEnabled(false);
        QCoreApplication::processEvents();
        grab(w, "terminal-disabled-" + tag);
        const QImage done = w->grab(QRect(f->butDone->mapTo(w, QPoint(0, 0)), f->butDone->size())).toImage();
        // Counts the pixels of the button by colour. The most frequent one is taken for the
        // ground, since the outline and the letters cover far less.
        QHash<QRgb, int> counts;
        for (int y = 0; y < done.height(); ++y)
            for (int x = 0; x < done.width(); ++x)
                ++counts[done.pixel(x, y)];
        // A colour that does not occur counts as 0, so the first colour met replaces this start
        // value, and after that the larger count wins.
        QRgb ground = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(ground))
                ground = it.key();
        // The relative luminance of WCAG: each channel is made linear, then weighted by how bright
        // the eye sees it. White gives 1 and black 0.
        const auto luminance = [](QRgb c) {
            const auto channel = [](int v) {
                const double s = v / 255.0;
                return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
        };
        // Letter edges are blended with the ground, so the darkest pixel comes closest to the
        // text's own colour. This takes dark text on a lighter ground for granted.
        double darkest = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            darkest = qMin(darkest, luminance(it.key()));
        // The contrast ratio of WCAG. Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and two
        // equal colours give 1.
        const double contrast = (luminance(ground) + 0.05) / (darkest + 0.05);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1:1 on %2").arg(contrast, 0, 'f', 1).arg(QColor(ground).name())));
        // No face of its own: the ground is the dialog's, not a filled grey.
        QVERIFY2(QColor(ground) != QColor("lightgray"), qPrintable(QColor(ground).name()));
    }
};

// The wizard's tests, or in the child on a virtual display the tests there.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Text is laid out at 96 dpi whatever the screen reports, so the checks of window size,
    // clipped widgets and pixel heights do not hang on the machine's display.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(ON_DISPLAY)) {
        // The child gets the same arguments handling through qExec but a different test class, so
        // the ordinary tests are not run a second time on the virtual display.
        TestUpdaterWizardOnDisplay onDisplay;
        return QTest::qExec(&onDisplay, argc, argv);
    }
    TestUpdaterWizard tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_updaterwizard.moc"
