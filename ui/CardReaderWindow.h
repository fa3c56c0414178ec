#ifndef CARDREADERWINDOW_H
#define CARDREADERWINDOW_H

#include <QMutex>
#include <QQuickWindow>
#include <QString>

class QKeyEvent;
class QTimer;

// The top-level window of the user interface. The badge reader is a keyboard
// wedge: it types the card number as digit key strokes (usually followed by
// Enter) into the focused window. This window collects those strokes and turns
// each run into one card code: upper-case hexadecimal, optionally byte-flipped
// and cut to a configured number of digits, announced by cardCodeReaded().
// Registered for QML as CRWindow 2.0 in the module "com.zorvandek.tev".
// Shown maximised or full screen, the window takes the screen's area itself,
// also where no window manager acts on that request (a bare X server).
class CardReaderWindow : public QQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(bool flipCardCode READ flipCardCode WRITE setFlipCardCode NOTIFY flipCardCodeChanged)
    // QML cannot assign an 8-bit property: the limit travels as uint and is
    // narrowed to its low 8 bits by setCardCodeLimit.
    Q_PROPERTY(uint cardCodeLimit READ cardCodeLimit WRITE setCardCodeLimit NOTIFY cardCodeLimitChanged)
    Q_PROPERTY(bool trimCodeRightmost READ trimCodeRightmost WRITE setTrimCodeRightmost
                       NOTIFY trimCodeRightmostChanged)
    Q_PROPERTY(uint readerType MEMBER readerType WRITE setReaderType)
    Q_PROPERTY(int timeoutInterval MEMBER timeoutInterval WRITE setTimeoutInterval)

public:
    explicit CardReaderWindow(QWindow* parent = nullptr);
    ~CardReaderWindow() override;

    // Registers the type for QML: CRWindow 2.0 in "com.zorvandek.tev", with
    // the WallClockTimer the screens in the window use.
    static void registerQmlType();

    bool flipCardCode() const { return mFlipCardCode; }
    uchar cardCodeLimit() const { return mCardCodeLimit; }
    bool trimCodeRightmost() const { return mTrimCodeRightmost; }

    void setReaderType(uint type);
    void setTimeoutInterval(int interval);

    // Ends the code collected so far (an end key or the gap timer).
    void processCardCode();
    // Numeric value of a raw code (decimal digits, or two-digit character codes for reader type 2).
    quint64 convertRawCode(const QString& raw, bool* ok) const;
    // Reverses the byte order of a hexadecimal text ("0A1B2C" -> "2C1B0A"); an odd text is padded with "0" first.
    static QString flipBytes(const QString& hex);

signals:
    void cardCodeReaded(QString code);
    void flipCardCodeChanged(bool flipCardCode);
    void cardCodeLimitChanged(uchar cardCodeLimit);
    void trimCodeRightmostChanged(bool trimCodeRightmost);

public slots:
    void setFlipCardCode(bool flipCardCode);
    void setCardCodeLimit(uchar cardCodeLimit);
    void setTrimCodeRightmost(bool trimCodeRightmost);

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private slots:
    void timeout();
    void fitScreen(Qt::WindowState state);

private:
    friend class TestCardReader;

    QString rawCode;
    QString cardCode;
    bool mFlipCardCode = false;
    uchar mCardCodeLimit = 10;
    bool mTrimCodeRightmost = true;
    QMutex mKeyMutex;
    QTimer* mGapTimer = nullptr;
    uint readerType = 0;
    int timeoutInterval = 100;
};

#endif // CARDREADERWINDOW_H
