/*
 * Turns short sound keys into resource paths and plays them. The constructor and setLanguage()
 * build one hash from the two tables below, with the spoken files taken from the folder of the
 * language. play() looks the key up and sends a WAV path to playWav(), which gives it to the hook
 * or to QSound, and other paths to the Player. The Player's signals keep playerIsBusy, which
 * together with oldFile decides whether a repeated request is skipped.
 */
#include "SoundManager.h"
#include "LogUnit.h"
#include "Player.h"

#include <QAudioDeviceInfo>
#include <QDebug>
#include <QSound>

TEV_LOG_UNIT(lcSound, "tev.sound")

namespace {
const QString SOUND_DIR = QStringLiteral(":/sounds/");

// One hook for the whole process, shared by all managers. Being a local static, it is built at the
// first call and does not depend on the order in which globals are initialised.
SoundManager::PlayHook& playHook()
{
    static SoundManager::PlayHook hook;
    return hook;
}

// Event sounds: the kind's short code, the word of its file names, the file
// numbers of mode 0 (entry, leave) and, for the kinds that have them, modes 2
// and 1 (numbers and suffixes for direction 1 and direction 0).
struct EventSounds
{
    // UTF-8, as one of the codes is not ASCII; it becomes the part of the key after "p_".
    const char* code;
    const char* word;
    int entry;
    int leave;
    // 0 marks a kind that has mode 0 only: fillSounds() tests this field alone and then leaves the
    // null suffixes unread.
    int mode2In;
    const char* mode2InSuffix;
    int mode2Out;
    const char* mode2OutSuffix;
    int mode1In;
    const char* mode1InSuffix;
    int mode1Out;
    const char* mode1OutSuffix;
};

// The row SK, for example, gives p_SK-0-1 the file 35_skolenie_prichod.wav, p_SK-2-0 the file
// 46_skolenie_koniec.wav and p_SK-1-1 the file 47_skolenie_start.wav.
const EventSounds EVENT_SOUNDS[] = {
    {"P", "praca", 1, 2, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"SL", "sluzobne", 3, 4, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"PR", "pracovne", 5, 6, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"SLC", "sluzobna_cesta", 7, 8, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"SU", "sukromne", 9, 10, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"L", "lekar", 11, 12, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"PV", "platene_volno", 13, 14, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"NV", "nahradne_volno", 15, 16, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"STUD", "studijne_volno", 17, 18, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"VZ", "verejny_zaujem", 19, 20, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"\xC2\xA7", "paragraf", 21, 22, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"D", "dovolenka", 23, 24, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"O", "obed", 25, 26, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"F", "fajcenie", 27, 28, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"LD", "lekar_doprovod", 29, 30, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"OCR", "OCR", 31, 32, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"PN", "PN", 33, 34, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"SK", "skolenie", 35, 36, 45, "zaciatok", 46, "koniec", 47, "start", 48, "stop"},
    {"DPO", "doprovod_postihnuta_osoba", 37, 38, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr},
    {"SP", "stazene_podmienky", 39, 40, 41, "zaciatok", 43, "koniec", 42, "start", 44, "stop"},
    {"FT", "flexi_tvorba", 49, 50, 51, "zaciatok", 57, "koniec", 52, "start", 58, "stop"},
    {"FC", "flexi_cerpanie", 59, 60, 61, "start", 63, "koniec", 62, "zaciatok", 64, "stop"},
};

// Message and interface sounds: key -> file name without extension.
const char* const MESSAGE_SOUNDS[][2] = {
    {"login", "desktop-login"},
    {"logout", "desktop-logout"},
    {"bell", "bell"},
    {"butp", "button-pressed"},
    {"butoff", "button-tle-off"},
    {"buton", "button-tle-on"},
    {"dlge", "dialog-error"},
    {"dlgi", "dialog-information"},
    {"dlgq", "dialog-question"},
    {"dlgw", "dialog-warning"},
    {"msgn", "message-new-instant"},
    {"msg", "message"},
    {"phonein", "phone-incoming-call"},
    {"phoneoutb", "phone-outgoing-busy"},
    {"phoneoutc", "phone-outgoing-calling"},
    {"srvcin", "service-login"},
    {"srvcout", "service-logout"},
    {"wslide", "window-slide"},
    {"camera", "camera"},
    {"prechod", "65_prechod"},
    {"otvord", "66_otvorenie_dveri"},
    {"ns", "67_nova_sprava"},
    {"vymaz", "68_vymazane"},
    {"zrus", "69_zrusene"},
    {"odos", "70_odoslane"},
    {"pk", "71_prilozte_kartu"},
    {"kjr", "72_karta_je_uz_registrovana"},
    {"nrk", "83_neznama_karta"},
    {"zoc", "74_zadajte_osobne_cislo"},
    {"zp", "75_zvolte_prerusenie"},
    {"idzn", "76_id_zamestnanca_neregistrovane"},
    {"nid", "77_neregistrovane_id"},
    {"pak", "78_prilozte_administratorsku_kartu"},
    {"ts", "79_terminal_synchronizovany"},
    {"modv", "80_vyrobny_modul"},
    {"mods", "81_stravovaci_modul"},
    {"reboot", "82_systemovy_restart"},
    {"nacc", "84_bez_pristupu"},
    {"npin", "85_nespravny_pin"},
    {"nface", "86_tvar_nebola_rozpoznana"},
    {"nqr", "87_qr_kod_nebol_rozpoznany"},
};

// Spoken sounds (their names begin with their number) are in the folder of
// their language, tones in the common one.
QString wavPath(const QString& name, const QString& spokenDir)
{
    // The first character decides: "65_prechod" is spoken, "bell" is a tone. The empty test comes
    // first because at(0) needs at least one character.
    const bool spoken = !name.isEmpty() && name.at(0).isDigit();
    return (spoken ? spokenDir : SOUND_DIR) + name + QStringLiteral(".wav");
}

QString eventFile(int number, const char* word, const char* suffix, const QString& spokenDir)
{
    // The number is padded to two digits, so 1, "praca" and "prichod" give 01_praca_prichod.wav.
    // Word and suffix go in by one arg() call, which does not search the inserted word for further
    // place markers.
    return wavPath(QStringLiteral("%1_%2_%3").arg(number, 2, 10, QLatin1Char('0'))
                           .arg(QLatin1String(word), QLatin1String(suffix)),
                   spokenDir);
}
} // namespace

