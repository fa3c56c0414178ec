// The sound manager: keys to compiled-in WAV files, what plays (through the
// play hook), muting, and real playback on a machine without an audio device.
#include "Globals.h"
#include "SoundManager.h"
#include "Verbosity.h"

#include <QCoreApplication>
#include <QFile>
#include <QSound>
#include <QRegularExpression>
#include <QTest>

// Checks which file SoundManager picks for a key and whether it plays it, without needing to hear
// anything. A play hook, set before each test and taken away after it, appends the path of each
// played sound to a list that the tests compare with what they expect. Functions ending in _data
// supply the rows for the test of the same name. Some tests look straight into the manager's table
// and fields, and the last one removes the hook to go through real playback.
class TestSound : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init and cleanup around every data row too, not just once per test function.
    void init();
    void cleanup();
    void keyToFile_data();
    void keyToFile();
    void tableHasEveryRow();
    void spokenInTheScreensLanguage_data();
    void spokenInTheScreensLanguage();
    void everySoundIsAPcmWav();
    void playsThroughHook();
    void unknownKeyIsSilent();
    void linesFollowVerbosity_data();
    void linesFollowVerbosity();
    void muteSilences();
    void volumeDoesNotChangeRoute();
    void realPlaybackWithoutAudioDevice();

private:
    // Paths in the order the hook received them; a sound played twice is in the list twice.
    QStringList mPlayed;
};

void TestSound::init()
{
    mPlayed.clear();
    // The hook is set on the class, not on an object, so it also covers managers that a test
    // creates later.
    SoundManager::setPlayHook([this](const QString& file) { mPlayed << file; });
}

void TestSound::cleanup()
{
    // Runs after a failed test as well, so the hook's captured this never outlives the test
    // object.
    SoundManager::setPlayHook(nullptr);
}

void TestSound::keyToFile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    // In the event keys the last digit tells start from end: p_PR-0-1 gives the prichod file,
    // p_PR-0-0 the odchod file. The digit before it is the mode, which can select another
    // recording: p_SP-2-1 gives file 41, p_SP-1-1 file 42.
    QTest::newRow("leave of SL") << "p_SL-0-0" << ":/sounds/04_sluzobne_odchod.wav";
    QTest::newRow("entry of PR") << "p_PR-0-1" << ":/sounds/05_pracovne_prichod.wav";
    QTest::newRow("leave of PR") << "p_PR-0-0" << ":/sounds/06_pracovne_odchod.wav";
    // The bytes C2 A7 are the UTF-8 form of one character, the paragraph sign, so fromUtf8 is
    // needed to get a key with a single character there.
    QTest::newRow("paragraph sign") << QString::fromUtf8("p_\xC2\xA7-0-1") << ":/sounds/21_paragraf_prichod.wav";
    QTest::newRow("PN leave") << "p_PN-0-0" << ":/sounds/34_PN_odchod.wav";
    QTest::newRow("SP mode 2 start") << "p_SP-2-1" << ":/sounds/41_stazene_podmienky_zaciatok.wav";
    QTest::newRow("SP mode 1 start") << "p_SP-1-1" << ":/sounds/42_stazene_podmienky_start.wav";
    QTest::newRow("SK mode 1 stop") << "p_SK-1-0" << ":/sounds/48_skolenie_stop.wav";
    QTest::newRow("FT mode 2 end") << "p_FT-2-0" << ":/sounds/57_flexi_tvorba_koniec.wav";
    QTest::newRow("FC mode 2 start") << "p_FC-2-1" << ":/sounds/61_flexi_cerpanie_start.wav";
    QTest::newRow("FC mode 1 start") << "p_FC-1-1" << ":/sounds/62_flexi_cerpanie_zaciatok.wav";
    QTest::newRow("click") << "click" << ":/sounds/button_click.wav";
    QTest::newRow("keyclick") << "keyclick" << ":/sounds/keyclick.wav";
    QTest::newRow("unknown card") << "nrk" << ":/sounds/83_neznama_karta.wav";
    QTest::newRow("no access") << "nacc" << ":/sounds/84_bez_pristupu.wav";
    QTest::newRow("wrong PIN") << "npin" << ":/sounds/85_nespravny_pin.wav";
    QTest::newRow("face not recognised") << "nface" << ":/sounds/86_tvar_nebola_rozpoznana.wav";
    QTest::newRow("QR code not recognised") << "nqr" << ":/sounds/87_qr_kod_nebol_rozpoznany.wav";
    QTest::newRow("unknown id") << "nid" << ":/sounds/77_neregistrovane_id.wav";
    QTest::newRow("reboot") << "reboot" << ":/sounds/82_systemovy_restart.wav";
    QTest::newRow("synchronised") << "ts" << ":/sounds/79_terminal_synchronizovany.wav";
    QTest::newRow("deleted") << "vymaz" << ":/sounds/68_vymazane.wav";
    QTest::newRow("error") << "dlge" << ":/sounds/dialog-error.wav";
    QTest::newRow("camera") << "camera" << ":/sounds/camera.wav";
    // An empty file means the key must give no path; the existence check is then skipped.
    QTest::newRow("kind without sounds") << "p_XY-0-1" << "";
    QTest::newRow("mode 2 of a kind without it") << "p_P-2-1" << "";
    QTest::newRow("empty") << "" << "";
}

