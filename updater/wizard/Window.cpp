/*
 * Joins the wizard's form to the steps that do the work. Taps go from the buttons to WizardSteps,
 * and results come back as signals of its WizardPage, which set the labels, buttons and icons
 * here. The bindings are made in the constructor, so the form already follows the page model when
 * init() starts the steps. A language change goes the other way round: the form is translated
 * first and the steps then put their own texts back over it.
 */
#include "Window.h"

#include "LogUnit.h"
#include "StagedApply.h"
#include "TerminalPanel.h"
#include "WindowForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

TEV_LOG_UNIT(lcWindow, "updater.window")

Window::Window(QWidget* parent)
    : QDialog(parent)
    , ui(new WindowForm)
    , mRoller(new QMovie(QStringLiteral(":/images/roller.gif")))
    , mOkPicture(QStringLiteral(":/images/ok.png"))
    , mFailPicture(QStringLiteral(":/images/nook.png"))
    , mSteps(new WizardSteps(this))
{
    ui->setupUi(this);
    // The form's own text is the first ready text; it exists only once setupUi() has made the
    // label.
    mSteps->page()->setReadyText(ui->labUpdate->text());
    bindSteps();
    bindButtons();
    setWindowFlags(Qt::CustomizeWindowHint);
    loadStyleSheet();
}

// mSteps is also a child of this window, but children are deleted only after this body has run,
// when the form object would be gone. Deleting it here takes it off the child list, so it is not
// deleted twice. The movie has no parent and needs its own delete.
Window::~Window()
{
    delete mSteps; // before the form it shows on
    delete ui;
    delete mRoller;
}

void Window::loadStyleSheet()
{
    QFile file(QStringLiteral(":/skin/ozr.qss"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcWindow) << "styleSheet not set!";
        return;
    }
    QByteArray bytes = file.readAll();
    // Only the text before the first zero byte is used: one at index 3 leaves bytes 0 to 2.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    file.close();
    qApp->setStyleSheet(QString::fromLatin1(bytes));
}

