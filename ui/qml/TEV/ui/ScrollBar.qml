import QtQuick 2.15
import "../style"

// The scroll bar of a page longer than its place: a bar at the flickable's
// right edge whose thumb shows how much of the page is seen and where. It
// shows only while the page does not fit; the page itself is dragged.
Rectangle {
    id: bar

    property Flickable flickable: null

    anchors.top: flickable ? flickable.top : undefined
    anchors.bottom: flickable ? flickable.bottom : undefined
    anchors.right: flickable ? flickable.right : undefined
    anchors.topMargin: flickable ? flickable.topMargin : 0
    width: Metrics.px(10)
    radius: width / 2
    color: "#30ffffff"
    visible: flickable !== null && flickable.visible && flickable.contentHeight > flickable.height + 1

    Rectangle {
        id: thumb
        objectName: "scrollThumb"
        width: parent.width
        radius: width / 2
        color: "#d0d0d0"
        readonly property real shown: bar.flickable ? bar.flickable.height / Math.max(1, bar.flickable.contentHeight) : 1
        readonly property real travel: bar.flickable ? Math.max(1, bar.flickable.contentHeight - bar.flickable.height) : 1
        height: Math.max(Metrics.px(40), bar.height * Math.min(1, shown))
        y: bar.flickable ? (bar.height - height) * Math.max(0, Math.min(1, bar.flickable.contentY / travel)) : 0
    }
}
