#ifndef INFORMATOR_H
#define INFORMATOR_H

#include <QMap>
#include <QObject>
#include <QString>

// Program version texts, start time and the last usage figures per resource
// ("RAM", "CPU", "HDD", "SDC"). The program measures nothing itself: the
// figures change only when a measuring source calls parsedData().
class Informator : public QObject
{
    Q_OBJECT
public:
    explicit Informator(QString appPath, QObject* parent = nullptr);
    ~Informator() override;

    static constexpr uint NOT_MEASURED_USAGE = 200;
    static constexpr uint NOT_MEASURED_TOTAL = 0xFFFFFFFFu;

signals:
    void usageChanged(QString key, uint value);
    void totalChanged(QString key, uint value);
    void sdCardPresentChanged(bool present);
    void parserStart();
    void parserStop();

public slots:
    QString appVer();
    QString appBuild();
    QString gitRev();
    uint parseBootTime();
    void doParse();

private slots:
    void parsedData(QString key, uint total, uint used);

private:
    QString mAppPath;
    QMap<QString, uint> mUsage;
    QMap<QString, uint> mTotals;
    bool mSdPresent = false;
};

#endif // INFORMATOR_H