void TestSound::keyToFile()
{
    QFETCH(QString, key);
    QFETCH(QString, file);
    SoundManager sounds;
    QCOMPARE(sounds.getFilePath(key), file);
    // The ":/" paths name compiled-in resources, so this fails when the table names a file that
    // was not built into the program.
    if (!file.isEmpty())
        QVERIFY2(QFile::exists(file), qPrintable(file));
}

void TestSound::tableHasEveryRow()
{
    SoundManager sounds;
    // Exact counts: adding or removing a table row means changing this number, and the one below
    // too if the key starts with "p_". The other 43 rows are tones and messages.
    QCOMPARE(sounds.sounds->size(), 103);
    int eventKeys = 0;
    for (auto it = sounds.sounds->cbegin(); it != sounds.sounds->cend(); ++it)
        eventKeys += it.key().startsWith(QLatin1String("p_")) ? 1 : 0;
    QCOMPARE(eventKeys, 60);
}

void TestSound::spokenInTheScreensLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    QTest::newRow("English refusal of a card") << "EN" << "nrk" << ":/sounds/en/83_neznama_karta.wav";
    // Lower case on purpose: "en" must select the same recordings as "EN".
    QTest::newRow("English no access") << "en" << "nacc" << ":/sounds/en/84_bez_pristupu.wav";
    QTest::newRow("English wrong PIN") << "EN" << "npin" << ":/sounds/en/85_nespravny_pin.wav";
    QTest::newRow("English face") << "EN" << "nface" << ":/sounds/en/86_tvar_nebola_rozpoznana.wav";
    QTest::newRow("English QR code") << "EN" << "nqr" << ":/sounds/en/87_qr_kod_nebol_rozpoznany.wav";
    QTest::newRow("English event") << "EN" << "p_P-0-1" << ":/sounds/en/01_praca_prichod.wav";
    QTest::newRow("English mode 2 event") << "EN" << "p_SP-2-1" << ":/sounds/en/41_stazene_podmienky_zaciatok.wav";
    QTest::newRow("English deleted") << "EN" << "vymaz" << ":/sounds/en/68_vymazane.wav";
    // A tone keeps its path without the en/ folder even when English is set.
    QTest::newRow("tone in English") << "EN" << "keyclick" << ":/sounds/keyclick.wav";
    QTest::newRow("Slovak refusal of a card") << "SK" << "nrk" << ":/sounds/83_neznama_karta.wav";
    QTest::newRow("Slovak event") << "SK" << "p_P-0-1" << ":/sounds/01_praca_prichod.wav";
    QTest::newRow("other language: Slovak") << "DE" << "npin" << ":/sounds/85_nespravny_pin.wav";
}

