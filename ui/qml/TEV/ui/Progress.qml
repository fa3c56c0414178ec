import QtQuick 2.15

// A horizontal bar that shows value / maxValue of its width.
Rectangle {
    id: progress
    width: 200
    height: 10
    color: "transparent"

    property color progressColor: "blue"
    property real maxValue: 100
    property real value: 0
    property int duration: 250
    property bool enabledBehavior: true

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: progress.progressColor
        border.color: Qt.lighter(progress.progressColor)
        width: progress.maxValue > 0 ? Math.min(progress.value / progress.maxValue, 1) * progress.width : 0
        Behavior on width {
            enabled: progress.enabledBehavior
            NumberAnimation { duration: progress.duration }
        }
    }
}
