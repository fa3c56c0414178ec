#ifndef INPLACEAPPLY_H
#define INPLACEAPPLY_H

#include "FolderSwitch.h"
#include "PackageApply.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>

struct DownloadItem;

// The wizard's own switch of the program folder, when the system does not
// do it for the wizard: PackageApply over the downloaded packages, going on
// after a problem so that the log names every one, with the wizard's log
// lines and page words (its translation context, "Window"). A program that
// still runs from the folder stops it before anything is prepared. Made by
// the wizard (Window) for one apply step, in the GUI thread; the progress
// call keeps its events running.
class InPlaceApply
{
    Q_DECLARE_TR_FUNCTIONS(Window)
public:
    InPlaceApply(const QString& installDir, int unpackLimitMs);

    // Watches the steps of the switch (see FolderSwitch::setObserver and setExchange).
    void setSwitchObserver(FolderSwitch::Observer observer, bool exchange);
    // Called after each listing (0) and each unpacked package (how many so far).
    void setProgress(std::function<void(int)> progress) { mProgress = std::move(progress); }

    // Builds the new tree and switches it in: true when switched; else the
    // program folder is unchanged and problem() says why.
    bool run(const QString& sevenZip, const QList<DownloadItem>& downloads, const QString& from, const QString& to);
    // The first problem, in the page's words.
    QString problem() const { return mProblem; }

private:
    void fail(const QString& logged, const QString& shown);
    void failed(const PackageApply::Problem& problem, const QString& name);

    QString mInstallDir;
    int mUnpackLimitMs;
    FolderSwitch::Observer mObserver;
    bool mExchange = true;
    std::function<void(int)> mProgress;
    QString mProblem;
};

#endif // INPLACEAPPLY_H
