import QtQuick 2.15
import "ui"
import "style"

// The confirmation panel of the attendance screen: the text, the photo, the
// balance, a note and the Delete and OK buttons. Portrait: one column;
// landscape: the photo at the left, the rest beside it.
Item {
    id: checkPanel
    // The attendance screen this panel belongs to.
    property Item screen
    readonly property Item checkPictureItem: checkPicture
    readonly property Item txtSaldoItem: txtSaldo
    readonly property Item txtCheckItem: txtCheck
    readonly property Item btnDeleteItem: btnDelete
    readonly property Item btnOkItem: btnOk
    objectName: "checkPanel"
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
            width: Math.min(Metrics.px(350), screen.landscape ? checkPanel.height
                                                              : Math.max(Metrics.px(150), checkPanel.height - columnRest))
            height: width
            x: screen.landscape ? 0 : (checkPanel.width - width) / 2
            y: screen.landscape ? (checkPanel.height - height) / 2 : txtCheck.height + Metrics.px(50)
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
            x: screen.landscape ? checkFrame.width + screen.gap : 0
            y: screen.landscape ? Math.max(0, (checkPanel.height - height) / 2) : 0
            width: checkPanel.width - x
            spacing: Metrics.px(screen.landscape ? 20 : 50)

            Text {
                id: txtCheck
                objectName: "checkText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 5
                lineHeight: 1.25
                font.family: screen.fontName
                font.pixelSize: Metrics.px(screen.landscape ? 30 : 35)
                font.bold: true
                color: screen.recordOk ? screen.mainBlue : "#cc0000"
            }

            // Room for the photo in the portrait column.
            Item {
                width: 1
                height: checkFrame.height
                visible: !screen.landscape
            }

            Row {
                id: saldoRow
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Metrics.px(10)
                visible: screen.showSaldo
                Text {
                    text: qsTr("Saldo:")
                    font.family: screen.fontName
                    font.pixelSize: Metrics.px(28)
                    color: "grey"
                }
                Text {
                    id: txtSaldo
                    objectName: "saldoText"
                    font.family: screen.fontName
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
                text: screen.checkNote
                font.family: screen.fontName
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
                    width: Math.min(Metrics.px(350), parent.width - btnOk.width - screen.gap)
                    height: Metrics.px(75)
                    visible: screen.recordOk
                    butLabelText: qsTr("Delete entrance")
                    normalGradient: Gradient {
                        GradientStop { position: 0.0; color: "#ec282f" }
                        GradientStop { position: 0.49; color: "#d82933" }
                        GradientStop { position: 0.51; color: "#d41d29" }
                        GradientStop { position: 1.0; color: "#bf1e2d" }
                    }
                    onClicked: {
                        if (!screen.tapsOpen)
                            return
                        btnDelete.state = "active"
                        manPrerus.poslednePrerusenie(screen.curClovek.uid)
                        // Only the event this confirmation stored, and only once.
                        if (screen.recordedId !== 0 && manPrerus.getLastPrerusId() === screen.recordedId) {
                            manPrerus.vymazPoslednePrerusenie()
                            sndMan.play("vymaz")
                            screen.checkNote = qsTr("The event was deleted.")
                        } else {
                            console.log("QML: the recorded event is not the last one; nothing deleted")
                            sndMan.play("dlge")
                        }
                        screen.recordedId = 0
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
                        if (!screen.tapsOpen)
                            return
                        btnOk.state = "active"
                        screen.confirmed()
                    }
                }
            }
        }
    }
}
