import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    id: qmlWindow
    width: 480
    height: 800
    color: "#1b2a3a"
    title: "TEV"

    Text {
        anchors.centerIn: parent
        color: "white"
        font.family: "DejaVu Sans"
        font.pixelSize: 28
        text: qsTr("Starting...")
    }
}
