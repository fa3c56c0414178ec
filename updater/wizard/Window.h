#ifndef WINDOW_H
#define WINDOW_H

#include "WizardSteps.h"

#include <QDialog>
#include <QPixmap>
#include <QStringList>

class QMovie;
class WindowForm;

// The update wizard's dialog: its form, pictures and style, bound to the
// steps of the run (WizardSteps), which it owns: what their page model
// (WizardPage) says is shown, the taps on Continue, Done and Support are
// handed to the steps, and the run box to the page model. The terminal's own update fills its panel (TerminalPanel).
// main() owns it.
class Window : public QDialog
{
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    // Prepares the run from the program's arguments and folder.
    void init();
    void init(const QStringList& arguments, const QString& programDir);

    // The run's steps and state (set its handlers and timing before init()).
    WizardSteps* steps() const { return mSteps; }
    // The widgets, and the picture of a failed step.
    WindowForm* form() const { return ui; }
    QPixmap failPicture() const { return mFailPicture; }

    // True when the option GUI is on or auto is off (the window is shown).
    bool showsWindow() const { return mSteps->showsWindow(); }

    // "X" and Escape: nothing is deleted or started, and the program ends.
    void reject() override;

    // Exit codes besides 0 (every package applied) and 5 (invalid range).
    enum ExitCode { ExitIncomplete = WizardSteps::ExitIncomplete };

protected:
    void changeEvent(QEvent* event) override;

private:
    void bindSteps();
    void bindButtons();
    void showStepIcon(int row, WizardPage::Icon icon);
    void showCaptions();
    void loadStyleSheet();

    WindowForm* ui = nullptr;
    QMovie* mRoller = nullptr;
    QPixmap mOkPicture;
    QPixmap mFailPicture;
    WizardSteps* mSteps = nullptr;
};

#endif // WINDOW_H
