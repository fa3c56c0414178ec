import QtQuick 2.15

// A full on-screen keyboard. Character keys append to `text`, backspace takes
// the last character away, Enter signals and then appends a line feed. The
// letter page has a shift key; the symbol page holds the other printable
// ASCII characters (for passwords). layout: how the letters are laid out,
// "qwertz" (Slovak and German) or "qwerty" (English).
Rectangle {
    id: keyboard
    width: 800
    height: 300
    color: "#202020"

    property string text: ""
    property bool shift: false
    property bool symbols: false
    property string layout: "qwertz"

    signal clicked()
    signal backspaceClicked()
    signal enterClicked()
    signal okCLButtonClicked()
    signal cancelCLButtonClicked()

    readonly property bool qwerty: layout === "qwerty"
    readonly property var letterRows: [
        ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-"],
        ["q", "w", "e", "r", "t", qwerty ? "y" : "z", "u", "i", "o", "p", "/"],
        ["a", "s", "d", "f", "g", "h", "j", "k", "l", ":", "_"],
        [qwerty ? "z" : "y", "x", "c", "v", "b", "n", "m", ",", ".", "@", "#"]
    ]
    readonly property var symbolRows: [
        ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-"],
        ["!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+"],
        [",", ";", "<", "=", ">", "?", "[", "\\", "]", "^", "`"],
        ["{", "|", "}", "~", ".", ":", "_", "/", "@"]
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
            model: keyboard.symbols ? keyboard.symbolRows : keyboard.letterRows
            Row {
                spacing: 4
                Repeater {
                    model: modelData
                    KeyboardButton {
                        objectName: "clKey_" + modelData
                        width: keyboard.keyWidth
                        height: keyboard.keyHeight
                        text: keyboard.shift && !keyboard.symbols ? modelData.toUpperCase() : modelData
                        onClicked: keyboard.type(text)
                    }
                }
            }
        }

        Row {
            spacing: 4
            KeyboardButton {
                objectName: "clShift"
                width: keyboard.keyWidth * 1.5
                height: keyboard.keyHeight
                text: "\u21e7"
                enabled: !keyboard.symbols
                color: keyboard.shift && !keyboard.symbols ? "#1c5c9c" : "#3a3a3a"
                onClicked: keyboard.shift = !keyboard.shift
            }
            KeyboardButton {
                objectName: "clSymbols"
                width: keyboard.keyWidth * 1.5
                height: keyboard.keyHeight
                text: keyboard.symbols ? "abc" : "#+="
                fontSize: height * 0.35
                onClicked: keyboard.symbols = !keyboard.symbols
            }
            KeyboardButton {
                objectName: "clSpace"
                width: keyboard.keyWidth * 2.5
                height: keyboard.keyHeight
                text: " "
                onClicked: keyboard.type(" ")
            }
            KeyboardButton {
                objectName: "clBackspace"
                width: keyboard.keyWidth * 1.5
                height: keyboard.keyHeight
                specialImage: "image://picture/colibri/images/backspace_50x70.png"
                imageScale: Math.min(width / 50, height / 70) * 0.8
                onClicked: {
                    keyboard.text = keyboard.text.slice(0, -1)
                    keyboard.backspaceClicked()
                }
            }
            KeyboardButton {
                objectName: "clEnter"
                width: keyboard.keyWidth * 1.5
                height: keyboard.keyHeight
                specialImage: "image://picture/colibri/images/enter_50x70.png"
                imageScale: Math.min(width / 50, height / 70) * 0.8
                onClicked: {
                    keyboard.enterClicked()
                    keyboard.type("\n")
                }
            }
            KeyboardButton {
                objectName: "clOk"
                width: keyboard.keyWidth
                height: keyboard.keyHeight
                text: qsTr("ok")
                fontSize: height * 0.35
                onClicked: keyboard.okCLButtonClicked()
            }
            KeyboardButton {
                objectName: "clCancel"
                width: keyboard.keyWidth * 1.5
                height: keyboard.keyHeight
                text: qsTr("cancel")
                fontSize: height * 0.3
                onClicked: keyboard.cancelCLButtonClicked()
            }
        }
    }
}
