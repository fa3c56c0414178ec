/*
 * Reads the JSON description of pending updates into update items and options, and turns module
 * words and package addresses into titles and file names. read() does the main work: it loads the
 * file, lets only items through whose words pass isPlainToken(), and leaves the options to
 * readOptions(). descriptionRunsHeadless() opens the same file on its own and looks at two options
 * only, so its defaults and conversions must stay in step with readOptions(). No state is kept
 * between calls.
 */
#include "UpdaterDescription.h"
#include "HandOverKeys.h"

#include "LogUnit.h"
#include "ModuleNames.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

TEV_LOG_UNIT(lcDescription, "updater.description")

bool UpdaterDescription::isPlainToken(const QString& text)
{
    // \z: the very end ("$" would let one trailing newline through).
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._-]+\\z"));
    // Empty text fails, as at least one character is needed; "4.2-rc1" passes, "a/b" and "a b" do
    // not.
    return re.match(text).hasMatch();
}

// Any failure, from a missing file to broken JSON, answers false. At most 1 MiB (1 << 20 bytes) is
// read; a longer file is cut off, does not parse and so gives false as well.
bool UpdaterDescription::descriptionRunsHeadless(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject options =
            QJsonDocument::fromJson(file.read(1 << 20)).object().value(QLatin1String(HandOverKeys::options)).toObject();
    // Going through QVariant accepts 1 or "true" as well, just as readOptions() does;
    // QJsonValue::toBool() would take only a real true.
    const bool autoOn = options.value(QLatin1String(HandOverKeys::automatic)).toVariant().toBool();
    // A missing key means that the window is shown.
    const bool gui = !options.contains(QLatin1String(HandOverKeys::gui))
                     || options.value(QLatin1String(HandOverKeys::gui)).toVariant().toBool();
    return autoOn && !gui;
}

// problem must be empty on entry, because later steps write to it only when no earlier reason is
// there. pendingUpdates is cleared only once the "updates" key is found, so an earlier failure
// leaves the old list.
bool UpdaterDescription::read(const QString& path, QList<UpdateItem>* pendingUpdates, Options* options,
                             QString* problem)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        qCCritical(lcDescription) << "File" << path << "does NOT exists!";
        *problem = tr("súbor %1 neexistuje").arg(QDir::toNativeSeparators(path));
        return false;
    }
    if (!info.isReadable()) {
        qCCritical(lcDescription) << "File" << path << "does NOT Readable!";
        *problem = tr("súbor %1 sa nedá čítať").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcDescription) << "File" << path << "does NOT open for read!";
        *problem = tr("súbor %1 sa nedá čítať").arg(QDir::toNativeSeparators(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        qCCritical(lcDescription) << "Empty JSON!";
        *problem = tr("súbor je prázdny");
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // No return is needed here: the document is null after a parse error, so the test for
        // "updates" below fails and returns, keeping this more exact reason.
        qCCritical(lcDescription) << "JSON parse ERROR:" << error.errorString();
        *problem = tr("súbor nie je platný JSON (%1 na pozícii %2)").arg(error.errorString()).arg(error.offset);
    }
    const QJsonObject root = doc.object();
    if (!root.contains(QLatin1String(HandOverKeys::updates))) {
        qCCritical(lcDescription) << "JSON not contains updates!";
        if (problem->isEmpty())
            *problem = tr("chýba v ňom zoznam \"updates\"");
        return false;
    }

    pendingUpdates->clear();
    const QJsonArray updates = root.value(QLatin1String(HandOverKeys::updates)).toArray();
    for (const QJsonValue& value : updates) {
        // A value that is no object gives an empty map, hence an empty module word, and is refused
        // below.
        const QVariantMap o = value.toObject().toVariantMap();
        UpdateItem item;
        item.sw = o.value(QLatin1String(HandOverKeys::software)).toString();
        item.from = o.value(QLatin1String(HandOverKeys::from)).toString();
        item.fromId = o.value(QLatin1String(HandOverKeys::fromId)).toUInt();
        item.to = o.value(QLatin1String(HandOverKeys::to)).toString();
        item.toId = o.value(QLatin1String(HandOverKeys::toId)).toUInt();
        // The word and the versions go into the request path.
        if (!isPlainToken(item.sw) || (!item.from.isEmpty() && !isPlainToken(item.from))
            || (!item.to.isEmpty() && !isPlainToken(item.to))) {
            // Drops only this item; the others still count. The versions may be empty, the module
            // word may not.
            qCCritical(lcDescription) << "Update item refused: module and versions must be plain tokens";
            continue;
        }
        pendingUpdates->append(item);
    }
    qCDebug(lcDescription) << "Updates:" << pendingUpdates->size();

    // The options are filled in even when no item was accepted.
    readOptions(root, options);
    if (pendingUpdates->isEmpty() && problem->isEmpty())
        *problem = tr("neobsahuje žiadnu aktualizáciu, ktorú by bolo možné vykonať");
    return !pendingUpdates->isEmpty();
}

// Only keys that are present change anything, so the values the caller put into options serve as
// defaults. This holds for each key of the nested run block too.
void UpdaterDescription::readOptions(const QJsonObject& root, Options* options)
{
    if (!root.contains(QLatin1String(HandOverKeys::options)))
        return;
    const QVariantMap given = root.value(QLatin1String(HandOverKeys::options)).toObject().toVariantMap();
    auto flag = [&given](const char* key, bool* target) {
        const QString k = QString::fromLatin1(key);
        if (given.contains(k))
            *target = given.value(k).toBool();
    };
    flag(HandOverKeys::automatic, &options->autoRun);
    flag(HandOverKeys::gui, &options->gui);
    flag(HandOverKeys::service, &options->service);
    flag(HandOverKeys::deleteFiles, &options->remove);
    flag(HandOverKeys::check, &options->check);
    if (given.contains(QLatin1String(HandOverKeys::run))) {
        const QVariantMap run = given.value(QLatin1String(HandOverKeys::run)).toMap();
        if (run.contains(QLatin1String(HandOverKeys::runEnabled)))
            options->runEnabled = run.value(QLatin1String(HandOverKeys::runEnabled)).toBool();
        if (run.contains(QLatin1String(HandOverKeys::runTitle)))
            options->runTitle = run.value(QLatin1String(HandOverKeys::runTitle)).toString();
        if (run.contains(QLatin1String(HandOverKeys::runPath)))
            options->runPath = run.value(QLatin1String(HandOverKeys::runPath)).toString();
    }
}

// The second part between dots names the module: "a.b.c" looks up "B". A word without such a part,
// or with an unknown one, is shown whole in capitals.
QString UpdaterDescription::moduleTitle(const QString& word)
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

QString UpdaterDescription::packageFileName(int index, const QUrl& url)
{
    // The last segment is cut off before decoding, so an encoded slash cannot split it:
    // "a%2Fb%20c.7z" becomes "a/b c.7z", and the loop below makes that "a_b_c.7z".
    const QString segment =
            QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1).toUtf8());
    QString clean;
    for (const QChar c : segment) {
        const bool ok = (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('.') || c == QLatin1Char('_')
                        || c == QLatin1Char('-');
        clean += ok ? c : QLatin1Char('_');
    }
    // Prevents hidden names and "..": a segment of dots alone ends up empty and becomes "package".
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    if (clean.isEmpty())
        clean = QStringLiteral("package");
    // The index keeps packages apart whose addresses end in the same name, as in "1-a.7z" and
    // "2-a.7z".
    return QStringLiteral("%1-%2").arg(index).arg(clean);
}
