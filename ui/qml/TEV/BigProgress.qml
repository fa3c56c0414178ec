import QtQuick 2.15

// The centred progress ring shown while a screen loads.
Rectangle {
    id: bigProgress
    width: 300
    height: 300
    anchors.centerIn: parent
    color: "transparent"
    opacity: 0.5
    z: 1000

    function show() {
        console.log("BigProgress.show()")
        ringLoader.source = "progressRing.qml"
    }

    function hide() {
        console.log("BigProgress.hide()")
        ringLoader.source = ""
    }

    Loader {
        id: ringLoader
        anchors.fill: parent
        source: "progressRing.qml"
    }
}
