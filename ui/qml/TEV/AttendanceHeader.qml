import QtQuick 2.15
import "ui"
import "style"

// The attendance screen's top bar: the menu button, the title (the person
// and kind of the open transaction) and the link to the attendance server,
// lamp and word. menuTapped(): the menu button was tapped.
Rectangle {
    id: header

    property string fontName: "DejaVu Sans"
    property string title: ""
    // The lamp's state (ServerStatus) and the word beside it.
    property string lampState: ""
    property string linkText: ""
    // A synchronisation runs: arrows turn over the lamp.
    property bool syncing: false

    signal menuTapped()

    Rectangle {
        id: menuButton
        objectName: "menuButton"
        x: Metrics.px(10)
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(Metrics.touchMinimum, Metrics.px(55))
        height: width
        radius: 5
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#777" }
            GradientStop { position: 0.49; color: "#888" }
            GradientStop { position: 0.51; color: "#777" }
            GradientStop { position: 1.0; color: "#555" }
        }
        Image {
            anchors.centerIn: parent
            width: Metrics.px(sourceSize.width)
            height: Metrics.px(sourceSize.height)
            source: "image://picture/img/menu.png"
            opacity: 0.5
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                sndMan.play("keyclick")
                header.menuTapped()
            }
        }
    }

    Text {
        id: txtTitle
        objectName: "title"
        anchors.left: menuButton.right
        anchors.leftMargin: Metrics.px(15)
        anchors.right: link.left
        anchors.rightMargin: Metrics.px(15)
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: header.title
        font.family: header.fontName
        font.pixelSize: Metrics.px(25)
        font.bold: true
        color: "white"
    }

    // The link to the attendance server: lamp and word.
    Row {
        id: link
        objectName: "linkIndicator"
        anchors.right: parent.right
        anchors.rightMargin: Metrics.px(20)
        anchors.verticalCenter: parent.verticalCenter
        spacing: Metrics.px(10)

        Item {
            width: Metrics.px(25)
            height: Metrics.px(25)
            anchors.verticalCenter: parent.verticalCenter
            ServerStatus {
                id: lamp
                objectName: "serverLamp"
                anchors.fill: parent
                state: header.lampState
            }
            Loader {
                id: syncIndicator
                width: Metrics.px(16)
                height: Metrics.px(16)
                anchors.centerIn: lamp
                opacity: 0.75
                z: 10
                visible: header.syncing
                source: header.syncing ? "progressArrows.qml" : ""
            }
        }
        Text {
            objectName: "linkLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: header.linkText
            font.family: header.fontName
            font.pixelSize: Metrics.px(18)
            color: "white"
        }
    }
}
