#include "SupportTool.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
SupportTool* installed = nullptr;
}

SupportTool::~SupportTool() = default;

bool SupportTool::open(const QString& absolutePath)
{
    if (!QFileInfo(absolutePath).isFile()) {
        qWarning() << "SupportTool::open() - no such file:" << absolutePath;
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(absolutePath));
}

SupportTool* SupportTool::instance()
{
    static SupportTool desktop;
    return installed ? installed : &desktop;
}

void SupportTool::setInstance(SupportTool* tool)
{
    installed = tool;
}
