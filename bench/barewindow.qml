import QtQuick 2.15
import QtQuick.Window 2.15

// The baseline of the memory and start-up benchmarks: one window with a list,
// as large as the terminal's window (ui/qml/MainWindow.qml, 800 x 1200, which
// the benchmarks' offscreen runs keep): its software renderer draws into a
// backing store of the window's size, 4 bytes a pixel.
Window {
    width: 800
    height: 1200
    visible: true

    ListView {
        anchors.fill: parent
        model: 100
        delegate: Text {
            height: 40
            text: "Row " + index
        }
    }
}
