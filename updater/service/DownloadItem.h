#ifndef DOWNLOADITEM_H
#define DOWNLOADITEM_H

#include <QByteArray>
#include <QList>
#include <QString>

// One package file of an update: version id and text, address, downloader
// job and completion code, and where it was saved.
struct DownloadItem
{
    uint vid = 0;
    QString ver;
    QString url;
    int jobID = 0;
    int errCode = 0;
    QString errText; // the network layer's text of a failed transfer
    QList<int> sslCodes; // why its certificate was refused (QSslError::SslError)
    QString path;
    // Checks the list may carry: size in bytes (-1: none) and SHA-256 (hex, empty: none).
    qint64 size = -1;
    QByteArray sha256;
};

#endif // DOWNLOADITEM_H
