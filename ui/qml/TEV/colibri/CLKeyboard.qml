import QtQuick 2.15

// A full on-screen keyboard. Character keys append to `text`, backspace takes
// the last character away, Enter signals and then appends a line feed.
Rectangle {
    id: keyboard
    width: 800
    height: 300
    color: "#202020"

    property string text: ""
    property bool shift: false

    signal clicked()
    signal backspaceClicked()
    signal enterClicked()
    signal okCLButtonClicked()
    signal cancelCLButtonClicked()

    readonly property var rows: [
        ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-"],
        ["q", "w", "e", "r", "t", "z", "u", "i", "o", "p", "/"],
        ["a", "s", "d", "f", "g", "h", "j", "k", "l", ":", "_"],
        ["y", "x", "c", "v", "b", "n", "m", ",", ".", "@", "#"]
    ]
    readonly property real keyWidth: (width - 12 * 4) / 11
    readonly property real keyHeight: (height - 6 * 4) / 5

    function type(ch) {
        text += ch
        clicked()
    }

    Column {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4

        Repeater {
            model: keyboard.rows
            Row {
                spacing: 4
                Repeater {
                    model: modelData
                    KeyboardButton {
                        width: keyboard.keyWidth
                        height: keyboard.keyHeight
                        text: keyboard.shift ? modelData.toUpperCase() : modelData
                        onClicked: keyboard.type(text)
                    }
                }
            }
        }

        Row {
            spacing: 4
            KeyboardButton {
                width: keyboard.keyWidth * 1.5
                height: keyboard.keyHeight
                text: "\u21e7"
                color: keyboard.shift ? "#1c5c9c" : "#3a3a3a"
                onClicked: keyboard.shift = !keyboard.shift
            }
            KeyboardButton {
                width: keyboard.keyWidth * 4
                height: keyboard.keyHeight
                text: " "
                onClicked: keyboard.type(" ")
            }
            KeyboardButton {
                width: keyboard.keyWidth * 1.5
                height: keyboard.keyHeight
                text: "\u232b"
                onClicked: {
                    keyboard.text = keyboard.text.slice(0, -1)
                    keyboard.backspaceClicked()
                }
            }
            KeyboardButton {
                width: keyboard.keyWidth * 1.5
                height: keyboard.keyHeight
                text: "\u21b5"
                onClicked: {
                    keyboard.enterClicked()
                    keyboard.type("\n")
                }
            }
            KeyboardButton {
                width: keyboard.keyWidth
                height: keyboard.keyHeight
                text: "ok"
                fontSize: height * 0.35
                onClicked: keyboard.okCLButtonClicked()
            }
            KeyboardButton {
                width: keyboard.keyWidth * 1.5
                height: keyboard.keyHeight
                text: "cancel"
                fontSize: height * 0.3
                onClicked: keyboard.cancelCLButtonClicked()
            }
        }
    }
}
