import QtQuick 2.15
import "style"
import "ui"
import "SetupPin.js" as SetupPin

// The setup screen's Change PIN page: the old PIN, the new one twice, the
// result and the button. A field asks for the numeric pad (padWanted); the
// fields start empty again after every attempt, whatever its outcome.
Flickable {
    id: pinTab
    objectName: "pinTab"

    property bool landscape: false
    property int fieldHeight: 52

    signal padWanted(var field, string caption)

    contentHeight: pinColumn.height
    flickableDirection: Flickable.VerticalFlick
    clip: true

    function clearPinFields() {
        oldPin.text = ""
        oldPin.value = ""
        newPin.text = ""
        newPin.value = ""
        newPin2.text = ""
        newPin2.value = ""
    }

    function hideResult() {
        pinResult.visible = false
    }

    function showPinResult(text, ok) {
        pinResultText.text = text
        pinResultText.color = ok ? "green" : "#aa0000"
        pinResult.visible = true
    }

    function refuse(text) {
        sndMan.play("dlge")
        showPinResult(text, false)
        clearPinFields()
    }

    function changePin() {
        sndMan.play("click")
        var locked = base.setupPin.lockSeconds()
        // Whatever the outcome, the fields start empty again: new digits never
        // join those of an attempt that failed.
        if (locked > 0)
            return refuse(SetupPin.lockText(locked))
        if (!base.setupPin.verify(SetupPin.pinNumber(oldPin.value)))
            return refuse(qsTr("Old PIN is not correct"))
        if (newPin.value !== newPin2.value)
            return refuse(qsTr("New PINs is not same"))
        if (!SetupPin.validPin(newPin.value))
            return refuse(qsTr("New PIN is not correct"))
        sndMan.play("srvcin")
        base.setupPin.save(SetupPin.pinNumber(newPin.value))
        showPinResult(qsTr("PIN was changed sucessfully"), true)
        clearPinFields()
    }

    Column {
        id: pinColumn
        width: Math.min(Metrics.px(560), pinTab.width - Metrics.px(30))
        readonly property int labelWidth: 220
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Metrics.px(25)

        Grid {
            columns: 2
            spacing: Metrics.px(10)
            verticalItemAlignment: Grid.AlignVCenter
            anchors.horizontalCenter: parent.horizontalCenter
            TextLabel { id: oldPinLabel; width: pinColumn.labelWidth; height: pinTab.fieldHeight; text: qsTr("Old PIN:"); font.pixelSize: Metrics.px(20) }
            LineEdit {
                id: oldPin
                objectName: "oldPin"
                property string value: ""
                width: pinColumn.width - pinColumn.labelWidth - 10
                height: pinTab.fieldHeight
                font.pixelSize: Metrics.px(24)
                onEditFocusChanged: if (editFocus) pinTab.padWanted(oldPin, oldPinLabel.text)
            }
            TextLabel { id: newPinLabel; width: pinColumn.labelWidth; height: pinTab.fieldHeight; text: qsTr("New PIN:"); font.pixelSize: Metrics.px(20) }
            LineEdit {
                id: newPin
                objectName: "newPin"
                property string value: ""
                width: pinColumn.width - pinColumn.labelWidth - 10
                height: pinTab.fieldHeight
                font.pixelSize: Metrics.px(24)
                onEditFocusChanged: if (editFocus) pinTab.padWanted(newPin, newPinLabel.text)
            }
            TextLabel { id: newPin2Label; width: pinColumn.labelWidth; height: pinTab.fieldHeight; text: qsTr("New PIN again:"); font.pixelSize: Metrics.px(20) }
            LineEdit {
                id: newPin2
                objectName: "newPin2"
                property string value: ""
                width: pinColumn.width - pinColumn.labelWidth - 10
                height: pinTab.fieldHeight
                font.pixelSize: Metrics.px(24)
                onEditFocusChanged: if (editFocus) pinTab.padWanted(newPin2, newPin2Label.text)
            }
        }

        // The result's room is kept when it shows nothing:
        // the button under it never moves.
        Item {
            width: parent.width
            height: Metrics.px(30) * 1.75
            Rectangle {
                id: pinResult
                objectName: "pinResult"
                anchors.fill: parent
                radius: Metrics.px(5)
                color: "silver"
                visible: false
                Text {
                    id: pinResultText
                    objectName: "pinResultText"
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    font.family: "DejaVu Sans"
                    font.pixelSize: Metrics.px(30)
                    fontSizeMode: Text.Fit
                    color: "#aa0000"
                }
            }
        }

        Button {
            objectName: "changePinBut"
            width: parent.width / 2
            height: Metrics.px(75)
            butLabelSize: Metrics.px(24)
            anchors.horizontalCenter: parent.horizontalCenter
            butLabelText: qsTr("Change PIN")
            butLabelBold: true
            onClicked: pinTab.changePin()
        }
    }
}