// The spoken sounds follow the language the screens run in; tones are the same
// in every language. Every spoken sound has its English twin.
void TestSound::spokenInTheScreensLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, file);
    SoundManager sounds;
    sounds.setLanguage(language);
    QCOMPARE(sounds.getFilePath(key), file);
    QVERIFY2(QFile::exists(file), qPrintable(file));
    sounds.play(key);
    QCOMPARE(mPlayed, QStringList{file});
    // A manager with no language set holds the Slovak paths, from which the English names are
    // derived.
    SoundManager slovak;
    for (const QString& path : qAsConst(*slovak.sounds)) {
        // Spoken files are told from tones by their name: 83_neznama_karta.wav starts with a digit
        // and needs a file of the same name under en/, keyclick.wav does not.
        const QString name = path.mid(path.lastIndexOf('/') + 1);
        if (name.at(0).isDigit())
            QVERIFY2(QFile::exists(":/sounds/en/" + name), qPrintable(name));
    }
}

void TestSound::everySoundIsAPcmWav()
{
    SoundManager sounds;
    SoundManager english;
    english.setLanguage(QStringLiteral("en"));
    // Both languages share the tone files, so duplicates are dropped to check each file once.
    QStringList paths = sounds.sounds->values() + english.sounds->values();
    paths.removeDuplicates();
    for (const QString& path : qAsConst(paths)) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // 44 bytes cover the RIFF header, the format chunk and the start of the next chunk. The
        // fixed offsets used below hold only because "fmt " is required to follow "WAVE" directly.
        const QByteArray head = file.read(44);
        QVERIFY2(head.startsWith("RIFF") && head.mid(8, 8) == "WAVEfmt ", qPrintable(path));
        // WAV numbers are little-endian: bytes 10 00 (hex) give 16. The uchar casts keep a byte
        // above 7F from being sign-extended and spoiling the result.
        const auto u16 = [&head](int at) { return quint16(uchar(head[at]) | (uchar(head[at + 1]) << 8)); };
        QCOMPARE(u16(20), quint16(1));  // PCM
        QCOMPARE(u16(34), quint16(16)); // bits per sample
        QVERIFY2(file.size() > 1000, qPrintable(path));
    }
}

void TestSound::playsThroughHook()
{
    SoundManager sounds;
    sounds.play(QStringLiteral("keyclick"));
    sounds.play(QStringLiteral("keyclick")); // no busy check for WAV sounds: both play
    sounds.play(QStringLiteral("p_PR-0-1"), true);
    QCOMPARE(mPlayed, (QStringList{":/sounds/keyclick.wav", ":/sounds/keyclick.wav",
                                   ":/sounds/05_pracovne_prichod.wav"}));
    // oldFile holds the last path played, also when the hook takes the sound.
    QCOMPARE(sounds.oldFile, QStringLiteral(":/sounds/05_pracovne_prichod.wav"));
}

void TestSound::unknownKeyIsSilent()
{
    SoundManager sounds;
    const unsigned oldLevel = debugLevel;
    Verbosity::apply(2);
    // Must be announced before play: QtTest fails the test if an announced message does not come.
    // The path after the equals sign is empty, so the pattern accepts the line with or without a
    // trailing space.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^SoundManager::getFilePath\\(p_XY-0-1\\) = ?$"));
    QTest::ignoreMessage(QtDebugMsg, "SoundManager::play(p_XY-0-1): unknown key!");
    sounds.play(QStringLiteral("p_XY-0-1"));
    // Restored before the checks, because a failing QVERIFY returns at once and would leave the
    // level changed for later tests.
    Verbosity::apply(oldLevel);
    QVERIFY(mPlayed.isEmpty());
    QVERIFY(sounds.oldFile.isEmpty());
}

