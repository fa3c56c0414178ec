import QtQuick 2.15
import QtQuick.Window 2.15

// The baseline of the memory and start-up benchmarks: one window with a list.
Window {
    width: 800
    height: 480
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
