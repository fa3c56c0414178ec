import QtQuick 2.15
import "ui"
import "style"

// A panel of the attendance screen that has nothing to offer says so in its
// whole place: what happened (text) in the refusals' type, what to do
// (advice), and a button back to idle (backTapped), tapped while taps are
// taken. Landscape: the words at the left, the button beside them; portrait:
// the button under the words.
Item {
    id: notice
    objectName: "attendanceNotice"

    property string fontName: "DejaVu Sans"
    property bool landscape: false
    property bool tapsOpen: true
    property string text: ""
    property string advice: ""

    signal backTapped()

    readonly property int spacing: Metrics.px(15)
    readonly property real buttonWidth: landscape ? Math.round(width * 0.3) : width
    readonly property real buttonHeight: landscape ? height : Math.max(Metrics.px(120), Math.round(height * 0.22))

    Rectangle {
        id: words
        width: notice.landscape ? notice.width - notice.buttonWidth - notice.spacing : notice.width
        height: notice.landscape ? notice.height : notice.height - notice.buttonHeight - notice.spacing
        radius: Metrics.px(3)
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#c62f26" }
            GradientStop { position: 1.0; color: "#8f1d17" }
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 2 * Metrics.px(24)
            spacing: Metrics.px(24)
            Text {
                objectName: "noticeText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: notice.text
                font.family: notice.fontName
                // The refusals' size (AttendanceMessage): read from a metre.
                font.pixelSize: Metrics.px(42)
                font.bold: true
                color: "white"
            }
            Text {
                objectName: "noticeAdvice"
                width: parent.width
                visible: text !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: notice.advice
                font.family: notice.fontName
                font.pixelSize: Metrics.px(30)
                color: "white"
            }
        }
    }

    Button {
        objectName: "btnNoticeBack"
        x: notice.landscape ? words.width + notice.spacing : 0
        y: notice.landscape ? 0 : words.height + notice.spacing
        width: notice.buttonWidth
        height: notice.buttonHeight
        radius: Metrics.px(3)
        butLabelText: qsTr("Back")
        butLabelBold: true
        butLabelMaxSize: Metrics.px(40)
        onClicked: {
            if (!notice.tapsOpen)
                return
            sndMan.play("click")
            notice.backTapped()
        }
    }
}
