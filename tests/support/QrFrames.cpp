#include "QrFrames.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

QImage QrFrames::frame(const QString& text)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    QProcess qrencode;
    // The text goes in as an argument of its own: nothing of it is read by a shell.
    qrencode.start(QStringLiteral("qrencode"),
                   {QStringLiteral("-o"), png, QStringLiteral("-s"), QStringLiteral("4"), QStringLiteral("-m"),
                    QStringLiteral("2"), QStringLiteral("-8"), QStringLiteral("--"), text});
    if (!qrencode.waitForFinished(30000) || qrencode.exitCode() != 0)
        return QImage();
    const QImage code(png);
    if (code.isNull())
        return QImage();
    QImage out(320, 240, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(QPoint((320 - code.width()) / 2, (240 - code.height()) / 2), code);
    p.end();
    return out;
}
