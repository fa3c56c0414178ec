#ifndef PLAYER_H
#define PLAYER_H

#include <QObject>
#include <QProcess>
#include <QString>

// The sound manager's second playback route, for files that are not WAV.
// No sound of the terminal takes it: the player is inert, its operations do
// nothing and it never emits its signals.
class Player : public QObject
{
    Q_OBJECT
public:
    explicit Player(QObject* parent = nullptr);

    // Hands a file over for playing.
    void play(const QString& file);
    // Sends a command text ("stop \n", "volume 50 1 \n", "quit \n").
    void write(const QString& command);

signals:
    void started();
    void error(QProcess::ProcessError error);
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void readyReadStandardOutput();
};

#endif // PLAYER_H