SoundManager::SoundManager(QObject* parent)
    : QObject(parent)
{
    // Made without a parent, so the destructor has to delete it.
    player = new Player();
    connect(player, &Player::started, this, &SoundManager::onPlayerStart);
    connect(player, &Player::finished, this, &SoundManager::onPlayerStop);
    sounds = new QHash<QString, QString>();
    fillSounds();
    // Asked once, here; playWav() relies on this answer from then on.
    audioOutput = !QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty();
    if (!audioOutput)
        qCWarning(lcSound) << "SoundManager: no audio output device - the terminal stays silent";
}

SoundManager::~SoundManager()
{
    delete player;
    delete sounds;
}

void SoundManager::setLanguage(const QString& language)
{
    // Case does not matter, and whatever is not "en" falls back to Slovak: "EN" gives en, "de"
    // gives sk.
    mLanguage = language.toLower() == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("sk");
    // The keys are the same in both languages, but the hash holds finished paths, so a change of
    // language means building it again.
    sounds->clear();
    fillSounds();
}

void SoundManager::fillSounds()
{
    // Slovak in the common folder, English in a folder of its own.
    const QString spokenDir = mLanguage == QLatin1String("en") ? SOUND_DIR + QStringLiteral("en/") : SOUND_DIR;
    for (const auto& row : MESSAGE_SOUNDS)
        sounds->insert(QLatin1String(row[0]), wavPath(QLatin1String(row[1]), spokenDir));
    // Full paths, not passed through wavPath(): these two stay in the common folder in either
    // language.
    sounds->insert(QStringLiteral("click"), QStringLiteral(":/sounds/button_click.wav"));
    sounds->insert(QStringLiteral("keyclick"), QStringLiteral(":/sounds/keyclick.wav"));

    for (const EventSounds& e : EVENT_SOUNDS) {
        // fromUtf8() and not QLatin1String, which would turn the non-ASCII code into two
        // characters and make its key impossible to match.
        const QString key = QStringLiteral("p_") + QString::fromUtf8(e.code);
        // A key ends in mode and direction: direction 1 is the entry, 0 the leave.
        sounds->insert(key + QStringLiteral("-0-1"), eventFile(e.entry, e.word, "prichod", spokenDir));
        sounds->insert(key + QStringLiteral("-0-0"), eventFile(e.leave, e.word, "odchod", spokenDir));
        if (e.mode2In) {
            sounds->insert(key + QStringLiteral("-2-1"), eventFile(e.mode2In, e.word, e.mode2InSuffix, spokenDir));
            sounds->insert(key + QStringLiteral("-2-0"), eventFile(e.mode2Out, e.word, e.mode2OutSuffix, spokenDir));
            sounds->insert(key + QStringLiteral("-1-1"), eventFile(e.mode1In, e.word, e.mode1InSuffix, spokenDir));
            sounds->insert(key + QStringLiteral("-1-0"), eventFile(e.mode1Out, e.word, e.mode1OutSuffix, spokenDir));
        }
    }
}

