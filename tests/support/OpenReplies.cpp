/*
 * Counts the unfinished QNetworkReply objects at any depth below root; a null root gives 0.
 */
#include "OpenReplies.h"

#include <QNetworkReply>
#include <QObject>

int openReplies(const QObject* root)
{
    int open = 0;
    if (!root)
        return open;
    const auto replies = root->findChildren<QNetworkReply*>();
    for (const QNetworkReply* reply : replies)
        open += reply->isFinished() ? 0 : 1;
    return open;
}
