#ifndef UPDATEITEM_H
#define UPDATEITEM_H

#include <QString>

// One requested update: module word, installed and wanted version with their ids.
struct UpdateItem
{
    QString sw;
    QString from;
    uint fromId = 0;
    QString to;
    uint toId = 0;
};

#endif // UPDATEITEM_H