void TestSound::linesFollowVerbosity_data()
{
    // A volume change is a main step; the file a key names is a detail.
    QTest::addColumn<unsigned>("level");
    QTest::addColumn<QStringList>("expected");
    // Expected lines are the logging category, a space and the message text, as the handler in the
    // test joins them. They are compared whole, so spacing counts.
    const QString volume = QStringLiteral("tev.sound.steps SoundManager::setVolume( 10");
    const QString file = QStringLiteral("tev.sound.detail SoundManager::getFilePath(ts) = :/sounds/79_terminal_synchronizovany.wav");
    // The u suffix is needed: QTest insists that a row's value has exactly the type of its column.
    QTest::newRow("0 neither") << 0u << QStringList();
    QTest::newRow("1 the volume") << 1u << QStringList{volume};
    QTest::newRow("2 and the file") << 2u << QStringList{volume, file};
}

void TestSound::linesFollowVerbosity()
{
    QFETCH(unsigned, level);
    QFETCH(QStringList, expected);
    // Static because a message handler is a plain function pointer, so its lambda can capture
    // nothing. It outlives a row and is therefore cleared each time.
    static QStringList seen;
    seen.clear();
    SoundManager sounds;
    const unsigned oldLevel = debugLevel;
    Verbosity::apply(level);
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (QByteArray(context.category).startsWith("tev.sound"))
            seen << QString::fromLatin1(context.category) + QLatin1Char(' ') + text;
    });
    sounds.setVolume(10);
    sounds.play(QStringLiteral("ts"));
    // Handler and level go back before the first check, since a failing check leaves the function
    // early.
    qInstallMessageHandler(previous);
    Verbosity::apply(oldLevel);
    QCOMPARE(mPlayed, QStringList{":/sounds/79_terminal_synchronizovany.wav"});
    // Other lines of the same categories may appear as well; the checks after this one set the
    // upper limit: no detail lines below level 2, and nothing at all at level 0.
    for (const QString& line : qAsConst(expected))
        QVERIFY2(seen.contains(line), qPrintable(seen.join('\n')));
    if (level < 2) {
        for (const QString& line : qAsConst(seen))
            QVERIFY2(!line.startsWith(QLatin1String("tev.sound.detail")), qPrintable(line));
    }
    if (level == 0)
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join('\n')));
}

void TestSound::muteSilences()
{
    SoundManager sounds;
    sounds.setMute(true);
    sounds.play(QStringLiteral("ts"));
    QVERIFY(mPlayed.isEmpty());
    sounds.setMute(false);
    sounds.play(QStringLiteral("ts"));
    // Exactly one entry: the sound asked for while muted was dropped, not kept and played after
    // unmuting.
    QCOMPARE(mPlayed, QStringList{":/sounds/79_terminal_synchronizovany.wav"});
}

void TestSound::volumeDoesNotChangeRoute()
{
    SoundManager sounds;
    sounds.setVolume(10);
    QCOMPARE(sounds.volume, 10);
    sounds.play(QStringLiteral("nrk"), true);
    QCOMPARE(mPlayed, QStringList{":/sounds/83_neznama_karta.wav"});
    // Even with the volume changed and the second argument true, the sound goes to the hook once
    // and the player is not marked busy.
    QVERIFY(!sounds.playerIsBusy);
}

void TestSound::realPlaybackWithoutAudioDevice()
{
    // Undoes what init set, so that play goes past the hook to the real playback code.
    SoundManager::setPlayHook(nullptr);
    SoundManager sounds;
    for (int i = 0; i < 20; ++i)
        sounds.play(QStringLiteral("keyclick"));
    sounds.play(QStringLiteral("nrk"));
    QTest::qWait(300); // the program goes on whether or not anything is heard
    // Checked before the skip, so it holds on machines with and without an audio output: the last
    // sound asked for is remembered either way.
    QCOMPARE(sounds.oldFile, QStringLiteral(":/sounds/83_neznama_karta.wav"));
    if (sounds.audioOutput)
        QSKIP("this machine has an audio output; the silent path is not taken");
    // Nothing was handed to playback, so nothing waits forever for a device.
    QCOMPARE(qApp->findChildren<QSound*>().size(), 0);
}

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
