// Face identification on photos the engines were not tuned on: three people
// from Debian packages' photos (each shown several times) are enrolled from a
// few frames the way the terminal enrols, then recognised on their other
// frames; strangers' portraits, and each person while left out of the image
// base, must be refused. Prints one table for LBPH and the embedding engine at
// their defaults; the embedding engine must accept no stranger, misidentify
// nobody and recognise at least 90% of the enrolled people's other frames.
#include "FaceFrames.h"
#include "TestWorkDir.h"
#include "Vultara.h"

#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace FaceFrames;

namespace {
// The frames each person is enrolled from (tile numbers); the rest are probes.
const QList<QList<int>> ENROLLED{{19, 12, 7}, {13, 7, 2}, {1, 2}};
// The terminal's default "face/treshold" for LBPH.
const double LBPH_THRESHOLD = 25;

struct Result
{
    int probes = 0;
    int accepted = 0;
    int misidentified = 0;
    int strangerFrames = 0;
    int strangersAccepted = 0;
    int leftOutFrames = 0;
    int leftOutAccepted = 0;
    int enrolFailures = 0;
    std::vector<double> genuine;   // distance to the right person (probes recognised as nearest)
    std::vector<double> impostor;  // distance of strangers and left-out people to the nearest person
};

// An image base of the people (all but leaveOut), trained; the enrolment failures.
int enrolAll(Vultara& api, const QList<PhotoPerson>& people, int leaveOut)
{
    int failures = 0;
    for (int p = 0; p < people.size(); ++p) {
        if (p == leaveOut)
            continue;
        for (int tile : ENROLLED[p]) {
            if (api.enrollFace(people[p].frames[tile], p + 1) <= 0) {
                qInfo("%s: frame %d not enrolled", qPrintable(people[p].name), tile);
                ++failures;
            }
        }
    }
    api.createCsv();
    api.trainRecognizer();
    return failures;
}

Vultara* library(const QString& engine)
{
    auto* api = new Vultara(QStringLiteral("haar.xml"), true, QStringLiteral("pic"));
    api->setEngine(engine);
    api->setMinFaceSize(100);
    api->setThreshold(LBPH_THRESHOLD);
    return api;
}

Result evaluate(const QString& engine, const QList<PhotoPerson>& people, const QList<PhotoPerson>& strangers)
{
    Result r;
    {
        TestWorkDir dir;
        QScopedPointer<Vultara> api(library(engine));
        r.enrolFailures = enrolAll(*api, people, -1);
        for (int p = 0; p < people.size(); ++p) {
            for (int i = 0; i < people[p].frames.size(); ++i) {
                if (ENROLLED[p].contains(i))
                    continue;
                ++r.probes;
                if (api->detectFace(people[p].frames[i], 0, 100) != 1)
                    qInfo("%s: frame %d shows %d faces", qPrintable(people[p].name), i,
                          api->detectFace(people[p].frames[i], 0, 100));
                const int id = api->recognizeFace(people[p].frames[i]);
                if (id == p + 1)
                    ++r.accepted;
                else if (id != 0)
                    ++r.misidentified;
                if (id != p + 1)
                    qInfo("%s %s: frame %d taken for %d (nearest %d at %.3f)", qPrintable(engine),
                          qPrintable(people[p].name), i, id, api->getMeantLabel(), api->getConfidence());
                if (api->getMeantLabel() == p + 1)
                    r.genuine.push_back(api->getConfidence());
            }
        }
        for (const PhotoPerson& s : strangers) {
            for (const QImage& frame : s.frames) {
                ++r.strangerFrames;
                r.strangersAccepted += api->recognizeFace(frame) != 0 ? 1 : 0;
                if (api->getMeantLabel() > 0)
                    r.impostor.push_back(api->getConfidence());
            }
        }
    }
    // Each person in turn as a stranger to an image base of the others.
    for (int out = 0; out < people.size(); ++out) {
        TestWorkDir dir;
        QScopedPointer<Vultara> api(library(engine));
        enrolAll(*api, people, out);
        for (const QImage& frame : people[out].frames) {
            ++r.leftOutFrames;
            r.leftOutAccepted += api->recognizeFace(frame) != 0 ? 1 : 0;
            if (api->getMeantLabel() > 0)
                r.impostor.push_back(api->getConfidence());
        }
    }
    return r;
}

QString spread(std::vector<double> v)
{
    if (v.empty())
        return QStringLiteral("-");
    std::sort(v.begin(), v.end());
    return QStringLiteral("%1 / %2 / %3").arg(v.front(), 0, 'f', 3).arg(v[v.size() / 2], 0, 'f', 3).arg(v.back(), 0, 'f', 3);
}
} // namespace

class TestFaceAccuracy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }
    void bothEnginesOnPackagePhotos();
};

void TestFaceAccuracy::bothEnginesOnPackagePhotos()
{
    const QList<PhotoPerson> people = packagePeople();
    const QList<PhotoPerson> strangers = packageStrangers();
    if (people.isEmpty() || strangers.isEmpty())
        QFAIL("the photos come from opencv-doc, python3-skimage and python-matplotlib-data (scripts/packages.txt)");

    const Result lbph = evaluate(QStringLiteral("lbph"), people, strangers);
    const Result embedding = evaluate(QStringLiteral("embedding"), people, strangers);

    std::printf("\nFace identification on Debian packages' photos (%d people enrolled from %d frames, 320 x 240):\n",
                int(people.size()), int(ENROLLED[0].size() + ENROLLED[1].size() + ENROLLED[2].size()));
    std::printf("  %-26s %-14s %-14s %-18s %-18s\n", "engine (defaults)", "true accepts", "misidentified",
                "strangers accepted", "left-out accepted");
    const auto row = [](const char* name, const Result& r) {
        std::printf("  %-26s %2d/%-2d (%3.0f%%)  %2d/%-11d %2d/%-15d %2d/%-15d\n", name, r.accepted, r.probes,
                    100.0 * r.accepted / std::max(1, r.probes), r.misidentified, r.probes, r.strangersAccepted,
                    r.strangerFrames, r.leftOutAccepted, r.leftOutFrames);
    };
    row("LBPH (threshold 25)", lbph);
    const QString name = QStringLiteral("embedding (%1, margin %2)")
                             .arg(Vultara(QStringLiteral("haar.xml"), true, QStringLiteral("pic")).getMaxDistance())
                             .arg(Vultara(QStringLiteral("haar.xml"), true, QStringLiteral("pic")).getMargin());
    row(qPrintable(name), embedding);
    std::printf("  distances min / median / max: embedding right person %s, strangers and left-out %s\n",
                qPrintable(spread(embedding.genuine)), qPrintable(spread(embedding.impostor)));
    std::printf("                                LBPH right person %s, strangers and left-out %s\n",
                qPrintable(spread(lbph.genuine)), qPrintable(spread(lbph.impostor)));
    std::fflush(stdout);

    QCOMPARE(embedding.enrolFailures, 0);
    QCOMPARE(embedding.strangersAccepted, 0);
    QCOMPARE(embedding.leftOutAccepted, 0);
    QCOMPARE(embedding.misidentified, 0);
    QVERIFY2(embedding.accepted * 10 >= embedding.probes * 9,
             qPrintable(QStringLiteral("%1 of %2").arg(embedding.accepted).arg(embedding.probes)));
}

QTEST_MAIN(TestFaceAccuracy)
#include "tst_faceaccuracy.moc"
