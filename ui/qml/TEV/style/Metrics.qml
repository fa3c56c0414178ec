pragma Singleton
import QtQuick 2.15

// The sizes every screen keeps to, whatever the panel: the smallest touch
// target and the smallest text, in pixels of the window.
QtObject {
    readonly property int touchMinimum: 48
    readonly property int textMinimum: 14
}
