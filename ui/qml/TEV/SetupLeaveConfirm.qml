import QtQuick 2.15
import "ui"
import "style"

// Asked when Done leaves settings that were changed and not saved: save
// them, leave them as they were, or stay. chosen(save): the user chose to
// leave, saving the changes or not.
Rectangle {
    id: leaveLayer
    objectName: "leaveLayer"
    color: "transparent"
    visible: false
    z: 90

    signal chosen(bool save)

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.7
    }
    // Swallows every tap outside the box.
    MouseArea { anchors.fill: parent }
    Rectangle {
        width: Math.min(parent.width - 40, Metrics.px(720))
        height: leaveColumn.height + Metrics.px(60)
        anchors.centerIn: parent
        radius: 10
        color: "#444"
        Column {
            id: leaveColumn
            width: parent.width - Metrics.px(60)
            anchors.centerIn: parent
            spacing: Metrics.px(30)
            Text {
                objectName: "leaveText"
                width: parent.width
                text: qsTr("The settings were changed and not saved. Save them before leaving?")
                font.family: "DejaVu Sans"
                font.pixelSize: Metrics.px(24)
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Metrics.px(20)
                Button {
                    objectName: "leaveStayBut"
                    width: Math.max(Metrics.px(150), butLabel.implicitWidth + 40)
                    height: Metrics.px(75)
                    butLabelSize: Metrics.px(22)
                    butLabelText: qsTr("Cancel")
                    onClicked: {
                        sndMan.play("keyclick")
                        leaveLayer.visible = false
                    }
                }
                Button {
                    objectName: "leaveDiscardBut"
                    width: Math.max(Metrics.px(150), butLabel.implicitWidth + 40)
                    height: Metrics.px(75)
                    butLabelSize: Metrics.px(22)
                    butLabelText: qsTr("Discard")
                    normalGradient: DangerGradient {}
                    onClicked: {
                        sndMan.play("keyclick")
                        leaveLayer.visible = false
                        leaveLayer.chosen(false)
                    }
                }
                Button {
                    objectName: "leaveSaveBut"
                    width: Math.max(Metrics.px(150), butLabel.implicitWidth + 40)
                    height: Metrics.px(75)
                    butLabelSize: Metrics.px(22)
                    butLabelText: qsTr("Save")
                    onClicked: {
                        sndMan.play("keyclick")
                        leaveLayer.visible = false
                        leaveLayer.chosen(true)
                    }
                }
            }
        }
    }
}
