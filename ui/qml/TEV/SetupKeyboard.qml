import QtQuick 2.15
import "ui"
import "style"
import "colibri"

// The on-screen keyboard of the setup screen, for one text field, over the
// whole screen: open(field) shows it with the field's name and text; OK or
// Enter puts the line into the field, Cancel leaves the field as it was.
// While it is open everything behind it is dimmed and takes no tap. The
// letters are laid out as the screen's language writes them (layout:
// "qwerty" or "qwertz"). closed(): it went.
Item {
    id: kbPopup
    objectName: "kbPopup"
    z: 100
    visible: false

    property int fieldHeight: 52
    property var field: null
    property string layout: "qwertz"
    // Room kept free of the panel at the left (the tabs of a landscape
    // screen stay in sight, dimmed, so a finger aimed at them finds no key).
    property real leftInset: 0
    // The keyboard's panel: the lower part of the screen, at most this high.
    readonly property real panelHeight: Math.min(height, Metrics.px(470))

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

    // Behind the keyboard: dimmed, and every tap ends here.
    Rectangle {
        objectName: "kbShade"
        anchors.fill: parent
        color: "#b0000000"
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        id: kbPanel
        objectName: "kbPanel"
        anchors.left: parent.left
        anchors.leftMargin: kbPopup.leftInset
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: kbPopup.panelHeight
        color: "gray"

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 2
            color: "#444"
        }
        MouseArea { anchors.fill: parent }

        Column {
            id: kbColumn
            anchors.fill: parent
            anchors.leftMargin: Metrics.px(10)
            anchors.rightMargin: Metrics.px(10)
            anchors.bottomMargin: Metrics.px(10)
            anchors.topMargin: Metrics.px(10)
            spacing: Metrics.px(10)

            Text {
                id: kbCaption
                objectName: "kbCaption"
                width: parent.width
                height: Metrics.px(30)
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Metrics.textMinimum
                text: kbPopup.field ? kbPopup.field.caption : ""
                font.family: "DejaVu Sans"
                font.pixelSize: Metrics.px(22)
                font.bold: true
                color: "white"
            }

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
                height: kbColumn.height - kbCaption.height - kbLine.height - 2 * kbColumn.spacing
                layout: kbPopup.layout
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
}
