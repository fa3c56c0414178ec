/*
 * Builds the wizard dialog's widgets in code and puts their fixed texts on them. setupUi runs from
 * top to bottom: title strip, version line, stack with its two pages, bottom button row, and then
 * retranslateUi, which needs the widgets it writes to. The page helpers add to the stack and the
 * button helper adds to the outer layout, so both must exist before the helpers are called. The
 * widgets are kept in the form's public members for other code to use, while Qt's parent-child
 * tree owns and deletes them.
 */
#include "WindowForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {
// An empty family is left unset, so the widget keeps the family it inherits. Size, weight and
// slant are set explicitly even when they are plain, so those three are not inherited from the
// parent.
QFont font(int points, bool bold = false, bool italic = false, const QString& family = QString())
{
    QFont f;
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPointSize(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// The object name is what style sheet selectors and findChild look up. It is copied into a
// QString, so the caller may pass a temporary buffer, as the loop in setupUpdatePage does.
QLabel* label(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QFrame* line(QWidget* parent, const char* name)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}
} // namespace

// Meant to run once on a dialog that has no layout yet: a second call would create a second set of
// widgets, and Qt refuses a second layout on the same dialog.
void WindowForm::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("Window"));
    dialog->resize(600, 507);

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(15);
    verticalLayout->setContentsMargins(11, 11, 11, 11);

    // The Fixed vertical policy holds the strip at its size hint, with 41 pixels as the least, so
    // spare dialog height goes to the rows below.
    widget_3 = new QWidget(dialog);
    widget_3->setObjectName(QStringLiteral("widget_3"));
    widget_3->setMinimumHeight(41);
    widget_3->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Dynamic properties like these do nothing by themselves; they take effect when a style sheet
    // selector or other code reads them. A value changed after the style has been applied needs a
    // repolish to show.
    widget_3->setProperty("titlePanel", true);
    widget_3->setProperty("titlePanelBorder", true);
    horizontalLayout_8 = new QHBoxLayout(widget_3);
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    horizontalLayout_8->setSpacing(6);
    horizontalLayout_8->setContentsMargins(11, 11, 11, 11);
    labTitle = label(widget_3, "labTitle");
    labTitle->setProperty("titleText", true);
    labTitle->setProperty("panelIcon", QStringLiteral("wizard"));
    horizontalLayout_8->addWidget(labTitle);
    toolButton = new QToolButton(widget_3);
    toolButton->setObjectName(QStringLiteral("toolButton"));
    // Passing the button's own point size back in changes the weight and leaves the size as it
    // was.
    toolButton->setFont(font(toolButton->font().pointSize(), true));
    toolButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    horizontalLayout_8->addWidget(toolButton);
    verticalLayout->addWidget(widget_3);

    labVersion = label(dialog, "labVersion");
    labVersion->setFont(font(12, true, false, QStringLiteral("Arial")));
    labVersion->setAlignment(Qt::AlignCenter);
    labVersion->setProperty("blueText", true);
    verticalLayout->addWidget(labVersion);

    stack = new QStackedWidget(dialog);
    stack->setObjectName(QStringLiteral("stack"));
    stack->setProperty("whitePanel", true);

    // The first page added to a QStackedWidget becomes the current one, which here is the done
    // page. The choice of page_update at the end of this method puts that right.
    setupDonePage();
    setupUpdatePage();
    verticalLayout->addWidget(stack);

    setupButtons(dialog);

    retranslateUi(dialog);
    // reject is virtual, so a click on X runs the dialog's own override, the same path that Escape
    // takes.
    QObject::connect(toolButton, &QToolButton::clicked, dialog, &QDialog::reject);
    stack->setCurrentWidget(page_update);
}

