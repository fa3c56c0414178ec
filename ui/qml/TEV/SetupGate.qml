import QtQuick 2.15
import "style"
import com.zorvandek.tev 2.0
import "ui"
import "SetupPin.js" as SetupPin

// The setup PIN gate: the first visit sets the setup PIN and asks for it
// once more (state "check", confirming); a second entry that differs removes
// it and asks for a new one. Every later visit asks for it (state "check").
// It says why a PIN is refused and, while too many wrong PINs lock it, for
// how long. No PIN is ever shown in clear. passed(): the right PIN was
// entered.
//
// Portrait: text, message and button above the keypad, centred. Landscape:
// text, message and button at the left, the keypad at the right using the
// height. The message box keeps its height whether it shows something or
// not, so the keypad never moves.
Item {
    id: gate
    objectName: "pinGate"

    property bool landscape: false
    property int gap: 16
    // Seconds the setup PIN stays locked after too many wrong PINs.
    property int pinLockLeft: 0
    // What the gate says about the last PIN entered; empty: nothing.
    property string gateMessage: ""
    // A new PIN was stored and waits for its second entry.
    property bool confirming: false
    property string firstEntry: ""

    signal passed()

    readonly property string unprotectedText:
        qsTr("Device is not protected.\nEnter the 4-8 digit PIN to lock.\nKeep your PIN in a safe place!")

    // Called once the screen is made: a stored PIN is asked for.
    function start() {
        gatePad.clear()
        if (base.setupPin.isSet()) {
            gate.state = "check"
            showPinLock()
        }
    }

    // Shows the lock while it lasts: the next look comes when the count of
    // seconds changes, the last one right when the lock ends, so the message
    // never goes before the lock does.
    function showPinLock() {
        var ms = base.setupPin.lockMs()
        pinLockLeft = Math.ceil(ms / 1000)
        if (ms > 0) {
            pinLockTimer.interval = (ms % 1000) || 1000
            pinLockTimer.restart()
        } else {
            pinLockTimer.stop()
        }
    }

    // The pad's Enter and the gate's button.
    function processGatePin() {
        var digits = gatePad.value
        gatePad.clear()
        if (!SetupPin.validPin(digits)) {
            sndMan.play("dlge")
            gateMessage = qsTr("A PIN has 4 to 8 digits, not all zeros.")
            return
        }
        if (confirming) {
            confirmNewPin(digits)
        } else if (gate.state === "check") {
            checkStoredPin(digits)
        } else {
            gateMessage = ""
            base.setupPin.save(SetupPin.pinNumber(digits))
            firstEntry = digits
            confirming = true
            gate.state = "check"
        }
    }

    function checkStoredPin(digits) {
        if (base.setupPin.lockSeconds() > 0) {
            // Refused unchecked: the lock's message says why while it
            // lasts, and this one once it is over.
            sndMan.play("dlge")
            gateMessage = qsTr("The PIN was not checked while locked. Enter it again.")
            showPinLock()
            return
        }
        if (base.setupPin.verify(SetupPin.pinNumber(digits))) {
            pinLockLeft = 0
            gateMessage = ""
            sndMan.play("srvcin")
            gate.passed()
        } else {
            sndMan.play("dlge")
            gateMessage = qsTr("Wrong PIN.")
            showPinLock()
        }
    }

    // The second entry of a new PIN: the same one opens the gate as a
    // stored PIN does; another one removes the new PIN, and a new one is
    // asked for from the start.
    function confirmNewPin(digits) {
        var same = SetupPin.pinNumber(digits) === SetupPin.pinNumber(firstEntry)
        confirming = false
        firstEntry = ""
        if (same) {
            checkStoredPin(digits)
            return
        }
        base.setupPin.save(0)
        sndMan.play("dlge")
        gate.state = ""
        gateMessage = qsTr("The two PINs differ. Enter a new PIN.")
    }

    WallClockTimer {
        id: pinLockTimer
        objectName: "pinLockTimer"
        interval: 1000
        onTriggered: gate.showPinLock()
    }

    Flickable {
        id: gateFlick
        anchors.fill: parent
        anchors.margins: gate.gap
        contentHeight: gateGrid.height
        flickableDirection: Flickable.VerticalFlick
        interactive: contentHeight > height
        clip: true

        Grid {
            id: gateGrid
            anchors.horizontalCenter: parent.horizontalCenter
            columns: gate.landscape ? 2 : 1
            columnSpacing: Metrics.px(40)
            rowSpacing: gate.gap
            horizontalItemAlignment: Grid.AlignHCenter
            verticalItemAlignment: Grid.AlignVCenter
            y: Math.max(0, (gateFlick.height - height) / 2)

            Column {
                id: gateColumn
                width: gate.landscape
                       ? Math.min(Metrics.px(480), gateFlick.width - gatePad.width - gateGrid.columnSpacing)
                       : Math.min(Metrics.px(520), gateFlick.width)
                spacing: gate.gap

                // The first PIN's text is longer than the check's:
                // its room is kept for both, so nothing under it or
                // beside it moves from the one step to the other.
                Text {
                    id: gateTextRoom
                    visible: false
                    width: parent.width
                    text: gate.unprotectedText
                    font: gateText.font
                    wrapMode: Text.WordWrap
                    lineHeight: 1.2
                }
                Text {
                    id: gateText
                    objectName: "gateText"
                    width: parent.width
                    height: Math.max(implicitHeight, gateTextRoom.implicitHeight)
                    verticalAlignment: Text.AlignVCenter
                    text: gate.unprotectedText
                    font.family: "DejaVu Sans"
                    font.pixelSize: Metrics.px(25)
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    lineHeight: 1.2
                }
                Item {
                    id: gateMessageBox
                    objectName: "gateMessageBox"
                    width: parent.width
                    // Room for two lines of the longest message.
                    height: Metrics.px(64)
                    Text {
                        objectName: "gateMessage"
                        anchors.fill: parent
                        visible: gate.pinLockLeft <= 0 && text !== ""
                        text: gate.gateMessage
                        font.family: "DejaVu Sans"
                        font.pixelSize: Metrics.px(22)
                        color: "#ff6060"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        objectName: "gateLockText"
                        anchors.fill: parent
                        visible: gate.pinLockLeft > 0
                        text: SetupPin.lockText(gate.pinLockLeft)
                        font.family: "DejaVu Sans"
                        font.pixelSize: Metrics.px(22)
                        color: "#ff6060"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.WordWrap
                    }
                }
                // Under the message in landscape, under the keypad in portrait.
                Item {
                    parent: gate.landscape ? gateColumn : gateGrid
                    width: gateColumn.width
                    height: Metrics.px(75)
                    Button {
                        id: gateBut
                        objectName: "gateBut"
                        width: Math.min(parent.width, Metrics.px(300))
                        height: parent.height
                        anchors.horizontalCenter: parent.horizontalCenter
                        butLabelText: qsTr("Save")
                        butLabelSize: Metrics.px(26)
                        onClicked: {
                            sndMan.play("keyclick")
                            gate.processGatePin()
                        }
                    }
                }
            }

            NumKey {
                id: gatePad
                objectName: "gatePad"
                width: Metrics.px(300)
                // In landscape as high as the panel leaves room for.
                height: gate.landscape ? Math.min(Metrics.px(460), Math.max(Metrics.px(400), gateFlick.height)) : Metrics.px(460)
                color: "gray"
                onClicked: {
                    sndMan.play("keyclick")
                    gate.gateMessage = ""
                }
                onEnterClicked: gate.processGatePin()
            }
        }
    }

    states: [
        State {
            name: "check"
            PropertyChanges {
                target: gateText
                text: gate.confirming ? qsTr("Enter the same PIN once more.") : qsTr("Device is protected.")
            }
            PropertyChanges { target: gateBut; butLabelText: qsTr("Verify") }
        }
    ]
}
