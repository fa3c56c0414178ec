#include "Window.h"

#include "StagedApply.h"
#include "TerminalPanel.h"
#include "WindowForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

Window::Window(QWidget* parent)
    : QDialog(parent)
    , ui(new WindowForm)
    , mRoller(new QMovie(QStringLiteral(":/images/roller.gif")))
    , mOkPicture(QStringLiteral(":/images/ok.png"))
    , mFailPicture(QStringLiteral(":/images/nook.png"))
    , mSteps(new WizardSteps(this))
{
    ui->setupUi(this);
    mSteps->setReadyText(ui->labUpdate->text());
    bindSteps();
    bindButtons();
    setWindowFlags(Qt::CustomizeWindowHint);
    loadStyleSheet();
}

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
        qWarning() << "styleSheet not set!";
        return;
    }
    QByteArray bytes = file.readAll();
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
    qDebug() << "Window::init()";
    connect(ui->butUpdNext, &QPushButton::clicked, mSteps, &WizardSteps::next);
    mSteps->init(arguments, programDir);
    // The terminal hands its own program's update over: the wizard shows on
    // the terminal's panel. Any other module's is the suite's dialog.
    if (mSteps->run().module.compare(StagedApply::moduleTitle(), Qt::CaseInsensitive) == 0 && QGuiApplication::primaryScreen())
        TerminalPanel(QGuiApplication::primaryScreen()->geometry()).apply(this, ui);
    mRoller->start();
}

// What the steps say, on the form.
void Window::bindSteps()
{
    WizardSteps* s = mSteps;
    connect(s, &WizardSteps::statusChanged, ui->labUpdate, &QLabel::setText);
    connect(s, &WizardSteps::versionTextChanged, ui->labVersion, &QLabel::setText);
    connect(s, &WizardSteps::versionShownChanged, ui->labVersion, &QLabel::setVisible);
    connect(s, &WizardSteps::namesChanged, this, [this]() {
        ui->labTitle->setText(mSteps->title());
        ui->labListTitle->setText(mSteps->listTitle());
    });
    connect(s, &WizardSteps::doneTextChanged, ui->labDone, &QLabel::setText);
    connect(s, &WizardSteps::updatesTextChanged, ui->labUpdates, &QLabel::setText);
    connect(s, &WizardSteps::updatesListShownChanged, ui->labUpds, &QLabel::setVisible);
    connect(s, &WizardSteps::runTextChanged, ui->cbRunOZR, &QCheckBox::setText);
    connect(s, &WizardSteps::runCheckedChanged, ui->cbRunOZR, &QCheckBox::setChecked);
    connect(s, &WizardSteps::pageChanged, this, [this](WizardSteps::Page page) {
        ui->stack->setCurrentWidget(page == WizardSteps::DonePage ? ui->page_done : ui->page_update);
    });
    connect(s, &WizardSteps::nextTextChanged, ui->butUpdNext, &QPushButton::setText);
    connect(s, &WizardSteps::nextEnabledChanged, ui->butUpdNext, &QPushButton::setEnabled);
    connect(s, &WizardSteps::doneEnabledChanged, ui->butDone, &QPushButton::setEnabled);
    connect(s, &WizardSteps::supportEnabledChanged, ui->butSupport, &QPushButton::setEnabled);
    connect(s, &WizardSteps::autoRunShownChanged, this, [this](bool shown) {
        if (shown)
            ui->labelAuto->setMovie(mRoller);
    });
    connect(s, &WizardSteps::stepIconChanged, this, &Window::showStepIcon);
    connect(s, &WizardSteps::captionsChanged, this, &Window::showCaptions);
    // The language is taken at once, so that the window is laid out with it when first shown.
    connect(s, &WizardSteps::translationInstalled, this,
            [this]() { QCoreApplication::sendPostedEvents(this, QEvent::LanguageChange); });
    connect(s, &WizardSteps::accepted, this, &QDialog::accept);
    connect(s, &WizardSteps::ending, this, [this]() {
        mRoller->stop();
        hide();
    });
}

// The taps, to the steps.
void Window::bindButtons()
{
    connect(ui->butDone, &QPushButton::clicked, mSteps, &WizardSteps::done);
    connect(ui->butSupport, &QPushButton::clicked, mSteps, &WizardSteps::support);
    connect(ui->cbRunOZR, &QCheckBox::toggled, mSteps, &WizardSteps::setRunChecked);
}

void Window::showStepIcon(int row, WizardSteps::Icon icon)
{
    QLabel* const labels[] = {ui->label_upd1, ui->label_upd2, ui->label_upd3,
                              ui->label_upd4, ui->label_upd5, ui->label_upd6};
    QLabel* label = labels[row - 1];
    switch (icon) {
    case WizardSteps::Working: label->setMovie(mRoller); break;
    case WizardSteps::Succeeded: label->setPixmap(mOkPicture); break;
    case WizardSteps::Failed: label->setPixmap(mFailPicture); break;
    default: label->setPixmap(QPixmap()); break;
    }
    label->repaint();
}

void Window::showCaptions()
{
    QLabel* const captions[] = {ui->labUpd1, ui->labUpd2, ui->labUpd3, ui->labUpd4, ui->labUpd5, ui->labUpd6};
    for (int row = 1; row <= WizardSteps::Rows; ++row)
        captions[row - 1]->setEnabled(mSteps->captionEnabled(row));
}

void Window::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The steps' texts anew (they show themselves); the page's text as a
        // step left it, or the form's until the module is known.
        mSteps->retranslate();
        if (mSteps->stepStarted())
            ui->labUpdate->setText(mSteps->status());
        else if (mSteps->run().module.isEmpty())
            mSteps->setReadyText(ui->labUpdate->text());
    }
    QDialog::changeEvent(event);
}

void Window::reject()
{
    QDialog::reject();
    mSteps->quit(0);
}
