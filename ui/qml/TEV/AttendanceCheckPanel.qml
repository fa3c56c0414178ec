import QtQuick 2.15
import "ui"
import "style"

// The confirmation panel of the attendance screen: the text, the photo, the
// balance, a note and the OK and Delete buttons, filling the panel. The
// text, the balance and the note stand on one card. Portrait: one column,
// the card at the top, the photo under it; landscape: the photo at the
// left, the rest beside it. Without a camera there is no photo: the card
// and the buttons take its place. The note has its place whether it shows
// or not, so nothing moves when it appears. OK is the main button (the
// wider one, bold); Delete the lesser one beside it. After a delete the
// text says so in its large type. deleteTapped and okTapped: the buttons,
// tapped while taps are taken.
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
    // The event was deleted again.
    property bool deleted: false
    // A camera gives pictures; false: no photo, no place for one.
    property bool hasPicture: true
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
    readonly property real photoWidth: !hasPicture ? 0
                                       : landscape ? Math.round(Math.min(width * 0.45, height * 4 / 3)) : width
    readonly property real infoX: landscape && hasPicture ? photoWidth + gap : 0
    readonly property real infoWidth: width - infoX
    readonly property real buttonHeight: Math.round(Math.max(Metrics.px(75), height * (landscape ? 0.22 : 0.15)))
    readonly property real noteHeight: Metrics.px(64)
    readonly property real saldoHeight: showSaldo ? Metrics.px(40) : 0
    // The card: the landscape column above the buttons; in portrait the top
    // of the panel, or all but the buttons without a photo.
    readonly property real cardHeight: landscape || !hasPicture ? height - buttonHeight - spacing
                                                                : Math.round(height * 0.19) + saldoHeight + noteHeight
                                                                  + 2 * spacing
    readonly property color textColour: !recordOk ? "#cc0000" : deleted ? "#8a4600" : mainBlue

    Rectangle {
        id: checkFrame
        visible: checkPanel.hasPicture
        x: 0
        y: checkPanel.landscape ? 0 : card.height + checkPanel.spacing
        width: checkPanel.photoWidth
        height: checkPanel.landscape ? checkPanel.height
                                     : buttonRow.y - checkPanel.spacing - y
        color: "#d6dce4"
        Image {
            id: checkPicture
            objectName: "checkPicture"
            anchors.fill: parent
            anchors.margins: Metrics.px(8)
            mirror: true
            // A camera picture fills the frame; the neutral figure is shown whole.
            fillMode: String(source).indexOf("image:") === 0 ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            source: "image://picture/img/person.png"
        }
    }

    Rectangle {
        id: card
        x: checkPanel.infoX
        width: checkPanel.infoWidth
        height: checkPanel.cardHeight
        radius: Metrics.px(3)
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#ffffff" }
            GradientStop { position: 1.0; color: "#dfe7f1" }
        }

        Text {
            id: txtCheck
            objectName: "checkText"
            x: Metrics.px(8)
            y: Metrics.px(8)
            width: parent.width - 2 * x
            height: saldoRow.y - checkPanel.spacing - y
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
            color: checkPanel.textColour
        }

        Row {
            id: saldoRow
            x: (card.width - width) / 2
            y: noteBox.y - checkPanel.spacing - height
            height: checkPanel.saldoHeight
            spacing: Metrics.px(10)
            visible: checkPanel.showSaldo
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Saldo:")
                font.family: checkPanel.fontName
                font.pixelSize: Metrics.px(30)
                color: "#555555"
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
            x: Metrics.px(8)
            y: card.height - height - Metrics.px(4)
            width: card.width - 2 * x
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
                color: "#8a4600"
            }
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
            width: parent.width - btnOk.width - checkPanel.gap
            height: parent.height
            visible: checkPanel.recordOk
            butLabelText: qsTr("Delete entrance")
            // The lesser button: plain type with room at either end.
            butLabelMaxSize: Math.min(0.25 * height, Metrics.px(24),
                                      1.2 * width / Math.max(1, butLabelText.length))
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
            width: Math.round((parent.width - checkPanel.gap) * 0.55)
            height: parent.height
            butLabelText: qsTr("OK")
            butLabelBold: true
            butLabelMaxSize: Math.min(0.45 * height, Metrics.px(56))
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
