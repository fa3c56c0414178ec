import QtQuick 2.15
import com.zorvandek.tev 2.0
import "ui"
import "style"

// Switches between the attendance and the setup screen (only one exists at a
// time), shows the ring while a screen loads and offers the menu.
Rectangle {
    id: root
    objectName: "screenLoader"
    width: 1024
    height: 768
    color: "#222"

    property string lastState: "attendance"

    function setState(newState) {
        mainMenu.visible = false
        if (lastState === newState)
            return
        lastState = newState
        root.state = ""
        bigProg.visible = true
        bigProg.show()
        timLoader.start()
    }

    function showMenu() {
        mainMenu.visible = true
    }

    states: [
        State { name: "attendance"; PropertyChanges { target: mainLoader; source: "vmain.qml" } },
        State { name: "setup"; PropertyChanges { target: mainLoader; source: "tevSettings.qml" } }
    ]

    WallClockTimer {
        id: timLoader
        interval: 500
        repeat: false
        onTriggered: root.state = root.lastState
    }

    Loader {
        id: mainLoader
        objectName: "mainLoader"
        anchors.fill: parent
        onLoaded: {
            txtInitializing.visible = false
            bigProg.hide()
            bigProg.visible = false
        }
        Component.onCompleted: timLoader.start()
    }

    BigProgress {
        id: bigProg
        opacity: 1
    }

    Text {
        id: txtInitializing
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 50
        text: qsTr("Initializing, please wait...")
        font.family: "DejaVu Sans"
        font.pixelSize: 40
        color: "#1c5c9c"
    }

    Rectangle {
        id: mainMenu
        objectName: "mainMenu"
        anchors.fill: mainLoader
        color: "black"
        opacity: 0.9
        visible: false
        z: 900

        // Swallows every tap outside the buttons.
        MouseArea { anchors.fill: parent }

        Column {
            anchors.centerIn: parent
            width: Metrics.px(300)
            spacing: Metrics.px(15)

            Button {
                objectName: "menuAttendance"
                width: parent.width
                height: Metrics.px(75)
                butLabelText: qsTr("Attendance")
                onClicked: { sndMan.play("keyclick"); root.setState("attendance") }
            }
            Button {
                objectName: "menuCatering"
                width: parent.width
                height: Metrics.px(75)
                butLabelText: qsTr("Catering")
                state: "disabled"
            }
            Button {
                objectName: "menuProduction"
                width: parent.width
                height: Metrics.px(75)
                butLabelText: qsTr("Production")
                state: "disabled"
            }
            Item { width: parent.width; height: 2 * Metrics.px(75) }
            Button {
                objectName: "menuSetup"
                width: parent.width
                height: Metrics.px(75)
                butLabelText: qsTr("SETUP")
                onClicked: { sndMan.play("keyclick"); root.setState("setup") }
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Metrics.px(15)
            text: qsTr("Version:") + " " + base.getVersion()
            font.family: "DejaVu Sans"
            font.pixelSize: Math.max(Metrics.textMinimum, Metrics.px(14))
            color: "grey"
        }
    }
}