// The page is created without a parent; adding it to the stack in the last statement is what gives
// it an owner and makes it part of the dialog.
void WindowForm::setupDonePage()
{
    page_done = new QWidget();
    page_done->setObjectName(QStringLiteral("page_done"));
    // The selector names page_done, so the picture is not repeated behind each child widget;
    // renaming the object would lose it. With the content origin, the picture sits inside the 5
    // pixel padding at the top right.
    page_done->setStyleSheet(QStringLiteral(
            "#page_done { background-image: url(:/images/wizard/ok.png); background-repeat: no-repeat; "
            "background-position: top right; background-origin: content; padding: 5px; }"));
    verticalLayout_2 = new QVBoxLayout(page_done);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setContentsMargins(11, 11, 11, 11);
    label_25 = label(page_done, "label_25");
    label_25->setFont(font(12, true, true));
    verticalLayout_2->addWidget(label_25);
    verticalLayout_2->addItem(new QSpacerItem(20, 50, QSizePolicy::Minimum, QSizePolicy::Fixed));
    labDone = label(page_done, "labDone");
    labDone->setFont(font(12));
    labDone->setWordWrap(true);
    verticalLayout_2->addWidget(labDone);
    frame_7 = line(page_done, "frame_7");
    verticalLayout_2->addWidget(frame_7);
    // Created without a parent because addLayout below hands it to the page's layout. The two
    // expanding spacers around the check box share the spare width equally and so centre it.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cbRunOZR = new QCheckBox(page_done);
    cbRunOZR->setObjectName(QStringLiteral("cbRunOZR"));
    cbRunOZR->setFont(font(10));
    // Ticked from the start, so a user who leaves it alone accepts the offer in its caption.
    cbRunOZR->setChecked(true);
    horizontalLayout->addWidget(cbRunOZR);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_2->addLayout(horizontalLayout);
    verticalLayout_2->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    labUpds = label(page_done, "labUpds");
    labUpds->setFont(font(10, true, false, QStringLiteral("Arial")));
    labUpds->setProperty("blueText", false);
    verticalLayout_2->addWidget(labUpds);
    // Gets no text in retranslateUi, like labVersion and labelAuto, so applying the fixed texts
    // again does not wipe what was written there during the run.
    labUpdates = label(page_done, "labUpdates");
    labUpdates->setFont(font(11, true, false, QStringLiteral("Arial")));
    labUpdates->setAlignment(Qt::AlignCenter);
    labUpdates->setProperty("blueText", true);
    verticalLayout_2->addWidget(labUpdates);
    verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    stack->addWidget(page_done);
}

