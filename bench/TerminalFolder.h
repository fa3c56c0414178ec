#ifndef TERMINALFOLDER_H
#define TERMINALFOLDER_H

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary working folder for the terminal program, empty or filled
// beforehand with the terminal's own data classes: people, events already
// sent, and events still to send with their photos.
class TerminalFolder
{
public:
    TerminalFolder();

    QString path() const { return mDir.path(); }
    // Removes everything in the folder (a terminal's first start).
    void clear() const;
    // people with cards, and events of which every one is marked as sent.
    bool addPeopleAndEvents(int people, int events) const;
    // Events not yet sent, each with a 640x480 photo, of the first `people`
    // people of addPeopleAndEvents() in turn (call that first).
    bool addUnsentEventsWithPhotos(int events, int people) const;
    // The card of person n (uid and attendance number n) of addPeopleAndEvents().
    static QString personCard(int person);
    bool writeSettings(const QByteArray& ini) const;
    // The settings a test terminal runs with: no network, the scripted
    // camera, no time server, the window not kept on top.
    static QByteArray testSettings();
    // The start of the terminal's journal line that tells how many people
    // its screen's first list holds, and that count in such a line (-1 when
    // the line is not one).
    static QByteArray peopleLine();
    static int peopleShown(const QByteArray& journalLine);

private:
    QTemporaryDir mDir;
};

#endif // TERMINALFOLDER_H
