#include "TerminalPanel.h"

#include "WindowForm.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFormLayout>
#include <QPushButton>

#include <cmath>

TerminalPanel::TerminalPanel(const QRect& screen)
    : mScreen(screen)
    , mLandscape(screen.width() > screen.height())
{
    const qreal width = qMax(1, screen.width());
    const qreal height = qMax(1, screen.height());
    if (mLandscape) {
        const qreal r = qMin(width / 1280, height / 800);
        mUnit = r > 1 ? std::pow(r, 1.6) : 1;
    } else {
        mUnit = qMax<qreal>(1, qMin(width / 640, height / 1024));
    }
}

int TerminalPanel::px(int size) const
{
    return int(std::lround(size * mUnit));
}

void TerminalPanel::apply(QDialog* dialog, WindowForm* form) const
{
    dialog->setStyleSheet(styleSheet());

    // Room for the terminal's type on a 1024x600 panel: narrower gaps.
    form->verticalLayout->setSpacing(px(8));
    form->verticalLayout->setContentsMargins(px(10), px(6), px(10), px(10));
    form->horizontalLayout_8->setContentsMargins(px(10), px(2), px(4), px(2));
    form->verticalLayout_3->setContentsMargins(px(10), px(6), px(10), px(6));
    form->formLayout->setVerticalSpacing(px(4));
    form->formLayout->setHorizontalSpacing(px(16));
    form->verticalLayout_2->setContentsMargins(px(10), px(6), px(10), px(6));

    // The buttons' captions in capitals, as on the terminal.
    for (QPushButton* button : {form->butUpdNext, form->butSupport, form->butDone}) {
        QFont font = button->font();
        font.setCapitalization(QFont::AllUppercase);
        button->setFont(font);
    }

    // The whole panel, like the terminal's own window.
    dialog->setGeometry(mScreen);
    dialog->setWindowState(dialog->windowState() | Qt::WindowFullScreen);
}

QString TerminalPanel::styleSheet() const
{
    // Over the suite's style for this dialog alone; the sizes of the
    // terminal's screens (text 22, headings 26-28, buttons 24 bold).
    return QStringLiteral(
                   "* { font-family: \"DejaVu Sans\"; font-size: %1px; }"
                   "QLabel[titleText=\"true\"], *[titlePanel=\"true\"] QLabel"
                   " { font-size: %2px; font-weight: bold; font-style: italic; margin-top: 0px; }"
                   "QLabel#labVersion { font-size: %3px; font-weight: bold; }"
                   "QLabel#labListTitle, QLabel#label_25 { font-size: %4px; font-weight: bold; font-style: italic; }"
                   "QLabel#labDone { font-size: %3px; }"
                   "QLabel#labUpds, QLabel#labUpdates { font-weight: bold; }"
                   "QPushButton, QToolButton {"
                   " font-size: %3px; font-weight: bold; color: white;"
                   " border: 1px solid #1c5c9c; border-radius: %5px;"
                   " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #35a2ec, stop:0.49 #2e87cc,"
                   " stop:0.51 #2580c7, stop:1 #1c5c9c); }"
                   // Buttons one can hit with a finger (the style's sizes are
                   // those of the contents, inside the border).
                   "QPushButton { padding: 0px %6px; min-height: %8px; min-width: %9px; qproperty-iconSize: %10px; }"
                   "QToolButton { min-height: %11px; min-width: %11px; }"
                   "QCheckBox { min-height: %11px; }"
                   "QPushButton::icon { padding-right: %6px; }"
                   "QPushButton:hover, QToolButton:hover { border-color: #0f3f6f; }"
                   "QPushButton:pressed, QToolButton:pressed { color: #1c5c9c; border-color: silver;"
                   " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f6f6f6, stop:0.49 #f6f6f6,"
                   " stop:0.51 #ffffff, stop:1 #ffffff); }"
                   // No face, only an outline: a button that does nothing does
                   // not look like one, and its text still reads.
                   "QPushButton:disabled, QToolButton:disabled { background: transparent; border: 1px solid #707070;"
                   " color: #555555; }"
                   "QCheckBox { spacing: %6px; }"
                   "QCheckBox::indicator { width: %7px; height: %7px; }")
            .arg(px(22))
            .arg(px(28))
            .arg(px(24))
            .arg(px(26))
            .arg(px(10))
            .arg(px(16))
            .arg(px(32))
            .arg(px(mLandscape ? 60 : 75) - 2)
            .arg(px(150) - 2)
            .arg(px(28))
            .arg(qMax(touchMinimum, px(48)) - 2);
}
