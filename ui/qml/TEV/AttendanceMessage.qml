import QtQuick 2.15
import "style"

// What went wrong, in a red band over the attendance screen's second bar,
// so it covers nothing to tap; a tap puts it away (dismissed()).
Rectangle {
    id: messageBox
    objectName: "messageBox"

    property string fontName: "DejaVu Sans"
    property string text: ""
    // Room at either end of the text.
    property int margin: 16
    // The band is at least this high.
    property int minimumHeight: 60

    signal dismissed()

    height: Math.max(minimumHeight, txtMessage.height + Metrics.px(16))
    color: "#b3261e"
    visible: text !== ""
    z: 50

    Text {
        id: txtMessage
        objectName: "message"
        anchors.centerIn: parent
        width: parent.width - 2 * messageBox.margin
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: messageBox.text
        font.family: messageBox.fontName
        font.pixelSize: Metrics.px(24)
        font.bold: true
        color: "white"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: messageBox.dismissed()
    }
}
