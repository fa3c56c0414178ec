#ifndef TERMINALPANEL_H
#define TERMINALPANEL_H

#include <QRect>
#include <QString>

class QDialog;
class WindowForm;

// The wizard's dialog on the terminal's touch panel: it fills the screen,
// with the type sizes and touch targets of the terminal's own screens, and
// its buttons look like theirs (a blue face; a button that does nothing is
// an outline with readable text). The server suite's dialog keeps its form
// and style. Sizes grow with the panel as the terminal's screens do.
class TerminalPanel
{
public:
    explicit TerminalPanel(const QRect& screen);

    // How large the terminal's screens draw on this panel, as a factor on the
    // sizes they are written in: landscape 1 up to 1280x800, on a larger panel
    // a little faster than the panel grows; portrait 1 up to 640x1024, then as
    // the panel grows.
    qreal unit() const { return mUnit; }
    // A size written for the terminal's screens, on this panel.
    int px(int size) const;

    // The smallest touch target and text of the terminal's screens, in pixels.
    static constexpr int touchMinimum = 48;
    static constexpr int textMinimum = 14;

    // Lays the dialog and its form out on the panel (before it is shown).
    void apply(QDialog* dialog, WindowForm* form) const;

private:
    QString styleSheet() const;

    QRect mScreen;
    bool mLandscape = true;
    qreal mUnit = 1;
};

#endif // TERMINALPANEL_H
