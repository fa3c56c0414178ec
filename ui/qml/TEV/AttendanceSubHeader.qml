import QtQuick 2.15
import "ui"
import "style"

// The attendance screen's second bar: what to do now, the clock and the
// date, and over its top edge the countdown back to idle, which runs down
// in steps of half a second.
Item {
    id: subHeader

    property string fontName: "DejaVu Sans"
    property color mainBlue: "#1c5c9c"
    property string subtitle: ""
    property string time: ""
    property string date: ""
    // Room at either end.
    property int margin: 16
    // Half-second steps of the countdown.
    property int steps: 16

    // A full countdown, shown at once.
    function startCountdown() {
        bar.duration = 0
        bar.enabledBehavior = false
        bar.value = bar.maxValue
        bar.visible = true
    }

    // Half a second less, drawn as it goes.
    function tickCountdown() {
        bar.duration = 500
        bar.enabledBehavior = true
        if (bar.value > 0)
            bar.value -= 1
    }

    function hideCountdown() {
        bar.visible = false
        bar.enabledBehavior = false
        bar.duration = 0
        bar.value = bar.maxValue
    }

    function clearCountdown() {
        bar.value = 0
    }

    // The clock's colon blinks.
    function blink() {
        txtColon.visible = !txtColon.visible
    }

    Progress {
        id: bar
        objectName: "countdownBar"
        anchors.top: parent.top
        width: parent.width
        height: Metrics.px(6)
        progressColor: "#35a2ec"
        maxValue: subHeader.steps
        visible: false
    }

    Text {
        id: txtSubtitle
        objectName: "subtitle"
        anchors.left: parent.left
        anchors.leftMargin: subHeader.margin
        anchors.right: txtTime.left
        anchors.rightMargin: Metrics.px(15)
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: subHeader.subtitle
        font.family: subHeader.fontName
        font.pixelSize: Metrics.px(25)
        color: subHeader.mainBlue
    }

    Text {
        id: txtDate
        anchors.right: parent.right
        anchors.rightMargin: subHeader.margin
        anchors.verticalCenter: parent.verticalCenter
        text: subHeader.date
        font.family: subHeader.fontName
        font.pixelSize: Metrics.px(25)
        color: subHeader.mainBlue
    }

    Text {
        id: txtTime
        objectName: "clock"
        anchors.right: txtDate.left
        anchors.rightMargin: Metrics.px(10)
        anchors.verticalCenter: parent.verticalCenter
        text: subHeader.time
        font.family: subHeader.fontName
        font.pixelSize: Metrics.px(25)
        color: subHeader.mainBlue

        Text {
            id: txtColon
            anchors.centerIn: parent
            text: ":"
            font: txtTime.font
            color: txtTime.color
        }
    }
}