QString SoundManager::getFilePath(QString key)
{
    // An unknown key gives an empty path, which play() takes as nothing to play.
    const QString path = sounds->value(key);
    qCDebug(lcSoundDetail).noquote() << "SoundManager::getFilePath(" + key + ") = " + path;
    return path;
}

void SoundManager::setPlayHook(PlayHook hook)
{
    // Passing an empty hook brings the normal output back, since playWav() tests it at each call.
    playHook() = std::move(hook);
}

void SoundManager::playWav(const QString& file)
{
    // Tested before audioOutput, so the hook gets its files on a machine with no audio device too.
    if (playHook()) {
        playHook()(file);
        return;
    }
    // Fire and forget: the sound object deletes itself when it has played.
    if (audioOutput)
        QSound::play(file);
}

void SoundManager::play(QString key, bool setVolume)
{
    // Leaves before oldFile is set: a sound asked for while muted does not count as the last one
    // played.
    if (muted)
        return;
    const QString file = getFilePath(key);
    qCDebug(lcSoundDetail).noquote() << "SoundManager::play(" + key + "):"
                                     << (file.isEmpty() ? QStringLiteral("unknown key!") : file);
    if (file.isEmpty())
        return;
    // playerIsBusy follows the Player's signals and playWav() does not touch it, so this guards
    // the Player's route; a WAV asked for twice in a row is started twice.
    if (playerIsBusy && file == oldFile) {
        qCDebug(lcSoundDetail) << "SoundManager::play() - skipping (playerIsBusy && file == oldFile)" << key;
        return;
    }
    if (file.contains(QLatin1String(".wav"))) {
        qCDebug(lcSoundDetail) << "SoundManager::play(): play via QSound";
        playWav(file);
    } else {
        // The file still playing is stopped before the next one is handed over.
        if (playerIsBusy)
            player->write(QStringLiteral("stop \n"));
        player->play(file);
        if (setVolume) {
            qCDebug(lcSoundDetail) << "SoundManager::play(): volume:" << volume;
            // The stored volume is sent here and only for the Player's route; with 50 the command
            // is "volume 50 1 \n".
            player->write(QString::asprintf("volume %d 1 \n", volume));
        }
    }
    // Reached only when the file was handed on; the early returns above keep the former value.
    oldFile = file;
}

void SoundManager::play(QString key)
{
    play(key, false);
}

void SoundManager::setVolume(int volume)
{
    // Only stored: it takes effect at the next play() with setVolume true that goes to the Player.
    // The parameter hides the member, hence this->.
    this->volume = volume;
    qCDebug(lcSoundSteps) << "SoundManager::setVolume(" << volume;
}

void SoundManager::setMute(bool muted)
{
    // Stops new sounds at the top of play(). A WAV already started plays to its end, because
    // playWav() keeps no handle to it.
    this->muted = muted;
    if (muted && playerIsBusy)
        player->write(QStringLiteral("quit \n"));
}

void SoundManager::onPlayerStart()
{
    playerIsBusy = true;
    qCDebug(lcSoundData) << "SoundManager::onPlayerStart()";
}

void SoundManager::onPlayerStop()
{
    // Runs on finished() whatever the exit code, which the slot does not take; from here the same
    // file may be played again.
    playerIsBusy = false;
    qCDebug(lcSoundData) << "SoundManager::onPlayerStop()";
}
