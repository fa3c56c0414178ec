/*
 * Checks that screen pictures are served by id from the built-in resources without an image format
 * plugin being loaded. The early slots call the provider directly, comparing the paths it maps ids
 * to and the images it returns; the last one loads a real Image item through an engine and then
 * inspects the files mapped into the process. The slots share no members but do share the process,
 * so their order counts: QtTest runs them as declared, and a plugin loaded by an earlier one would
 * still be mapped at the end.
 */
#include "PictureProvider.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {
// The image format plugins this process has loaded (its mapped files in an
// "imageformats" folder).
QStringList loadedImagePlugins()
{
    // The kernel lists mapped files here, shared libraries included, so a plugin shows up whatever
    // code loaded it.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList found;
    // The placeholder makes the list non-empty, so a comparison with an empty list fails instead
    // of passing unchecked.
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.contains("/imageformats/")) {
            // The columns before the path hold no slash, so the first one starts the path.
            const QString file = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
            // A library is mapped in several segments, each with its own line, so its path
            // repeats.
            if (!found.contains(file))
                found << file;
        }
    }
    return found;
}

// Every screen file's text, by its resource path.
QHash<QString, QString> screenFiles()
{
    QHash<QString, QString> files;
    QDirIterator it(QStringLiteral(":/qml"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(path, QString::fromUtf8(file.readAll()));
    }
    return files;
}
} // namespace

// The screens' pictures come through the provider "picture", which reads
// them without loading any image format plugin, and gives nothing from
// outside the screens' folder.
class TestPictureProvider : public QObject
{
    Q_OBJECT

private slots:
    // An empty expected path means that the id is refused.
    void fileOfId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("file");
        QTest::newRow("picture") << "img/person.png" << ":/qml/TEV/img/person.png";
        QTest::newRow("deeper") << "colibri/images/enter_50x70.png" << ":/qml/TEV/colibri/images/enter_50x70.png";
        QTest::newRow("dots inside") << "colibri/../img/menu.png" << ":/qml/TEV/img/menu.png";
        // The first ".." cancels "img", the second climbs above TEV to :/qml, so the id is
        // refused.
        QTest::newRow("out by dots") << "img/../../MainWindow.png" << "";
        QTest::newRow("parent") << "../tev.png" << "";
        QTest::newRow("absolute") << "/etc/passwd.png" << "";
        QTest::newRow("not a png") << "TEV/vmain.qml" << "";
        QTest::newRow("empty") << "" << "";
    }

    void fileOfId()
    {
        QFETCH(QString, id);
        QFETCH(QString, file);
        QCOMPARE(PictureProvider::fileOf(id), file);
    }

    // Each picture a screen names is there; no screen names a picture file
    // itself (Qt Quick would load every image plugin for it).
    void screensNamePicturesThroughTheProvider()
    {
        const QHash<QString, QString> files = screenFiles();
        // With no files the loop below would pass without checking anything.
        QVERIFY(!files.isEmpty());
        const QRegularExpression named(QStringLiteral("\"image://picture/([^\"]+)\""));
        const QRegularExpression direct(QStringLiteral("\"[^\"]*\\.(png|jpe?g|gif|svg|bmp)\""),
                                        QRegularExpression::CaseInsensitiveOption);
        PictureProvider provider;
        int pictures = 0;
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            QRegularExpressionMatchIterator it = named.globalMatch(file.value());
            while (it.hasNext()) {
                const QString id = it.next().captured(1);
                QSize size;
                const QImage image = provider.requestImage(id, &size, QSize());
                QVERIFY2(!image.isNull(), qPrintable(file.key() + QStringLiteral(": ") + id));
                // Down to the end of this loop body "file" is the reader, no longer the iterator.
                QImageReader file(PictureProvider::fileOf(id), "png");
                // With the format named and detection off, the reader does not probe plugins by
                // content, which would spoil the last test.
                file.setAutoDetectImageFormat(false);
                QCOMPARE(size, file.size());
                ++pictures;
            }
            QString rest = file.value();
            // The provider's own URLs also end in ".png" and would match "direct", so they are
            // taken out first.
            rest.remove(named);
            QVERIFY2(!direct.match(rest).hasMatch(), qPrintable(file.key() + QStringLiteral(": ") + direct.match(rest).captured(0)));
        }
        // Fails if "named" stops matching the way screens write their pictures, when the loop
        // would check none.
        QVERIFY(pictures >= 5);
    }

    void requestedSizeKeepsTheAspect_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("bound");
        QTest::newRow("none") << QSize() << QSize();
        QTest::newRow("both") << QSize(10, 10) << QSize(10, 10);
        // An open side becomes 100000, too large to limit the result: a 40x60 picture would be
        // expected as 20x30.
        QTest::newRow("width only") << QSize(20, 0) << QSize(20, 100000);
        QTest::newRow("height only") << QSize(0, 20) << QSize(100000, 20);
    }

    void requestedSizeKeepsTheAspect()
    {
        QFETCH(QSize, requested);
        QFETCH(QSize, bound);
        PictureProvider provider;
        QSize full;
        const QImage image = provider.requestImage(QStringLiteral("img/person.png"), &full, requested);
        QVERIFY(!image.isNull());
        // QSize() is -1x-1, hence not valid, and stands for the full size. "full" must be the
        // unscaled size even when a smaller one was requested.
        const QSize expected = bound.isValid() ? full.scaled(bound, Qt::KeepAspectRatio) : full;
        QCOMPARE(image.size(), expected);
    }

    // Run last: the check of the loaded plugins holds only while nothing in
    // this process has read an image by its file yet.
    void imageItemLoadsNoPlugin()
    {
        QQmlEngine engine;
        PictureProvider::addTo(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\nImage { source: \"image://picture/img/person.png\" }", QUrl());
        std::unique_ptr<QObject> image(component.create());
        QVERIFY2(image, qPrintable(component.errorString()));
        QTRY_COMPARE(image->property("status").toInt(), 1);  // Image.Ready
        QVERIFY(image->property("implicitWidth").toReal() > 0);
        // Checked only once the picture is ready, so that anything its loading pulled in is
        // already mapped.
        QCOMPARE(loadedImagePlugins(), QStringList());
    }
};

QTEST_MAIN(TestPictureProvider)
#include "tst_pictureprovider.moc"
