import QtQuick 2.15

// Over every screen while the terminal cannot record events (a database is
// damaged or cannot be opened, or a store failed while running): says so and
// why, sounds the error tone
// when it appears and on every tap, and lets no tap reach the screens below.
Rectangle {
    id: outOfOrder
    objectName: "outOfOrder"
    anchors.fill: parent
    color: "#222"

    MouseArea {
        anchors.fill: parent
        onClicked: sndMan.play("dlge")
    }

    Column {
        anchors.centerIn: parent
        width: parent.width * 0.85
        spacing: 40

        Rectangle {
            objectName: "outOfOrderSign"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 160
            radius: 80
            color: "#c62828"

            Text {
                anchors.centerIn: parent
                text: "!"
                font.family: "DejaVu Sans"
                font.pixelSize: 110
                font.bold: true
                color: "white"
            }
        }

        Text {
            objectName: "outOfOrderTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Terminal out of order")
            font.family: "DejaVu Sans"
            font.pixelSize: 56
            font.bold: true
            color: "white"
        }

        Text {
            objectName: "outOfOrderText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Attendance cannot be recorded here. Please tell the administrator.")
            font.family: "DejaVu Sans"
            font.pixelSize: 32
            color: "#dddddd"
        }

        // For the technician: which file failed, in the system's words.
        Text {
            objectName: "outOfOrderCause"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WrapAnywhere
            visible: text !== ""
            text: base.outOfOrderCause
            font.family: "DejaVu Sans"
            font.pixelSize: 22
            color: "#aaaaaa"
        }
    }

    Component.onCompleted: sndMan.play("dlge")
}
