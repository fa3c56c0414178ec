#ifndef WIZARDPAGE_H
#define WIZARDPAGE_H

#include <QObject>
#include <QString>
#include <QVector>

// What the update wizard's page shows: which page, the titles and texts, the
// pictures beside the step captions, and the state of its buttons and of
// the run box. The steps (WizardSteps) write it; the dialog (Window) binds
// its widgets to the properties and signals and hands the run box back.
class WizardPage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionTextChanged)
    Q_PROPERTY(bool versionShown READ versionShown NOTIFY versionShownChanged)
    Q_PROPERTY(QString title READ title NOTIFY namesChanged)
    Q_PROPERTY(QString listTitle READ listTitle NOTIFY namesChanged)
    Q_PROPERTY(QString doneText READ doneText NOTIFY doneTextChanged)
    Q_PROPERTY(QString updatesText READ updatesText NOTIFY updatesTextChanged)
    Q_PROPERTY(bool updatesListShown READ updatesListShown NOTIFY updatesListShownChanged)
    Q_PROPERTY(QString runText READ runText NOTIFY runTextChanged)
    Q_PROPERTY(bool runChecked READ runChecked WRITE setRunChecked NOTIFY runCheckedChanged)
    Q_PROPERTY(Page shownPage READ shownPage NOTIFY shownPageChanged)
    Q_PROPERTY(QString nextText READ nextText NOTIFY nextTextChanged)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY nextEnabledChanged)
    Q_PROPERTY(bool doneEnabled READ doneEnabled NOTIFY doneEnabledChanged)
    Q_PROPERTY(bool supportEnabled READ supportEnabled NOTIFY supportEnabledChanged)
    Q_PROPERTY(bool autoRunShown READ autoRunShown NOTIFY autoRunShownChanged)
public:
    // The page shown, and the picture beside a step's caption.
    enum Page { UpdatePage, DonePage };
    Q_ENUM(Page)
    enum Icon { NoIcon, Working, Succeeded, Failed };
    Q_ENUM(Icon)
    // The step captions and their pictures, 1 to 6 from the top: list,
    // download, process check, service stop, apply, service start.
    static constexpr int Rows = 6;

    explicit WizardPage(QObject* parent = nullptr);

    QString status() const { return mStatus; }
    // A step wrote the status text (before: the first page's text).
    bool stepStarted() const { return mStepStarted; }
    QString versionText() const { return mVersionText; }
    bool versionShown() const { return mVersionShown; }
    QString title() const { return mTitle; }
    QString listTitle() const { return mListTitle; }
    QString doneText() const { return mDoneText; }
    QString updatesText() const { return mUpdatesText; }
    bool updatesListShown() const { return mUpdatesListShown; }
    QString runText() const { return mRunText; }
    bool runChecked() const { return mRunChecked; }
    Page shownPage() const { return mPage; }
    QString nextText() const { return mNextText; }
    bool nextEnabled() const { return mNextEnabled; }
    bool doneEnabled() const { return mDoneEnabled; }
    bool supportEnabled() const { return mSupportEnabled; }
    bool autoRunShown() const { return mAutoRunShown; }
    Icon stepIcon(int row) const { return mIcons.value(row, NoIcon); }
    bool captionEnabled(int row) const { return mCaptions.value(row, false); }

    // The status text as a step writes it, and the first page's text until
    // a step or the module's names write it (the dialog's form has it).
    void setStatus(const QString& text);
    void setReadyText(const QString& text);
    // The picture beside row's caption (an Icon's value; others: none).
    void setStepIcon(int row, int icon);
    // The captions of the steps a run takes: the process check and the
    // service's two steps only when they are on.
    void enableStepCaptions(bool check, bool service);
    void setNames(const QString& title, const QString& listTitle);
    void setVersionText(const QString& text);
    void setVersionShown(bool shown);
    void setDoneText(const QString& text);
    void setUpdatesText(const QString& text);
    void setUpdatesListShown(bool shown);
    void setRunText(const QString& text);
    void setShownPage(Page page);
    void setNextText(const QString& text);
    void setNextEnabled(bool enabled);
    void setDoneEnabled(bool enabled);
    void setSupportEnabled(bool enabled);
    void showAutoRun();

public slots:
    // The run box, as the user ticks it or the run's options set it.
    void setRunChecked(bool checked);

signals:
    void statusChanged(const QString& text);
    void versionTextChanged(const QString& text);
    void versionShownChanged(bool shown);
    void namesChanged();
    void doneTextChanged(const QString& text);
    void updatesTextChanged(const QString& text);
    void updatesListShownChanged(bool shown);
    void runTextChanged(const QString& text);
    void runCheckedChanged(bool checked);
    void shownPageChanged(WizardPage::Page page);
    void nextTextChanged(const QString& text);
    void nextEnabledChanged(bool enabled);
    void doneEnabledChanged(bool enabled);
    void supportEnabledChanged(bool enabled);
    void autoRunShownChanged(bool shown);
    void stepIconChanged(int row, WizardPage::Icon icon);
    void captionsChanged();

private:
    QString mStatus;
    bool mStepStarted = false;
    QString mVersionText;
    bool mVersionShown = true;
    QString mTitle;
    QString mListTitle;
    QString mDoneText;
    QString mUpdatesText;
    bool mUpdatesListShown = true;
    QString mRunText;
    bool mRunChecked = true;
    Page mPage = UpdatePage;
    QString mNextText;
    bool mNextEnabled = true;
    bool mDoneEnabled = false;
    bool mSupportEnabled = true;
    bool mAutoRunShown = false;
    QVector<Icon> mIcons = QVector<Icon>(Rows + 1, NoIcon);   // by row, 1 to Rows
    QVector<bool> mCaptions = QVector<bool>(Rows + 1, false);
};

#endif // WIZARDPAGE_H
