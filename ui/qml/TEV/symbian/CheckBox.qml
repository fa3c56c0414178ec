import QtQuick 2.15
import "../style"

// A check box with a text: a tap released inside (or Enter, Return or Select)
// flips `checked`, then `clicked()` is emitted.
Item {
    id: checkBox
    width: box.width + Metrics.px(8) + label.implicitWidth
    height: Metrics.px(50)

    property alias text: label.text
    property bool checked: false
    property bool pressed: mouse.pressed && mouse.containsMouse

    signal clicked()

    function toggle() {
        checked = !checked
        clicked()
    }

    Rectangle {
        id: box
        width: Metrics.px(50)
        height: Metrics.px(50)
        radius: Metrics.px(6)
        anchors.verticalCenter: parent.verticalCenter
        color: checkBox.pressed ? "#35a2ec" : (checkBox.enabled ? "#3a3a3a" : "#2a2a2a")
        border.color: checkBox.enabled ? "silver" : "gray"
        border.width: 2

        Text {
            anchors.centerIn: parent
            visible: checkBox.checked
            text: "\u2714"
            font.family: "DejaVu Sans"
            font.pixelSize: Metrics.px(34)
            color: checkBox.enabled ? "white" : "gray"
        }
    }

    Text {
        id: label
        anchors.left: box.right
        anchors.leftMargin: Metrics.px(8)
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        font.family: "DejaVu Sans"
        font.pixelSize: Metrics.px(20)
        color: !checkBox.enabled ? "gray" : (checkBox.pressed ? "white" : "silver")
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        onReleased: if (containsMouse) checkBox.toggle()
    }

    Keys.onReleased: {
        if (event.key === Qt.Key_Enter || event.key === Qt.Key_Return || event.key === Qt.Key_Select) {
            checkBox.toggle()
            event.accepted = true
        }
    }
}
