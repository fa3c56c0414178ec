#ifndef TERMINALFOLDER_H
#define TERMINALFOLDER_H

#include "TEVSettings.h"
#include "TestWorkDir.h"

#include <QByteArray>

#include <memory>

// A fresh working folder holding a terminal's files: tev.ini from the given
// text (none given: the store makes it empty) and the settings store on it,
// installed as gSettings. Torn down in the
// reverse order: gSettings cleared, the store closed, the environment put
// back, the folder removed and the previous working directory back.
class TerminalFolder
{
public:
    explicit TerminalFolder(const QByteArray& ini = QByteArray());
    virtual ~TerminalFolder();
    TerminalFolder(const TerminalFolder&) = delete;
    TerminalFolder& operator=(const TerminalFolder&) = delete;

    // The folder exists and tev.ini holds the text given.
    bool isValid() const { return dir.isValid() && mIniWritten; }
    // Closes the settings store, writes tev.ini anew from the text and opens
    // a new store on it, installed as gSettings.
    void reopenSettings(const QByteArray& ini);
    // Temporary files go to the folder's tmp/ (TMPDIR) until the teardown.
    void keepTempFilesInside();
    // The per-user settings (the setup PIN) go to the folder's user/; the
    // next folder's call moves them on (the path is process-wide).
    void keepUserSettingsInside();

    TestWorkDir dir;
    std::unique_ptr<TEVSettings> settings;

private:
    void openSettings();

    bool mIniWritten = true;
    bool mTmpMoved = false;
    QByteArray mPreviousTmp;
};

#endif // TERMINALFOLDER_H
