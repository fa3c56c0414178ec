#ifndef USAGEFIGURES_H
#define USAGEFIGURES_H

#include "TermData.h"

#include <QList>
#include <QObject>
#include <QString>

// The terminal's usage figures (CPU, memory, disk and SD card, from
// Informator's parser) in the terminal record, the CPU figure averaged over
// the samples since the last poll of the cloud service, and the texts the
// screens show for them.
// Thread: the GUI thread. Owner: Base, which connects Informator to it.
class UsageFigures : public QObject
{
    Q_OBJECT
public:
    explicit UsageFigures(TermData& data, QObject* parent = nullptr);

    // "tid", "cpu", "ram", "hdd", "sdc" or "btime" as the screens show it;
    // "?" for a figure not measured yet, empty for another key.
    Q_INVOKABLE QString text(const QString& key) const;
    // The CPU figure becomes the average of the samples since the last call.
    void flushCpu();

signals:
    void changed();

public slots:
    void usageChanged(QString key, uint value);
    void sdCardChanged(bool isSd);
    void totalChanged(QString key, uint value);

private:
    TermData& mData;
    QList<uint> mCpuSamples;
};

#endif // USAGEFIGURES_H
