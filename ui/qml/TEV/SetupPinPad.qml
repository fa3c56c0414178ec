import QtQuick 2.15

// The numeric pad over the setup page for one PIN field: open(field,
// caption) shows it with the field's digits; its Enter puts them back into
// the field and closes it.
Rectangle {
    id: pinLayer
    objectName: "pinLayer"
    color: "transparent"
    visible: false
    z: 50

    property var field: null

    function open(target, caption) {
        field = target
        pinPad.caption = caption
        pinPad.text = target.text
        pinPad.value = target.value
        visible = true
    }

    function close() {
        if (field) {
            field.text = pinPad.text
            field.value = pinPad.value
            field.editFocus = false
        }
        field = null
        visible = false
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.65
    }
    MouseArea { anchors.fill: parent }
    NumKey {
        id: pinPad
        objectName: "pinPad"
        anchors.centerIn: parent
        color: "gray"
        showChars: false
        onClicked: sndMan.play("keyclick")
        onEnterClicked: pinLayer.close()
    }
}
