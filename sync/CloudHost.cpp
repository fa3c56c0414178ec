#include "CloudHost.h"

namespace {
CloudHost* gHost = nullptr;
}

CloudHost::~CloudHost()
{
    if (gHost == this)
        gHost = nullptr;
}

CloudHost* CloudHost::instance()
{
    return gHost;
}

void CloudHost::setInstance(CloudHost* host)
{
    gHost = host;
}
