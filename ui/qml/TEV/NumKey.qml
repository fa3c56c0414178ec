import QtQuick 2.15
import "ui"
import "colibri"
import "style"

// Numeric PIN pad: digits, backspace and Enter; the line shows a star for
// each digit unless showChars is set.
Rectangle {
    id: numKey
    width: 300
    height: 460
    color: "#202020"

    property string text: ""
    property string value: ""
    property bool showChars: false
    property string caption: qsTr("Enter PIN")
    // The factor on the pad's own sizes (its caption, line and gaps); the
    // keys share out the room left.
    property real unit: 1
    function px(size) {
        return Math.round(size * unit)
    }
    property int buttonWidth: Math.max(Metrics.touchMinimum, (width - px(40)) / 3)
    // As high as the pad leaves room for, at most 0.9 of the width, never
    // below the smallest touch target.
    property int buttonHeight: Math.max(Metrics.touchMinimum, Math.min(0.9 * buttonWidth, (height - px(145)) / 4))
    property real butTextSize: 0.5 * buttonHeight
    // False: key taps are ignored (the screen around the pad just changed).
    property bool acceptTaps: true

    signal enterClicked()
    signal backspaceClicked()
    signal clicked()

    function keyButClicked(character) {
        if (!acceptTaps)
            return
        value += character
        text += showChars ? character : "*"
        clicked()
    }

    function clear() {
        text = ""
        value = ""
    }

    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.darker(numKey.color) }
        GradientStop { position: 0.02; color: numKey.color }
        GradientStop { position: 0.98; color: numKey.color }
        GradientStop { position: 1.0; color: Qt.darker(numKey.color) }
    }

    Column {
        anchors.fill: parent
        anchors.leftMargin: numKey.px(10)
        anchors.rightMargin: numKey.px(10)
        anchors.topMargin: numKey.px(15)
        anchors.bottomMargin: numKey.px(15)
        spacing: numKey.px(10)

        Text {
            width: parent.width
            height: numKey.px(30)
            text: numKey.caption
            color: "white"
            font.family: "DejaVu Sans"
            font.pixelSize: numKey.px(25)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        LineEdit {
            objectName: "pinLine"
            width: parent.width
            height: numKey.px(35)
            color: "#404040"
            text: numKey.text
            enabled: false
            textColor: "white"
        }

        Grid {
            columns: 3
            spacing: numKey.px(10)

            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0"]
                KeyboardButton {
                    objectName: "numKey_" + modelData
                    width: numKey.buttonWidth
                    height: numKey.buttonHeight
                    fontSize: numKey.butTextSize
                    text: modelData
                    onClicked: numKey.keyButClicked(modelData)
                }
            }
            KeyboardButton {
                objectName: "numKey_backspace"
                width: numKey.buttonWidth
                height: numKey.buttonHeight
                specialImage: "image://picture/colibri/images/backspace_50x70.png"
                imageScale: numKey.buttonWidth * 0.01
                onClicked: {
                    if (!numKey.acceptTaps)
                        return
                    numKey.text = numKey.text.slice(0, -1)
                    numKey.value = numKey.value.slice(0, -1)
                    numKey.clicked()
                    numKey.backspaceClicked()
                }
            }
            KeyboardButton {
                objectName: "numKey_enter"
                width: numKey.buttonWidth
                height: numKey.buttonHeight
                specialImage: "image://picture/colibri/images/enter_50x70.png"
                imageScale: numKey.buttonWidth * 0.01
                onClicked: {
                    if (!numKey.acceptTaps)
                        return
                    numKey.clicked()
                    numKey.enterClicked()
                }
            }
        }
    }
}
