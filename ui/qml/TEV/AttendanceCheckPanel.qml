import QtQuick 2.15
import "ui"
import "style"

// The confirmation panel of the attendance screen: the text, the photo, the
// balance, a note and the Delete and OK buttons. Portrait: one column;
// landscape: the photo at the left, the rest beside it. deleteTapped and
// okTapped: the buttons, tapped while taps are taken.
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
    // The portrait column without the photo: the photo takes what is left,
    // so the buttons stay on the panel.
    readonly property real columnRest: txtCheck.height + buttonRow.height + 2 * checkInfo.spacing
                                       + (saldoRow.visible ? saldoRow.height + checkInfo.spacing : 0)
                                       + (noteText.visible ? noteText.height + checkInfo.spacing : 0)

    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: Math.max(checkFrame.y + checkFrame.height, checkInfo.y + checkInfo.height)
        boundsBehavior: Flickable.DragOverBounds

        Rectangle {
            id: checkFrame
            width: Math.min(Metrics.px(350), checkPanel.landscape ? checkPanel.height
                                                              : Math.max(Metrics.px(150), checkPanel.height - columnRest))
            height: width
            x: checkPanel.landscape ? 0 : (checkPanel.width - width) / 2
            y: checkPanel.landscape ? (checkPanel.height - height) / 2 : txtCheck.height + Metrics.px(50)
            color: "#d6dce4"
            Image {
                id: checkPicture
                objectName: "checkPicture"
                anchors.centerIn: parent
                width: parent.width - Metrics.px(30)
                height: width
                mirror: true
                fillMode: Image.PreserveAspectFit
                source: "img/person.png"
            }
        }

        Column {
            id: checkInfo
            x: checkPanel.landscape ? checkFrame.width + checkPanel.gap : 0
            y: checkPanel.landscape ? Math.max(0, (checkPanel.height - height) / 2) : 0
            width: checkPanel.width - x
            spacing: Metrics.px(checkPanel.landscape ? 20 : 50)

            Text {
                id: txtCheck
                objectName: "checkText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 5
                lineHeight: 1.25
                font.family: checkPanel.fontName
                font.pixelSize: Metrics.px(checkPanel.landscape ? 30 : 35)
                font.bold: true
                color: checkPanel.recordOk ? checkPanel.mainBlue : "#cc0000"
            }

            // Room for the photo in the portrait column.
            Item {
                width: 1
                height: checkFrame.height
                visible: !checkPanel.landscape
            }

            Row {
                id: saldoRow
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Metrics.px(10)
                visible: checkPanel.showSaldo
                Text {
                    text: qsTr("Saldo:")
                    font.family: checkPanel.fontName
                    font.pixelSize: Metrics.px(28)
                    color: "grey"
                }
                Text {
                    id: txtSaldo
                    objectName: "saldoText"
                    font.family: checkPanel.fontName
                    font.pixelSize: Metrics.px(28)
                    color: txtCheck.color
                }
            }

            Text {
                id: noteText
                objectName: "checkNote"
                width: parent.width
                visible: text !== ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: checkPanel.note
                font.family: checkPanel.fontName
                font.pixelSize: Metrics.px(22)
                font.bold: true
                color: "#b35c00"
            }

            Item {
                id: buttonRow
                width: parent.width
                height: Metrics.px(75)
                Button {
                    id: btnDelete
                    objectName: "btnDelete"
                    anchors.left: parent.left
                    width: Math.min(Metrics.px(350), parent.width - btnOk.width - checkPanel.gap)
                    height: Metrics.px(75)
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
                    width: Metrics.px(200)
                    height: Metrics.px(75)
                    butLabelText: qsTr("OK")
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
    }
}
