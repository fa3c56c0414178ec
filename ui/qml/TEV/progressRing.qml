import QtQuick 2.15

// A spinning ring of dots in the screens' blue, drawn here instead of an
// animated picture.
Item {
    id: ring
    anchors.fill: parent
    opacity: 0.5

    Item {
        id: dots
        anchors.centerIn: parent
        width: Math.min(ring.width, ring.height)
        height: width

        Repeater {
            model: 12
            Rectangle {
                readonly property real angle: index * 2 * Math.PI / 12
                width: dots.width * 0.12
                height: width
                radius: width / 2
                color: "#1c5c9c"
                opacity: 0.15 + 0.85 * index / 11
                x: dots.width / 2 + (dots.width / 2 - width) * Math.cos(angle) - width / 2
                y: dots.height / 2 + (dots.height / 2 - width) * Math.sin(angle) - height / 2
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1200
            loops: Animation.Infinite
            running: ring.visible
        }
    }
}
