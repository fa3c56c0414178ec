#ifndef QRREADER_H
#define QRREADER_H

#include <QImage>
#include <QObject>
#include <QThread>

class QrDecoder;

// Reads the camera's pictures for a QR code on a worker thread of its own,
// with the decoder it takes over. read() returns at once: the picture goes to
// the worker when it is free, or waits in place of the picture that waited
// before (which is dropped), so the worker always reads the newest picture
// and never falls behind the camera. Every picture read comes back as
// decoded() on the reader's own thread, with the code's text (empty for none).
// Lives in the thread that made it; its parent owns it.
class QrReader : public QObject
{
    Q_OBJECT
public:
    // Takes the decoder over: it becomes the worker's child, whatever its parent was.
    explicit QrReader(QrDecoder* decoder, QObject* parent = nullptr);
    ~QrReader() override;

    QrDecoder* decoder() const { return mDecoder; }
    // Hands the picture over; a null picture is ignored.
    void read(const QImage& picture);
    // A picture is being read or waits to be.
    bool isBusy() const { return mBusy || !mWaiting.isNull(); }
    // Pictures dropped for a newer one since the start.
    int dropped() const { return mDropped; }

signals:
    void decoded(const QString& text);

private:
    void post(const QImage& picture);
    void done(const QString& text);

    QrDecoder* mDecoder = nullptr;
    QThread mThread;
    QObject* mWorker = nullptr;  // lives on mThread; holds the decoder
    bool mBusy = false;
    QImage mWaiting;
    int mDropped = 0;
};

#endif // QRREADER_H
