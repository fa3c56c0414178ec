#ifndef FINGERSLIST_H
#define FINGERSLIST_H

#include "FingerData.h"

#include <QList>
#include <QObject>

// Fingerprint template descriptors handed to the screens. The terminal has no
// fingerprint reader, so the controller's list normally stays empty.
class FingersList : public QObject
{
    Q_OBJECT
public:
    explicit FingersList(QObject* parent = nullptr);

    void append(const FingerData& finger);
    void clear();

public slots:
    // A copy of the entry; an empty record for an index outside the list.
    FingerData at(int index);
    int count();
    // The entry's finger number; 0 for an index outside the list.
    uint getFinger(int idx);

private:
    QList<FingerData> mList;
};

#endif // FINGERSLIST_H
