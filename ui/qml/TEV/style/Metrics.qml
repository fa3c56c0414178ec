pragma Singleton
import QtQuick 2.15

// The sizes every screen keeps to. touchMinimum and textMinimum: the
// smallest touch target and the smallest text, in pixels of the window,
// whatever the panel.
//
// unit: how large the screens draw on this panel, as a factor on the sizes
// they are written in; px(size) is a size on this panel. Landscape: 1 on
// panels up to 1280x800, where everything stays in its place; on a larger
// panel it grows a little faster than the panel does, since a larger panel
// is read from farther away. Portrait, where the width is short: 1 up to
// 640x1024, beyond it as the panel grows. Type, rows and targets grow with
// it and fill the panel.
QtObject {
    readonly property int touchMinimum: 48
    readonly property int textMinimum: 14

    property real unit: 1

    function unitFor(width, height) {
        if (width > height) {
            var r = Math.min(width / 1280, height / 800)
            return r > 1 ? Math.pow(r, 1.6) : 1
        }
        return Math.max(1, Math.min(width / 640, height / 1024))
    }

    function px(size) {
        return Math.round(size * unit)
    }
}