void WindowForm::setupUpdatePage()
{
    page_update = new QWidget();
    page_update->setObjectName(QStringLiteral("page_update"));
    page_update->setStyleSheet(QStringLiteral(
            "#page_update { background-image: url(:/images/wizard/database.png); background-repeat: no-repeat; "
            "background-position: top right; background-origin: content; padding: 5px; }"));
    verticalLayout_3 = new QVBoxLayout(page_update);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setContentsMargins(11, 11, 11, 11);
    labListTitle = label(page_update, "labListTitle");
    labListTitle->setFont(font(11, true, true));
    verticalLayout_3->addWidget(labListTitle);
    formLayout = new QFormLayout();
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setHorizontalSpacing(6);
    formLayout->setVerticalSpacing(10);
    // Arrays of pointers to the members let one loop create and store all six rows. Their order is
    // the order of rows on the page and must match the numbered captions in retranslateUi.
    QLabel** captions[] = {&labUpd1, &labUpd2, &labUpd3, &labUpd4, &labUpd5, &labUpd6};
    QLabel** icons[] = {&label_upd1, &label_upd2, &label_upd3, &label_upd4, &label_upd5, &label_upd6};
    for (int i = 0; i < 6; ++i) {
        *captions[i] = label(page_update, QStringLiteral("labUpd%1").arg(i + 1).toLatin1().constData());
        (*captions[i])->setFont(font(11));
        (*captions[i])->setEnabled(false);
        *icons[i] = label(page_update, QStringLiteral("label_upd%1").arg(i + 1).toLatin1().constData());
        // QLabel's default alignment is already left and vertically centred, so the first two rows
        // line up with the other four.
        if (i >= 2)
            (*icons[i])->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        formLayout->addRow(*captions[i], *icons[i]);
    }
    verticalLayout_3->addLayout(formLayout);
    frame_8 = line(page_update, "frame_8");
    verticalLayout_3->addWidget(frame_8);
    horizontalLayout_10 = new QHBoxLayout();
    horizontalLayout_10->setObjectName(QStringLiteral("horizontalLayout_10"));
    horizontalLayout_10->setSpacing(20);
    labUpdate = label(page_update, "labUpdate");
    labUpdate->setFont(font(9));
    labUpdate->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labUpdate->setWordWrap(true);
    // Stretch 1 gives the status text the width that the button column does not need.
    horizontalLayout_10->addWidget(labUpdate, 1);
    verticalLayout_8 = new QVBoxLayout();
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    verticalLayout_8->setSpacing(6);
    butUpdNext = new QPushButton(page_update);
    butUpdNext->setObjectName(QStringLiteral("butUpdNext"));
    verticalLayout_8->addWidget(butUpdNext);
    // Takes the free height below the button, which keeps it level with the top of the status
    // text.
    verticalLayout_8->addItem(new QSpacerItem(20, 13, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontalLayout_10->addLayout(verticalLayout_8);
    verticalLayout_3->addLayout(horizontalLayout_10);
    stack->addWidget(page_update);
}

// Appends its row to verticalLayout, so it has to run after the stack was added there to end up at
// the bottom of the dialog.
void WindowForm::setupButtons(QDialog* dialog)
{
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    butSupport = new QPushButton(dialog);
    butSupport->setObjectName(QStringLiteral("butSupport"));
    butSupport->setMinimumSize(90, 40);
    butSupport->setIcon(QIcon(QStringLiteral(":/images/help.png")));
    butSupport->setIconSize(QSize(22, 22));
    horizontalLayout_2->addWidget(butSupport);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    labelAuto = label(dialog, "labelAuto");
    horizontalLayout_2->addWidget(labelAuto);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    butDone = new QPushButton(dialog);
    butDone->setObjectName(QStringLiteral("butDone"));
    // Stays disabled until a step enables it, at the end of the run or while a failed apply is
    // being shown.
    butDone->setEnabled(false);
    butDone->setMinimumSize(90, 40);
    butDone->setIcon(QIcon(QStringLiteral(":/images/ok-white.png")));
    butDone->setIconSize(QSize(22, 22));
    horizontalLayout_2->addWidget(butDone);
    verticalLayout->addLayout(horizontalLayout_2);
}

// Can be called again at any time after setupUi. It then puts the start texts back on labUpdate
// and butUpdNext, so a caller in the middle of a run has to restore the current status and button
// caption afterwards.
void WindowForm::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("Window", "OZR Updater"));
    labTitle->setText(QCoreApplication::translate("Window", "Sprievodca aktualizáciou OZR"));
    toolButton->setText(QCoreApplication::translate("Window", "X"));
    label_25->setText(QCoreApplication::translate("Window", "Hotovo"));
    // The whole source string, markup included, is the key for the translation. If it differs from
    // the entry in the translation file, Qt shows the source text instead.
    labDone->setText(QCoreApplication::translate("Window", "<html><head/><body><p align=\"center\">Sprievodca dokončil aktualizáciu OZR, "
                        "<br/>pokračujte stlačením tlačidla &quot;Hotovo&quot;</p></body></html>"));
    cbRunOZR->setText(QCoreApplication::translate("Window", "Spustiť program OZR po ukončení sprevodcu"));
    labUpds->setText(QCoreApplication::translate("Window", "Vykonané aktualizácie:"));
    labListTitle->setText(QCoreApplication::translate("Window", "Aktualizácia OZR"));
    labUpd1->setText(QCoreApplication::translate("Window", "vytváram zoznam aktualizácií"));
    labUpd2->setText(QCoreApplication::translate("Window", "sťahujem aktualizácie zo servera"));
    labUpd3->setText(QCoreApplication::translate("Window", "kontrolujem spustené procesy"));
    labUpd4->setText(QCoreApplication::translate("Window", "zastavujem ZHL službu"));
    labUpd5->setText(QCoreApplication::translate("Window", "aplikujem aktualizácie"));
    labUpd6->setText(QCoreApplication::translate("Window", "spúšťam ZHL službu"));
    labUpdate->setText(QCoreApplication::translate("Window", "<html><head/><body><p><span style=\" font-weight:600;\">Sprievodca je pripravený na "
                          "aktualizáciu OZR.</span></p><p>Pre úspešnú aktualizáciu je potrebné pripojenie k "
                          "internetu. </p><p>Pred aktualizáciou je potrebné ukončiť OZR.</p><p>Aktualizáciu "
                          "zahájite kliknutím na tlačidlo &quot;Pokračovať&quot;</p></body></html>"));
    // Same context and source text as the tr call in gotoNextStep, so one translation entry serves
    // both.
    butUpdNext->setText(QCoreApplication::translate("Window", "Pokračovať"));
    butSupport->setText(QCoreApplication::translate("Window", "Podpora"));
    butDone->setText(QCoreApplication::translate("Window", "Hotovo"));
}
