/*
 * Hands an existing file to the desktop's opener, through a replaceable process-wide instance. The
 * default is built on first use; a replacement is not owned and must outlive its use.
 */
#include "SupportTool.h"
#include "LogUnit.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

TEV_LOG_UNIT(lcSupport, "tev.support")

namespace {
SupportTool* installed = nullptr;
}

SupportTool::~SupportTool() = default;

bool SupportTool::open(const QString& absolutePath)
{
    // A folder fails this test too.
    if (!QFileInfo(absolutePath).isFile()) {
        qCWarning(lcSupport) << "SupportTool::open() - no such file:" << absolutePath;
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
