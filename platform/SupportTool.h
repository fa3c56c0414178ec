#ifndef SUPPORTTOOL_H
#define SUPPORTTOOL_H

#include <QString>

// Opens the remote-support tool that ships in the working directory through
// the desktop's URL opener. Tests install a recording fake.
class SupportTool
{
public:
    virtual ~SupportTool();

    // Opens the file (an absolute path); false when it is missing or the opener refused it.
    virtual bool open(const QString& absolutePath);

    static SupportTool* instance();
    static void setInstance(SupportTool* tool);
};

#endif // SUPPORTTOOL_H