void Window::init()
{
    init(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
}

void Window::init(const QStringList& arguments, const QString& programDir)
{
    // Before the steps read the verbosity from the settings: at every level.
    qCDebug(lcWindow) << "Window::init()";
    // Connected here and not with the other buttons, so a tap on this one does nothing before
    // init(). A second call of init() would connect it again, and one tap would then run next()
    // twice.
    connect(ui->butUpdNext, &QPushButton::clicked, mSteps, &WizardSteps::next);
    mSteps->init(arguments, programDir);
    // The terminal hands its own program's update over: the wizard shows on
    // the terminal's panel. Any other module's is the suite's dialog.
    if (mSteps->run().module.compare(StagedApply::moduleTitle(), Qt::CaseInsensitive) == 0 && QGuiApplication::primaryScreen())
        TerminalPanel(QGuiApplication::primaryScreen()->geometry()).apply(this, ui);
    mRoller->start();
}

// What the page model says, on the form; the run's events.
void Window::bindSteps()
{
    WizardPage* p = mSteps->page();
    connect(p, &WizardPage::statusChanged, ui->labUpdate, &QLabel::setText);
    connect(p, &WizardPage::versionTextChanged, ui->labVersion, &QLabel::setText);
    connect(p, &WizardPage::versionShownChanged, ui->labVersion, &QLabel::setVisible);
    connect(p, &WizardPage::namesChanged, this, [this, p]() {
        ui->labTitle->setText(p->title());
        ui->labListTitle->setText(p->listTitle());
    });
    connect(p, &WizardPage::doneTextChanged, ui->labDone, &QLabel::setText);
    connect(p, &WizardPage::updatesTextChanged, ui->labUpdates, &QLabel::setText);
    connect(p, &WizardPage::updatesListShownChanged, ui->labUpds, &QLabel::setVisible);
    connect(p, &WizardPage::runTextChanged, ui->cbRunOZR, &QCheckBox::setText);
    connect(p, &WizardPage::runCheckedChanged, ui->cbRunOZR, &QCheckBox::setChecked);
    // Any page other than DonePage shows the update page.
    connect(p, &WizardPage::shownPageChanged, this, [this](WizardPage::Page page) {
        ui->stack->setCurrentWidget(page == WizardPage::DonePage ? ui->page_done : ui->page_update);
    });
    connect(p, &WizardPage::nextTextChanged, ui->butUpdNext, &QPushButton::setText);
    connect(p, &WizardPage::nextEnabledChanged, ui->butUpdNext, &QPushButton::setEnabled);
    connect(p, &WizardPage::doneEnabledChanged, ui->butDone, &QPushButton::setEnabled);
    connect(p, &WizardPage::supportEnabledChanged, ui->butSupport, &QPushButton::setEnabled);
    connect(p, &WizardPage::autoRunShownChanged, this, [this](bool shown) {
        if (shown)
            ui->labelAuto->setMovie(mRoller);
    });
    connect(p, &WizardPage::stepIconChanged, this, &Window::showStepIcon);
    connect(p, &WizardPage::captionsChanged, this, &Window::showCaptions);
    // The language is taken at once, so that the window is laid out with it when first shown.
    connect(mSteps, &WizardSteps::translationInstalled, this,
            [this]() { QCoreApplication::sendPostedEvents(this, QEvent::LanguageChange); });
    // Accepting closes the dialog with a result; the ending signal below merely stops the
    // animation and hides the window.
    connect(mSteps, &WizardSteps::accepted, this, &QDialog::accept);
    connect(mSteps, &WizardSteps::ending, this, [this]() {
        mRoller->stop();
        hide();
    });
}

// The taps, to the steps; the run box, to the page model.
void Window::bindButtons()
{
    connect(ui->butDone, &QPushButton::clicked, mSteps, &WizardSteps::done);
    connect(ui->butSupport, &QPushButton::clicked, mSteps, &WizardSteps::support);
    // The box and the page model set each other. This does not run in circles, because toggled is
    // sent only when the box's state really changes.
    connect(ui->cbRunOZR, &QCheckBox::toggled, mSteps->page(), &WizardPage::setRunChecked);
}

// Rows count from 1, so row 1 is label_upd1 at index 0. The row is not checked: it must lie
// between 1 and 6. Rows at work share the one movie and so turn in step; setting a pixmap takes
// the movie off its label again, and an empty pixmap clears the row.
void Window::showStepIcon(int row, WizardPage::Icon icon)
{
    QLabel* const labels[] = {ui->label_upd1, ui->label_upd2, ui->label_upd3,
                              ui->label_upd4, ui->label_upd5, ui->label_upd6};
    QLabel* label = labels[row - 1];
    switch (icon) {
    case WizardPage::Working: label->setMovie(mRoller); break;
    case WizardPage::Succeeded: label->setPixmap(mOkPicture); break;
    case WizardPage::Failed: label->setPixmap(mFailPicture); break;
    default: label->setPixmap(QPixmap()); break;
    }
    // Draws at once instead of waiting for the event loop, so the new icon shows even when the
    // step goes on working in this thread.
    label->repaint();
}

void Window::showCaptions()
{
    // Needs at least WizardPage::Rows entries, since the loop below indexes it up to that number.
    QLabel* const captions[] = {ui->labUpd1, ui->labUpd2, ui->labUpd3, ui->labUpd4, ui->labUpd5, ui->labUpd6};
    for (int row = 1; row <= WizardPage::Rows; ++row)
        captions[row - 1]->setEnabled(mSteps->page()->captionEnabled(row));
}

void Window::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Resets the form's texts to their translated defaults, so it has to come before the steps
        // and the page write theirs.
        ui->retranslateUi(this);
        // The steps' texts anew (they show themselves); the page's text as a
        // step left it, or the form's until the module is known.
        mSteps->retranslate();
        // Once a step has started, its status replaces the default text. Before that, with no
        // module known, the newly translated default becomes the ready text; with a module known,
        // the label is left as retranslate() made it.
        if (mSteps->page()->stepStarted())
            ui->labUpdate->setText(mSteps->page()->status());
        else if (mSteps->run().module.isEmpty())
            mSteps->page()->setReadyText(ui->labUpdate->text());
    }
    QDialog::changeEvent(event);
}

// Reached by the Escape key too, as in any QDialog. The dialog is hidden with its rejected result
// first, and then the steps are told to quit with 0.
void Window::reject()
{
    QDialog::reject();
    mSteps->quit(0);
}
