import QtQuick 2.15
import "style"
import "ui"

// Asks once more before the terminal quits: it records no attendance until
// it is started again. confirmed(): Quit was tapped and the quit has begun.
Rectangle {
    id: quitLayer
    objectName: "quitLayer"
    color: "transparent"
    visible: false
    z: 90

    signal confirmed()

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.7
    }
    // Swallows every tap outside the box.
    MouseArea { anchors.fill: parent }
    Rectangle {
        width: Math.min(parent.width - 40, 640)
        height: quitColumn.height + 60
        anchors.centerIn: parent
        radius: Metrics.px(10)
        color: "#444"
        Column {
            id: quitColumn
            width: parent.width - 60
            anchors.centerIn: parent
            spacing: Metrics.px(30)
            Text {
                objectName: "quitText"
                width: parent.width
                text: qsTr("Quit the terminal? It records no attendance until it is started again.")
                font.family: "DejaVu Sans"
                font.pixelSize: Metrics.px(24)
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Metrics.px(30)
                Button {
                    objectName: "quitNoBut"
                    width: Math.max(180, butLabel.implicitWidth + 40)
                    butLabelSize: Metrics.px(24)
                    butLabelText: qsTr("Cancel")
                    onClicked: {
                        sndMan.play("keyclick")
                        quitLayer.visible = false
                    }
                }
                Button {
                    objectName: "quitYesBut"
                    width: Math.max(180, butLabel.implicitWidth + 40)
                    butLabelSize: Metrics.px(24)
                    butLabelText: qsTr("Quit")
                    normalGradient: DangerGradient {}
                    onClicked: {
                        if (state !== "")
                            return
                        state = "active"
                        quitLayer.confirmed()
                        sndMan.play("keyclick")
                        base.doQuit()
                    }
                }
            }
        }
    }
}
