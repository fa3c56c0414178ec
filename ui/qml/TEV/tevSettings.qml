import QtQuick 2.15
import "ui"

// Stand-in for the setup screen: a way back to the attendance screen.
Rectangle {
    id: setupScreen
    objectName: "setupScreen"
    color: "#222"

    Button {
        anchors.centerIn: parent
        butLabelText: qsTr("Attendance")
        onClicked: { sndMan.play("keyclick"); root.setState("attendance") }
    }
}
