#ifndef WINDOWFORM_H
#define WINDOWFORM_H

class QCheckBox;
class QDialog;
class QFrame;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The update wizard's form: its widgets by name, laid out once on the dialog,
// and its texts (applied again on a language change).
class WindowForm
{
public:
    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);

    QVBoxLayout* verticalLayout = nullptr;
    QWidget* widget_3 = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QLabel* labTitle = nullptr;
    QToolButton* toolButton = nullptr;
    QLabel* labVersion = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* page_done = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* label_25 = nullptr;
    QLabel* labDone = nullptr;
    QFrame* frame_7 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QCheckBox* cbRunOZR = nullptr;
    QLabel* labUpds = nullptr;
    QLabel* labUpdates = nullptr;
    QWidget* page_update = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QLabel* labListTitle = nullptr;
    QFormLayout* formLayout = nullptr;
    QLabel* labUpd1 = nullptr;
    QLabel* labUpd2 = nullptr;
    QLabel* labUpd3 = nullptr;
    QLabel* labUpd4 = nullptr;
    QLabel* labUpd5 = nullptr;
    QLabel* labUpd6 = nullptr;
    QLabel* label_upd1 = nullptr;
    QLabel* label_upd2 = nullptr;
    QLabel* label_upd3 = nullptr;
    QLabel* label_upd4 = nullptr;
    QLabel* label_upd5 = nullptr;
    QLabel* label_upd6 = nullptr;
    QFrame* frame_8 = nullptr;
    QHBoxLayout* horizontalLayout_10 = nullptr;
    QLabel* labUpdate = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QPushButton* butUpdNext = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* butSupport = nullptr;
    QLabel* labelAuto = nullptr;
    QPushButton* butDone = nullptr;

private:
    // The parts of setupUi: the two pages of the stack and the bottom row.
    void setupDonePage();
    void setupUpdatePage();
    void setupButtons(QDialog* dialog);
};

#endif // WINDOWFORM_H
