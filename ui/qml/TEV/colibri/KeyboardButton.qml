import QtQuick 2.15

// One key of the on-screen keyboards: a text or a centred picture.
Rectangle {
    id: key
    width: 50
    height: 50
    radius: 5
    color: mouse.pressed ? "#5a5a5a" : "#3a3a3a"
    border.color: "#666"
    border.width: 1

    property string text: ""
    property real fontSize: height * 0.5
    property url specialImage: ""
    property real imageScale: 1.0
    property color textColor: "white"

    signal clicked()

    Text {
        anchors.centerIn: parent
        visible: key.specialImage == ""
        text: key.text
        color: key.textColor
        font.family: "DejaVu Sans"
        font.pixelSize: Math.max(1, key.fontSize)
    }

    Image {
        anchors.centerIn: parent
        visible: key.specialImage != ""
        source: key.specialImage
        scale: key.imageScale
        smooth: true
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        onClicked: key.clicked()
    }
}
