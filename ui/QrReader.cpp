/*
 * Passes pictures to a worker thread and texts back through queued calls, so mBusy and mWaiting
 * are touched on the reader's own thread alone and need no lock.
 */
#include "QrReader.h"
#include "QrDecoder.h"

QrReader::QrReader(QrDecoder* decoder, QObject* parent)
    : QObject(parent)
    , mDecoder(decoder)
{
    mThread.setObjectName(QStringLiteral("qr"));
    mWorker = new QObject;
    // Parented before the move, since moveToThread() takes an object's children along.
    mDecoder->setParent(mWorker);
    mWorker->moveToThread(&mThread);
    mThread.start();
}

QrReader::~QrReader()
{
    mThread.quit();
    // After this no decode runs, so the worker and its decoder can be deleted here.
    mThread.wait();
    delete mWorker;
}

void QrReader::read(const QImage& picture)
{
    if (picture.isNull())
        return;
    if (mBusy) {
        if (!mWaiting.isNull())
            ++mDropped;
        mWaiting = picture;
        return;
    }
    post(picture);
}

void QrReader::post(const QImage& picture)
{
    mBusy = true;
    QrDecoder* decoder = mDecoder;
    QMetaObject::invokeMethod(
            mWorker,
            [this, decoder, picture]() {
                const QString text = decoder->decode(picture);
                QMetaObject::invokeMethod(this, [this, text]() { done(text); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
}

void QrReader::done(const QString& text)
{
    mBusy = false;
    if (!mWaiting.isNull()) {
        const QImage next = mWaiting;
        mWaiting = QImage();
        post(next);
    }
    // Emitted last, so a slot that calls read() finds the state settled.
    emit decoded(text);
}
