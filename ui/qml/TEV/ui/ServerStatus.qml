import QtQuick 2.15

// The round lamp of the attendance-server link.
Rectangle {
    id: lamp
    width: 32
    height: 32
    radius: Math.max(width, height) / 2
    rotation: -30
    border.color: "gray"
    border.width: 2

    property color activeColor: "transparent"
    property color lampColor: "transparent"

    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.lighter(lamp.lampColor) }
        GradientStop { position: 0.33; color: lamp.lampColor }
        GradientStop { position: 1.0; color: Qt.darker(lamp.lampColor) }
    }

    states: [
        State { name: "NoPing"; PropertyChanges { target: lamp; lampColor: "gray"; border.color: lamp.activeColor } },
        State { name: "NoProxy"; PropertyChanges { target: lamp; lampColor: "red"; border.color: lamp.activeColor } },
        State { name: "ProxyError"; PropertyChanges { target: lamp; lampColor: "orange"; border.color: lamp.activeColor } },
        State { name: "ProxyOK"; PropertyChanges { target: lamp; lampColor: "green"; border.color: lamp.activeColor } }
    ]
}
