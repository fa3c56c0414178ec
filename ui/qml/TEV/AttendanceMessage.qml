import QtQuick 2.15
import "style"

// What went wrong, in a red band across the middle of the panel, where the
// person looks; the header, the sub-title and the clock stay in view. The
// type is read from a metre on a 7" panel: a cap height of 30 px at the
// screens' own size, growing with the rest of the screen. A long text wraps
// onto more lines; it never shrinks. A tap puts it away (dismissed()).
Rectangle {
    id: messageBox
    objectName: "messageBox"

    property string fontName: "DejaVu Sans"
    property string text: ""
    // Room at either end of the text.
    property int margin: 16

    // DejaVu Sans Bold draws capitals 0.73 of the pixel size high: 42 px
    // gives the 30 px cap height.
    readonly property int textSize: Metrics.px(42)

    signal dismissed()

    height: txtMessage.height + 2 * Metrics.px(20)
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
        font.pixelSize: messageBox.textSize
        font.bold: true
        color: "white"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: messageBox.dismissed()
    }
}
