/*
 * Stores the page's state and tells listeners about changes by signal. The setters write the
 * member first and emit afterwards, so a slot that reads the property back gets the new value. The
 * switches setVersionShown(), setUpdatesListShown() and setRunChecked() drop an equal value, while
 * the text setters emit even when nothing changed.
 */
#include "WizardPage.h"

WizardPage::WizardPage(QObject* parent)
    : QObject(parent)
{
}

void WizardPage::setStatus(const QString& text)
{
    // From now on stepStarted() is true and nothing sets it back; WizardSteps::setGuiNames() then
    // leaves the status text alone.
    mStepStarted = true;
    mStatus = text;
    emit statusChanged(mStatus);
}

void WizardPage::setReadyText(const QString& text)
{
    // mStepStarted stays as it is, so this text can be written again after a change of language or
    // module.
    mStatus = text;
    emit statusChanged(text);
}

void WizardPage::setStepIcon(int row, int icon)
{
    if (row < 1 || row > Rows)
        return;
    // A number outside the enum, such as 4 or -1, is stored as NoIcon, and the signal carries the
    // stored value.
    mIcons[row] = icon >= NoIcon && icon <= Failed ? Icon(icon) : NoIcon;
    emit stepIconChanged(row, mIcons[row]);
}

void WizardPage::enableStepCaptions(bool check, bool service)
{
    mCaptions[1] = true;
    mCaptions[2] = true;
    mCaptions[5] = true;
    // With check off and service on, captions 1, 2, 4, 5 and 6 are enabled.
    mCaptions[3] = check;
    mCaptions[4] = service;
    mCaptions[6] = service;
    emit captionsChanged();
}

void WizardPage::setNames(const QString& title, const QString& listTitle)
{
    mTitle = title;
    mListTitle = listTitle;
    emit namesChanged();
}

void WizardPage::setVersionText(const QString& text)
{
    mVersionText = text;
    emit versionTextChanged(text);
}

void WizardPage::setVersionShown(bool shown)
{
    if (mVersionShown == shown)
        return;
    mVersionShown = shown;
    emit versionShownChanged(shown);
}

void WizardPage::setDoneText(const QString& text)
{
    mDoneText = text;
    emit doneTextChanged(text);
}

void WizardPage::setUpdatesText(const QString& text)
{
    mUpdatesText = text;
    emit updatesTextChanged(text);
}

void WizardPage::setUpdatesListShown(bool shown)
{
    if (mUpdatesListShown == shown)
        return;
    mUpdatesListShown = shown;
    emit updatesListShownChanged(shown);
}

void WizardPage::setRunText(const QString& text)
{
    mRunText = text;
    emit runTextChanged(text);
}

void WizardPage::setRunChecked(bool checked)
{
    // The box and this property set each other; an equal value stops here and ends the round.
    if (mRunChecked == checked)
        return;
    mRunChecked = checked;
    emit runCheckedChanged(checked);
}

void WizardPage::setShownPage(Page page)
{
    mPage = page;
    emit shownPageChanged(page);
}

void WizardPage::setNextText(const QString& text)
{
    mNextText = text;
    emit nextTextChanged(text);
}

void WizardPage::setNextEnabled(bool enabled)
{
    mNextEnabled = enabled;
    emit nextEnabledChanged(enabled);
}

void WizardPage::setDoneEnabled(bool enabled)
{
    mDoneEnabled = enabled;
    emit doneEnabledChanged(enabled);
}

void WizardPage::setSupportEnabled(bool enabled)
{
    mSupportEnabled = enabled;
    emit supportEnabledChanged(enabled);
}

void WizardPage::showAutoRun()
{
    if (mAutoRunShown)
        return;
    mAutoRunShown = true;
    emit autoRunShownChanged(true);
}
