#ifndef SOUNDMANAGER_H
#define SOUNDMANAGER_H

#include <QHash>
#include <QObject>
#include <QProcess>
#include <QString>

#include <functional>

class Player;

// Plays the terminal's sounds by short keys ("keyclick", "nrk", "p_P-0-1" ...).
// Every sound is a WAV file compiled in under ":/sounds/", the spoken ones in
// the language of the screens (Slovak there, English under ":/sounds/en/",
// with the words the screen shows at the same moment); playback is
// fire-and-forget and sounds may overlap. Without an audio device the
// terminal stays silent.
class SoundManager : public QObject
{
    Q_OBJECT
public:
    // What actually plays a file; tests install a recorder. nullptr restores the real playback.
    using PlayHook = std::function<void(const QString& file)>;

    explicit SoundManager(QObject* parent = nullptr);
    ~SoundManager() override;

    // The resource path of a key's sound, or an empty text for an unknown key.
    QString getFilePath(QString key);

    static void setPlayHook(PlayHook hook);

    // The language of the spoken sounds: "en" English, anything else Slovak.
    void setLanguage(const QString& language);
    QString language() const { return mLanguage; }

public slots:
    void play(QString key, bool setVolume);
    void play(QString key);
    void setVolume(int volume);
    void setMute(bool muted);

private slots:
    void onPlayerStart();
    void onPlayerStop();

private:
    friend class TestSound;

    void fillSounds();
    void playWav(const QString& file);

    QHash<QString, QString>* sounds = nullptr;
    QString mLanguage = QStringLiteral("sk");
    int volume = 50;
    bool playerIsBusy = false;
    bool muted = false;
    Player* player = nullptr;
    QString oldFile;
    // An audio output exists; without one nothing is handed to playback
    // (Qt would keep every unplayable sound object alive).
    bool audioOutput = false;
};

#endif // SOUNDMANAGER_H
