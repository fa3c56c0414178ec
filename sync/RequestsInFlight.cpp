/*
 * Files each request under its reply pointer, which serves only as a hash key, and counts requests
 * per key, so a key stays present until its last request ends.
 */
#include "RequestsInFlight.h"

void RequestsInFlight::add(const QNetworkReply* reply, const QString& key)
{
    Out out;
    out.key = key;
    out.since.start();
    mOut.insert(reply, out);
    ++mKeys[key];
}

RequestsInFlight::Ended RequestsInFlight::take(const QNetworkReply* reply)
{
    Ended ended;
    const auto it = mOut.find(reply);
    // An unknown reply changes nothing.
    if (it == mOut.end())
        return ended;
    ended.known = true;
    ended.key = it->key;
    ended.ms = it->since.elapsed();
    mOut.erase(it);
    const auto k = mKeys.find(ended.key);
    if (k != mKeys.end() && --*k <= 0)
        mKeys.erase(k);
    return ended;
}
