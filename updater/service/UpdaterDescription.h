#ifndef UPDATERDESCRIPTION_H
#define UPDATERDESCRIPTION_H

#include "UpdateItem.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

class QJsonObject;
class QUrl;

// What an update asks for, as the terminal hands it to the wizard: the
// description file (JSON: "updates" and "options") and the plain words and
// versions in it. Static, any thread; the texts belong to the wizard's
// translation context ("Window").
class UpdaterDescription
{
    Q_DECLARE_TR_FUNCTIONS(Window)
public:
    // The run's options; read() changes only those the description gives.
    struct Options
    {
        bool autoRun;
        bool gui;
        bool service;
        bool remove;     // the description file is removed at the end
        bool check;
        bool runEnabled;
        QString runTitle;
        QString runPath;
    };

    // Reads the description at path: its updates (those with plain words
    // only) into pendingUpdates, its options into options. False, with
    // problem set in the page's words (when not set already), when it
    // cannot be used.
    static bool read(const QString& path, QList<UpdateItem>* pendingUpdates, Options* options, QString* problem);
    // Whether the description at path asks for an automatic run without window.
    static bool descriptionRunsHeadless(const QString& path);

    // Display title of a module word ("ozr" -> "OZR", "x.e2" -> its module name).
    static QString moduleTitle(const QString& word);
    // Plain token of letters, digits, ".", "_" and "-".
    static bool isPlainToken(const QString& text);
    // File name of the package at position index (from 1) for url.
    static QString packageFileName(int index, const QUrl& url);

private:
    static void readOptions(const QJsonObject& root, Options* options);
};

#endif // UPDATERDESCRIPTION_H
