import QtQuick 2.15
import "ui"
import "colibri"

// The on-screen keyboard along the bottom of the setup screen, for one text
// field: open(field) shows it with the field's text; OK or Enter puts the
// line into the field, Cancel leaves the field as it was. closed(): it went.
Rectangle {
    id: kbPopup
    objectName: "kbPopup"
    height: 405
    z: 100
    color: "gray"
    visible: false

    property int fieldHeight: 52
    property var field: null

    signal closed()

    function open(target) {
        field = target
        kbLine.masked = target.masked
        kbLine.text = target.text
        keyboard.text = target.text
        visible = true
    }

    function close(accept) {
        if (field) {
            if (accept)
                field.text = kbLine.text
            field.editFocus = false
        }
        field = null
        visible = false
        closed()
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 2
        color: "#444"
    }
    MouseArea { anchors.fill: parent }

    Column {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.bottomMargin: 10
        anchors.topMargin: 25
        spacing: 25

        LineEdit {
            id: kbLine
            objectName: "kbLine"
            width: parent.width
            height: kbPopup.fieldHeight
            color: "#3f3b3c"
            border.color: "black"
            cursorVisible: true
            cursorPosition: text.length
        }

        CLKeyboard {
            id: keyboard
            objectName: "keyboard"
            width: parent.width
            height: 300
            onClicked: {
                sndMan.play("keyclick")
                kbLine.text = text
            }
            onBackspaceClicked: {
                sndMan.play("keyclick")
                kbLine.text = text
            }
            onEnterClicked: kbPopup.close(true)
            onOkCLButtonClicked: {
                sndMan.play("keyclick")
                kbPopup.close(true)
            }
            onCancelCLButtonClicked: {
                sndMan.play("keyclick")
                kbPopup.close(false)
            }
        }
    }
}
