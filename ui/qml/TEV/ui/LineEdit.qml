import QtQuick 2.15

// A one-line text field.
Rectangle {
    id: lineEdit
    width: 200
    height: 32
    color: "dimgray"
    border.color: "gray"
    border.width: 1
    radius: height / 10

    property color textColor: "white"
    property alias text: input.text
    property alias font: input.font
    property alias cursorVisible: input.cursorVisible
    property alias cursorPosition: input.cursorPosition
    property alias editFocus: input.focus
    property bool masked: false
    // What the field holds, as the keyboard names it while editing it.
    property string caption: ""

    TextInput {
        id: input
        anchors.fill: parent
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        anchors.leftMargin: lineEdit.radius + 2
        anchors.rightMargin: lineEdit.radius + 2
        verticalAlignment: TextInput.AlignVCenter
        text: "Text"
        cursorVisible: false
        enabled: lineEdit.enabled
        clip: true
        echoMode: lineEdit.masked ? TextInput.Password : TextInput.Normal
        font.family: "DejaVu Sans"
        font.pixelSize: Math.max(0.75 * lineEdit.height, 8)
        color: lineEdit.enabled ? lineEdit.textColor : Qt.darker(lineEdit.textColor)
        onActiveFocusChanged: if (activeFocus) sndMan.play("buton")
    }
}
