import QtQuick 2.15
import "ui"
import "style"

// The confirmation panel of the attendance screen: the text, the photo, the
// balance, a note and the Delete and OK buttons, filling the panel.
// Portrait: one column, the text at the top, the photo taking what is left;
// landscape: the photo at the left, the rest beside it. The note has its
// place whether it shows or not, so nothing moves when it appears (after a
// delete, say). deleteTapped and okTapped: the buttons, tapped while taps
// are taken.
Item {
    id: checkPanel
    objectName: "checkPanel"

    property bool landscape: false
    property int gap: 16
    property string fontName: "DejaVu Sans"
    property color mainBlue: "#1c5c9c"
    property bool tapsOpen: true
    // The event was stored; false: the confirmation says it was not.
    property bool recordOk: true
    property bool showSaldo: true
    // A line under the confirmation; empty: none.
    property string note: ""
    property alias pictureSource: checkPicture.source
    property alias text: txtCheck.text
    property alias textShown: txtCheck.visible
    property alias balance: txtSaldo.text
    property alias deleteState: btnDelete.state
    property alias okState: btnOk.state

    signal deleteTapped()
    signal okTapped()

    readonly property int spacing: Metrics.px(12)
    // The photo: the left part of a landscape panel, the middle of a portrait one.
    readonly property real photoWidth: landscape ? Math.round(Math.min(width * 0.45, height * 4 / 3)) : width
    readonly property real infoX: landscape ? photoWidth + gap : 0
    readonly property real infoWidth: width - infoX
    readonly property real buttonHeight: Math.round(Math.max(Metrics.px(75), height * (landscape ? 0.22 : 0.15)))
    readonly property real noteHeight: Metrics.px(64)
    readonly property real saldoHeight: showSaldo ? Metrics.px(40) : 0
    // The text: the rest of the landscape column; the top fifth of a portrait panel.
    readonly property real textHeight: landscape
                                       ? height - buttonHeight - noteHeight - saldoHeight - 3 * spacing
                                       : Math.round(height * 0.19)

    Rectangle {
        id: checkFrame
        x: 0
        y: checkPanel.landscape ? 0 : txtCheck.height + checkPanel.spacing
        width: checkPanel.photoWidth
        height: checkPanel.landscape ? checkPanel.height
                                     : saldoRow.y - checkPanel.spacing - y
        color: "#d6dce4"
        Image {
            id: checkPicture
            objectName: "checkPicture"
            anchors.fill: parent
            anchors.margins: Metrics.px(8)
            mirror: true
            // A camera picture fills the frame; the neutral figure is shown whole.
            fillMode: String(source).indexOf("image:") === 0 ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            source: "img/person.png"
        }
    }

    Text {
        id: txtCheck
        objectName: "checkText"
        x: checkPanel.infoX
        y: 0
        width: checkPanel.infoWidth
        height: checkPanel.textHeight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 5
        lineHeight: 1.15
        // As large as its place holds.
        fontSizeMode: Text.Fit
        minimumPixelSize: Metrics.textMinimum
        font.family: checkPanel.fontName
        font.pixelSize: Metrics.px(checkPanel.landscape ? 56 : 60)
        font.bold: true
        color: checkPanel.recordOk ? checkPanel.mainBlue : "#cc0000"
    }

    Row {
        id: saldoRow
        x: checkPanel.infoX + (checkPanel.infoWidth - width) / 2
        y: noteBox.y - checkPanel.spacing - height
        height: checkPanel.saldoHeight
        spacing: Metrics.px(10)
        visible: checkPanel.showSaldo
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Saldo:")
            font.family: checkPanel.fontName
            font.pixelSize: Metrics.px(30)
            color: "grey"
        }
        Text {
            id: txtSaldo
            objectName: "saldoText"
            anchors.verticalCenter: parent.verticalCenter
            font.family: checkPanel.fontName
            font.pixelSize: Metrics.px(30)
            font.bold: true
            color: txtCheck.color
        }
    }

    // The note's place, kept when there is none.
    Item {
        id: noteBox
        x: checkPanel.infoX
        y: buttonRow.y - checkPanel.spacing - height
        width: checkPanel.infoWidth
        height: checkPanel.noteHeight
        Text {
            id: noteText
            objectName: "checkNote"
            anchors.fill: parent
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            fontSizeMode: Text.Fit
            minimumPixelSize: Metrics.textMinimum
            text: checkPanel.note
            font.family: checkPanel.fontName
            font.pixelSize: Metrics.px(24)
            font.bold: true
            color: "#b35c00"
        }
    }

    Item {
        id: buttonRow
        x: checkPanel.infoX
        y: checkPanel.height - height
        width: checkPanel.infoWidth
        height: checkPanel.buttonHeight
        Button {
            id: btnDelete
            objectName: "btnDelete"
            anchors.left: parent.left
            width: Math.round((parent.width - checkPanel.gap) * 0.6)
            height: parent.height
            visible: checkPanel.recordOk
            butLabelText: qsTr("Delete entrance")
            normalGradient: DangerGradient {}
            onClicked: {
                if (!checkPanel.tapsOpen)
                    return
                btnDelete.state = "active"
                checkPanel.deleteTapped()
                btnDelete.state = "disabled"
            }
        }
        Button {
            id: btnOk
            objectName: "btnOk"
            anchors.right: parent.right
            width: parent.width - btnDelete.width - checkPanel.gap
            height: parent.height
            butLabelText: qsTr("OK")
            butLabelBold: true
            normalGradient: Gradient {
                GradientStop { position: 0.0; color: "#28ec2f" }
                GradientStop { position: 0.49; color: "#29d833" }
                GradientStop { position: 0.51; color: "#1dd429" }
                GradientStop { position: 1.0; color: "#1ebf2d" }
            }
            onClicked: {
                if (!checkPanel.tapsOpen)
                    return
                btnOk.state = "active"
                checkPanel.okTapped()
            }
        }
    }
}
