// An update package of about 200 MB unpacked the way the updater applies it,
// against a bare "7za x" of the same package into a folder of its own, each
// timed alternately in one loop, in rounds whose ratios give the median and
// its spread. The package is big enough that the fixed costs of a run (the
// processes started, the folders made) do not decide the ratio; one smaller
// than MIN_PACKAGE_MB is refused as too small to measure, and the summary
// says its size.
//
// The updater's side: the listing ("7za l -slt") checked for absolute paths,
// ".." and links; the package unpacked once into a staging folder inside the
// install folder, 7-Zip checking every entry's CRC; the unpacked files checked
// against the listing (plain files of the listed sizes, nothing else); the
// files moved into place by renaming. The package's SHA-256, which the
// updater checks when the download ends (before any of this), is timed in the
// same loop and printed beside the ratio. Both sides start with the files of
// the previous round in place, as an update finds the installed ones, and
// with the page cache's dirty data written out beforehand.
#include "ProcessRunner.h"
#include "Unpacker.h"

#include "AlternatingPair.h"
#include "RunLength.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {
const int LIMIT_MS = 600000;
const int FILES = 160;
const int FILE_BYTES = 1536 * 1024;
const double MIN_PACKAGE_MB = 150;

QString gSevenZip;
QString gPackage;
QString gInstall;   // the updater's side
QString gBare;      // the bare 7za's side

// Every file under a folder by its relative path, with the MD5 of its bytes.
using Tree = QMap<QString, QByteArray>;
Tree gPacked;       // the files that went into the package

Tree treeOf(const QString& root)
{
    Tree tree;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QCryptographicHash md5(QCryptographicHash::Md5);
        if (!f.open(QIODevice::ReadOnly) || !md5.addData(&f))
            return Tree{{QStringLiteral("unreadable"), path.toUtf8()}};
        tree.insert(QDir(root).relativeFilePath(path), md5.result());
    }
    return tree;
}

// Checked after each side (untimed): the unpacked files are exactly the packed ones.
bool sameAsPacked(const QString& root)
{
    const Tree tree = treeOf(root);
    if (tree == gPacked)
        return true;
    std::fprintf(stderr, "bench_unpack: %s holds %d files, not the %d packed ones\n", qPrintable(root),
                 tree.size(), gPacked.size());
    return false;
}

double packageMB()
{
    return QFileInfo(gPackage).size() / 1e6;
}

// About 250 MB in 160 files and a few folders: most of it random (stored as
// it is), a quarter text-like (compressed about 3:1); about 200 MB packed.
bool makePackage(const QString& dir)
{
    const QString content = dir + QStringLiteral("/content");
    QRandomGenerator random(21);
    for (int i = 0; i < FILES; ++i) {
        const QString path = content + QStringLiteral("/lib%1/part%2.bin").arg(i % 6).arg(i);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray data(FILE_BYTES, Qt::Uninitialized);
        if (i % 4 == 0) {
            static const char words[] = "attendance terminal event person kind entry leave badge ";
            for (int k = 0; k < data.size(); ++k)
                data[k] = words[(k * 7 + random.bounded(9)) % (sizeof words - 1)];
        } else {
            random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        }
        f.write(data);
    }
    gPacked = treeOf(content);
    gPackage = dir + QStringLiteral("/update.7z");
    const ProcessRunner::Result r = ProcessRunner::run(
            gSevenZip, {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx=1"), gPackage, QStringLiteral(".")},
            30000, LIMIT_MS, content, ProcessRunner::BlockEvents);
    QDir(content).removeRecursively();
    return r.ok();
}

// ---- the updater's way ---------------------------------------------------------------

bool checkAndUnpack()
{
    const Unpacker unpacker(gSevenZip, gInstall, LIMIT_MS);
    QList<Unpacker::Entry> entries;
    if (!unpacker.check(gPackage, &entries).isEmpty())
        return false;
    QTemporaryDir staging(gInstall + QStringLiteral("/.unpack-XXXXXX"));
    const QString folder = staging.filePath(QStringLiteral("0"));
    const ProcessRunner::Result r = unpacker.extract(gPackage, folder);
    if (!r.ok() || !r.err.trimmed().isEmpty())
        return false;
    return Unpacker::checkUnpacked(folder, entries).isEmpty() && unpacker.moveIntoPlace(folder).isEmpty();
}

// ---- baseline -------------------------------------------------------------------------

bool bareExtract()
{
    const ProcessRunner::Result r = ProcessRunner::run(
            gSevenZip,
            {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-y"), QStringLiteral("-o") + gBare,
             QStringLiteral("--"), gPackage},
            30000, LIMIT_MS);
    return r.ok();
}

bool packageSha256()
{
    QFile file(gPackage);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    benchmark::DoNotOptimize(hash.result());
    return true;
}

void writeOut()
{
    ::sync();
}

void BM_Unpack(benchmark::State& state)
{
    const std::string label = QStringLiteral("check + unpack a %1 MB package / bare 7za x")
                                      .arg(packageMB(), 0, 'f', 0).toStdString();
    if (packageMB() < MIN_PACKAGE_MB) {
        AlternatingPair::fail(state, label,
                              QStringLiteral("the package is too small to measure (at least %1 MB)")
                                      .arg(MIN_PACKAGE_MB).toStdString());
        return;
    }
    AlternatingPair(label, AlternatingPair::atMost(1.2))
            .rounds(4)
            .a(checkAndUnpack, 1, writeOut)
            .aCheck([] { return sameAsPacked(gInstall); })
            .b(bareExtract, 1, writeOut)
            .bCheck([] { return sameAsPacked(gBare); })
            .reference("package SHA-256", packageSha256)
            .run(state);
}
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(RunLength::iterations<12>);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    gSevenZip = QStandardPaths::findExecutable(QStringLiteral("7za"));
    if (gSevenZip.isEmpty()) {
        std::fprintf(stderr, "bench_unpack: 7za (p7zip-full) is needed\n");
        return 1;
    }
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench_unpack-XXXXXX"));
    gInstall = dir.filePath(QStringLiteral("install"));
    gBare = dir.filePath(QStringLiteral("bare"));
    QDir().mkpath(gInstall);
    QDir().mkpath(gBare);
    if (!makePackage(dir.path())) {
        std::fprintf(stderr, "bench_unpack: could not make the package\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\npackage %.1f MB in %d files", packageMB(), FILES);
    const bool allDone = AlternatingPair::printSummary();
    benchmark::Shutdown();
    return allDone ? 0 : 1;
}
