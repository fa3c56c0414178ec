import QtQuick 2.15
import com.zorvandek.tev 2.0
import "ui"
import "colibri"
import "symbian"
import "style"

// The technician's screen: a setup PIN gate, then the tabs "Main" (settings,
// server test, synchronisation, update offer, quitting, support), "Camera",
// "Change PIN" and "Enroll Face". A new instance is made on every entry.
// Two arrangements of the same items, chosen by the screen's aspect: in
// portrait the tabs run along the top and the gate's keypad sits under its
// text; in landscape the tabs stand in a column at the left and the keypad
// beside the text. No control is smaller than Metrics.touchMinimum, no text
// smaller than Metrics.textMinimum.
Rectangle {
    id: settingsScreen
    objectName: "setupScreen"
    width: 768
    height: 1024
    color: "#222"

    readonly property bool landscape: width > height
    readonly property int gap: landscape ? 16 : 25
    // A field whose inner input gets the whole touch minimum.
    readonly property int fieldHeight: Metrics.touchMinimum + 4
    readonly property int labelSize: 20

    property bool cameraOK: camCtrl.isCamera()
    property int camNo: camCtrl.getDeviceNo()
    property int camRotate: tevSettings.value("global/CameraRotateValue", 0)
    property bool bioFace: tevSettings.value("face/bioFace", false)
    property int authMode: tevSettings.value("global/authMode", 1)
    property bool authList: (authMode & 1) !== 0
    property bool authQR: (authMode & 2) !== 0
    property bool authPIN: (authMode & 4) !== 0
    property bool authFace: (authMode & 8) !== 0
    property bool needTrainRecognizer: false
    // "EN" or "SK", edited by the language pair.
    property string language: "SK"
    // The language the terminal runs in; a change applies after a restart.
    property string runningLanguage: "SK"
    // Seconds the setup PIN stays locked after too many wrong PINs.
    property int pinLockLeft: 0
    // What the gate says about the last PIN entered; empty: nothing.
    property string gateMessage: ""
    // Shown under the Save button after the settings were written.
    property string saveNote: ""

    // A PIN of 4 to 8 digits that are not all zeros.
    function validPin(digits) {
        return digits.length >= 4 && digits.length <= 8 && !/^0+$/.test(digits)
    }

    function pinNumber(digits) {
        var n = parseInt(digits, 10)
        return isNaN(n) ? 0 : n
    }

    readonly property string unprotectedText:
        qsTr("Device is not protected.\nEnter the 4-8 digit PIN to lock.\nKeep your PIN in a safe place!")

    function lockText(seconds) {
        return qsTr("Too many wrong PINs. Try again in %1 s.").arg(seconds)
    }

    // Shows the lock while it lasts: the next look comes when the count of
    // seconds changes, the last one right when the lock ends, so the message
    // never goes before the lock does.
    function showPinLock() {
        var ms = base.setupPinLockMs()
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
        if (!validPin(digits)) {
            sndMan.play("dlge")
            gateMessage = qsTr("A PIN has 4 to 8 digits, not all zeros.")
            return
        }
        if (gate.state === "check") {
            if (base.setupPinLockSeconds() > 0) {
                // Refused unchecked: the lock's message says why while it
                // lasts, and this one once it is over.
                sndMan.play("dlge")
                gateMessage = qsTr("The PIN was not checked while locked. Enter it again.")
                showPinLock()
                return
            }
            if (base.verifySetupPin(pinNumber(digits))) {
                pinLockLeft = 0
                gateMessage = ""
                sndMan.play("srvcin")
                settingsScreen.state = "setup"
            } else {
                sndMan.play("dlge")
                gateMessage = qsTr("Wrong PIN.")
                showPinLock()
            }
        } else {
            gateMessage = ""
            base.saveSetupPin(pinNumber(digits))
            gate.state = "check"
        }
    }

    function setLanguageBoxes() {
        chkEnglish.checked = language.toUpperCase() === "EN"
        chkSlovak.checked = language.toUpperCase() === "SK"
    }
    onLanguageChanged: setLanguageBoxes()

    function edited() {
        saveBut.enabled = true
        saveNote = ""
    }

    function boxSound(ticked) {
        sndMan.play(ticked ? "buton" : "butoff")
    }

    function initSetupPage() {
        var schema = base.isSchemaToken()
        if (schema) {
            srvHost.enabled = false
            srvPort.enabled = false
            testBut.enabled = false
        }
        txtDeviceId.text = base.getHWInfo("tid")
        language = String(tevSettings.value("global/language", "SK")).toUpperCase() === "EN" ? "EN" : "SK"
        runningLanguage = language
        setLanguageBoxes()
        devName.text = tevSettings.value("global/terminalName", "TEV" + base.getHWInfo("tid"))
        srvHost.text = tevSettings.value("serverNQD/ip", "")
        srvPort.text = tevSettings.value("serverNQD/port", "")
        chkProxy.checked = tevSettings.value("proxy/enabled", false)
        proxyHost.text = tevSettings.value("proxy/host", "")
        proxyPort.text = tevSettings.value("proxy/port", "")
        proxyUser.text = tevSettings.value("proxy/user", "")
        proxyPass.text = tevSettings.value("proxy/pass", "")
        chkUseForAll.checked = tevSettings.value("proxy/useForAll", false)
        chkDetect.checked = tevSettings.value("face/detect", false)
        chkOnTop.checked = tevSettings.value("global/stayOnTop", true)
        chkSaldo.checked = tevSettings.value("global/showSaldo", true)
        setupPage.state = ""
        var devices = camCtrl.getDevicesCount()
        var camOn = cameraOK && devices > 0
        cam1But.enabled = camOn
        cam2But.enabled = camOn && devices > 1
        rotLeftBut.enabled = camOn
        rotRightBut.enabled = camOn
        camSaveBut.enabled = camOn
        txtIP.text = netManager.isNetActive() ? netManager.getIP() : qsTr("Not connected")
        clearPinFields()
        txtEnrolled.text = qsTr("Enrolled: %1").arg("?")
        chkList.checked = authList
        chkQR.checked = authQR
        chkPIN.checked = authPIN
        chkFace.checked = authFace
        saveBut.enabled = false
    }

    function lampState(status) {
        switch (status) {
        case 1: return "NoPing"
        case 2: return "NoProxy"
        case 3: return "ProxyError"
        case 4: return "ProxyOK"
        }
        return ""
    }

    function startServerTest(host, port) {
        srvLamp.state = ""
        srvProgress.visible = true
        base.checkServerSetup(host, parseInt(port, 10) || 0)
    }

    function saveSettings() {
        authMode = (authList ? 1 : 0) + (authQR ? 2 : 0) + (authPIN ? 4 : 0) + (authFace ? 8 : 0)
        // One write of tev.ini: a stop halfway leaves the old settings or the new ones.
        tevSettings.setValues([
            ["global/language", language],
            ["global/terminalName", devName.text],
            ["serverNQD/ip", srvHost.text],
            ["serverNQD/port", srvPort.text],
            ["proxy/host", proxyHost.text],
            ["proxy/port", proxyPort.text],
            ["proxy/user", proxyUser.text],
            ["proxy/pass", proxyPass.text],
            ["proxy/enabled", chkProxy.checked],
            ["proxy/useForAll", chkUseForAll.checked],
            ["global/authMode", authMode],
            ["face/detect", chkDetect.checked],
            ["global/stayOnTop", chkOnTop.checked],
            ["global/showSaldo", chkSaldo.checked]
        ])
        base.setNetworkProxy(chkProxy.checked, chkUseForAll.checked)
        saveBut.state = ""
        saveBut.enabled = false
        saveNote = qsTr("Settings saved.")
    }

    function clearPinFields() {
        oldPin.text = ""
        oldPin.value = ""
        newPin.text = ""
        newPin.value = ""
        newPin2.text = ""
        newPin2.value = ""
    }

    function showPinResult(text, ok) {
        pinResultText.text = text
        pinResultText.color = ok ? "green" : "#aa0000"
        pinResult.visible = true
    }

    function changePin() {
        sndMan.play("click")
        var locked = base.setupPinLockSeconds()
        // Whatever the outcome, the fields start empty again: new digits never
        // join those of an attempt that failed.
        if (locked > 0) {
            sndMan.play("dlge")
            showPinResult(lockText(locked), false)
            clearPinFields()
            return
        }
        if (!base.verifySetupPin(pinNumber(oldPin.value))) {
            sndMan.play("dlge")
            showPinResult(qsTr("Old PIN is not correct"), false)
            clearPinFields()
            return
        }
        if (newPin.value !== newPin2.value) {
            sndMan.play("dlge")
            showPinResult(qsTr("New PINs is not same"), false)
            clearPinFields()
            return
        }
        if (!validPin(newPin.value)) {
            sndMan.play("dlge")
            showPinResult(qsTr("New PIN is not correct"), false)
            clearPinFields()
            return
        }
        sndMan.play("srvcin")
        base.saveSetupPin(pinNumber(newPin.value))
        showPinResult(qsTr("PIN was changed sucessfully"), true)
        clearPinFields()
    }

    // The numeric pad over the "Change PIN" tab, for one PIN field.
    property var pinPadField: null
    function openPinPad(field, caption) {
        if (setupPage.state !== "pin")
            return
        pinPadField = field
        pinPad.caption = caption
        pinPad.text = field.text
        pinPad.value = field.value
        pinResult.visible = false
        pinLayer.visible = true
    }
    function closePinPad() {
        if (pinPadField) {
            pinPadField.text = pinPad.text
            pinPadField.value = pinPad.value
            pinPadField.editFocus = false
        }
        pinPadField = null
        pinLayer.visible = false
    }

    // The keyboard popup for one text field.
    property var kbField: null
    function openKeyboard(field) {
        kbField = field
        kbLine.masked = field.masked
        kbLine.text = field.text
        keyboard.text = field.text
        kbPopup.visible = true
    }
    function closeKeyboard(accept) {
        if (kbField) {
            if (accept)
                kbField.text = kbLine.text
            kbField.editFocus = false
        }
        kbField = null
        kbPopup.visible = false
        settingsScreen.forceActiveFocus()
    }

    states: [
        State { name: "setup"; PropertyChanges { target: pages; y: -content.height } }
    ]
    transitions: Transition {
        NumberAnimation { target: pages; property: "y"; duration: 500; easing.type: Easing.InOutCirc }
    }

    Component.onCompleted: {
        gatePad.clear()
        if (base.checkSetupPin()) {
            gate.state = "check"
            showPinLock()
        }
        initSetupPage()
        srvLamp.state = lampState(base.getProxyState())
        base.check4NewVersion()
    }

    WallClockTimer {
        id: pinLockTimer
        objectName: "pinLockTimer"
        interval: 1000
        onTriggered: settingsScreen.showPinLock()
    }

    // One timer feeds both previews.
    WallClockTimer {
        id: camTimer
        objectName: "camTimer"
        interval: setupPage.state === "camera" ? 100 : 1000
        repeat: true
        triggeredOnStart: true
        running: settingsScreen.state === "setup"
                 && (setupPage.state === "camera" || faceTab.state === "enroll")
        onTriggered: if (settingsScreen.cameraOK) camCtrl.updatePicture()
    }

    Connections {
        target: camCtrl
        function onImageReady() {
            if (!settingsScreen.cameraOK)
                return
            var src = "image://camera/userPicture_" + Math.random()
            if (setupPage.state === "face")
                facePreview.source = src
            else
                camPreview.source = src
        }
    }

    Connections {
        target: base
        ignoreUnknownSignals: true
        function onProxyStateChanged(status) {
            srvLamp.state = settingsScreen.lampState(status)
            srvProgress.visible = false
            testBut.enabled = true
            testBut.state = ""
        }
        function onServerFinded(serverHost, serverPort) {
            srvHost.text = serverHost
            srvPort.text = String(serverPort)
        }
        function onFindServerDone(isOK) {
            if (isOK) {
                settingsScreen.startServerTest(srvHost.text, srvPort.text)
            } else {
                srvProgress.visible = false
                srvLamp.state = "NoProxy"
            }
        }
        function onNewVersionAvailable(version) {
            txtVersion.text = version
            updateRow.visible = true
        }
        function onOzrSyncFinished() {
            ozrBut.state = ""
        }
        function onKyvorReplyFinished() {
            kyvorBut.state = ""
        }
        function onFaceEnrolled(enrolled) {
            if (enrolled !== 0) {
                faceFrame.state = "OK"
                txtEnrolled.text = qsTr("Enrolled: %1").arg(enrolled)
                sndMan.play("camera")
                settingsScreen.needTrainRecognizer = true
            } else {
                faceFrame.state = ""
            }
        }
    }

    // ---- title -----------------------------------------------------------------------------
    Rectangle {
        id: title
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: settingsScreen.landscape ? 64 : 75
        color: "gray"
        z: 2

        Text {
            objectName: "titleText"
            anchors.centerIn: parent
            text: qsTr("Setup")
            font.family: "DejaVu Sans"
            font.pixelSize: settingsScreen.landscape ? 34 : 40
            color: "white"
        }

        Button {
            id: doneBut
            objectName: "doneBut"
            // As wide as its text in either language.
            width: Math.max(2 * Metrics.touchMinimum, butLabel.implicitWidth + 32)
            height: Math.max(Metrics.touchMinimum, parent.height - 16)
            butLabelSize: 22
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            butLabelText: qsTr("Done")
            onClicked: {
                sndMan.play("keyclick")
                // An enrolment still running ends with the screen: the
                // controller would otherwise keep storing whatever face the
                // attendance screen's camera sees under the chosen person.
                if (faceTab.state === "enroll")
                    base.stopFaceEnroll()
                if (settingsScreen.needTrainRecognizer)
                    base.applyFaceEnroll()
                root.setState("attendance")
            }
        }
    }

    Item {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        clip: true

        Item {
            id: pages
            width: content.width
            height: content.height * 2
            y: 0

            // ---- PIN gate ------------------------------------------------------------------
            Item {
                id: gate
                objectName: "pinGate"
                width: content.width
                height: content.height

                // Portrait: text, message and button above the keypad, centred.
                // Landscape: text, message and button at the left, the keypad
                // at the right using the height. The message box keeps its
                // height whether it shows something or not, so the keypad
                // never moves.
                Flickable {
                    id: gateFlick
                    anchors.fill: parent
                    anchors.margins: settingsScreen.gap
                    contentHeight: gateGrid.height
                    flickableDirection: Flickable.VerticalFlick
                    interactive: contentHeight > height
                    clip: true

                    Grid {
                        id: gateGrid
                        anchors.horizontalCenter: parent.horizontalCenter
                        columns: settingsScreen.landscape ? 2 : 1
                        columnSpacing: 40
                        rowSpacing: settingsScreen.gap
                        horizontalItemAlignment: Grid.AlignHCenter
                        verticalItemAlignment: Grid.AlignVCenter
                        y: Math.max(0, (gateFlick.height - height) / 2)

                        Column {
                            id: gateColumn
                            width: settingsScreen.landscape
                                   ? Math.min(480, gateFlick.width - gatePad.width - gateGrid.columnSpacing)
                                   : Math.min(520, gateFlick.width)
                            spacing: settingsScreen.gap

                            // The first PIN's text is longer than the check's:
                            // its room is kept for both, so nothing under it or
                            // beside it moves from the one step to the other.
                            Text {
                                id: gateTextRoom
                                visible: false
                                width: parent.width
                                text: settingsScreen.unprotectedText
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
                                text: settingsScreen.unprotectedText
                                font.family: "DejaVu Sans"
                                font.pixelSize: 25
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
                                height: 64
                                Text {
                                    objectName: "gateMessage"
                                    anchors.fill: parent
                                    visible: settingsScreen.pinLockLeft <= 0 && text !== ""
                                    text: settingsScreen.gateMessage
                                    font.family: "DejaVu Sans"
                                    font.pixelSize: 22
                                    color: "#ff6060"
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    wrapMode: Text.WordWrap
                                }
                                Text {
                                    objectName: "gateLockText"
                                    anchors.fill: parent
                                    visible: settingsScreen.pinLockLeft > 0
                                    text: settingsScreen.lockText(settingsScreen.pinLockLeft)
                                    font.family: "DejaVu Sans"
                                    font.pixelSize: 22
                                    color: "#ff6060"
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    wrapMode: Text.WordWrap
                                }
                            }
                            // Under the message in landscape, under the keypad in portrait.
                            Item {
                                parent: settingsScreen.landscape ? gateColumn : gateGrid
                                width: gateColumn.width
                                height: 75
                                Button {
                                    id: gateBut
                                    objectName: "gateBut"
                                    width: Math.min(parent.width, 300)
                                    height: parent.height
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    butLabelText: qsTr("Save")
                                    butLabelSize: 26
                                    onClicked: {
                                        sndMan.play("keyclick")
                                        settingsScreen.processGatePin()
                                    }
                                }
                            }
                        }

                        NumKey {
                            id: gatePad
                            objectName: "gatePad"
                            width: 300
                            // In landscape as high as the panel leaves room for.
                            height: settingsScreen.landscape ? Math.min(460, Math.max(400, gateFlick.height)) : 460
                            color: "gray"
                            showChars: true
                            onClicked: {
                                sndMan.play("keyclick")
                                settingsScreen.gateMessage = ""
                            }
                            onEnterClicked: settingsScreen.processGatePin()
                        }

                    }
                }

                states: [
                    State {
                        name: "check"
                        PropertyChanges { target: gateText; text: qsTr("Device is protected.") }
                        PropertyChanges { target: gatePad; showChars: false }
                        PropertyChanges { target: gateBut; butLabelText: qsTr("Verify") }
                    }
                ]
            }

            // ---- setup page ----------------------------------------------------------------
            Item {
                id: setupPage
                objectName: "setupPage"
                y: content.height
                width: content.width
                height: content.height

                // The tabs: a bar along the top in portrait, a column at the
                // left in landscape (the panel's height is the scarce side).
                Rectangle {
                    id: tabPanel
                    anchors.left: parent.left
                    anchors.top: parent.top
                    width: settingsScreen.landscape ? tabGrid.width + 2 * 12 : parent.width
                    height: settingsScreen.landscape ? parent.height : 65
                    color: "silver"

                    Grid {
                        id: tabGrid
                        x: settingsScreen.landscape ? 12 : (tabPanel.width - width) / 2
                        y: settingsScreen.landscape ? 12 : tabPanel.height - height
                        columns: settingsScreen.landscape ? 1 : 4
                        spacing: 10

                        Repeater {
                            id: tabRepeater
                            model: [
                                { name: "", label: qsTr("Main") },
                                { name: "camera", label: qsTr("Camera") },
                                { name: "pin", label: qsTr("Change PIN") },
                                { name: "face", label: qsTr("Enroll Face") }
                            ]
                            Rectangle {
                                objectName: "tab_" + (modelData.name === "" ? "main" : modelData.name)
                                // In landscape every tab is as wide as the widest label needs.
                                width: settingsScreen.landscape ? tabGrid.widestLabel + 40
                                                                : Math.max(2 * Metrics.touchMinimum, tabLabel.implicitWidth + 40)
                                height: settingsScreen.landscape ? 64 : 50
                                property bool usable: modelData.name !== "face" || settingsScreen.bioFace
                                color: !usable ? "silver" : (setupPage.state === modelData.name ? "#222" : "gray")
                                Text {
                                    id: tabLabel
                                    anchors.centerIn: parent
                                    text: modelData.label
                                    font.family: "DejaVu Sans"
                                    font.pixelSize: 25
                                    color: parent.usable ? "silver" : "gray"
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: {
                                        if (!parent.usable)
                                            return
                                        sndMan.play("keyclick")
                                        if (modelData.name === "face") {
                                            // The list shows people, whatever the attendance screen left.
                                            ludiaModel.setGroupFilter(-1)
                                            ludiaModel.setColorGroupsMode(false)
                                        }
                                        setupPage.state = modelData.name
                                    }
                                }
                            }
                        }
                        // The label width the landscape column is sized by.
                        property real widestLabel: {
                            var w = 0
                            for (var i = 0; i < tabRepeater.count; ++i) {
                                var t = tabRepeater.itemAt(i)
                                if (t)
                                    w = Math.max(w, t.children[0].implicitWidth)
                            }
                            return Math.max(w, 2 * Metrics.touchMinimum)
                        }
                    }
                }

                Item {
                    id: tabArea
                    anchors.left: settingsScreen.landscape ? tabPanel.right : parent.left
                    anchors.right: parent.right
                    anchors.top: settingsScreen.landscape ? parent.top : tabPanel.bottom
                    anchors.bottom: parent.bottom

                    // ---- Main ----------------------------------------------------------------
                    Flickable {
                        id: mainTab
                        objectName: "mainTab"
                        anchors.fill: parent
                        anchors.topMargin: 25
                        visible: setupPage.state === ""
                        contentHeight: mainColumn.height + 25
                        flickableDirection: Flickable.VerticalFlick
                        clip: true

                        Column {
                            id: mainColumn
                            width: mainTab.width
                            spacing: 15

                            // Update offer
                            Rectangle {
                                id: updateRow
                                objectName: "updateRow"
                                visible: false
                                width: parent.width
                                height: 80
                                color: "#644"
                                Row {
                                    anchors.fill: parent
                                    anchors.margins: 15
                                    spacing: 20
                                    TextLabel { text: qsTr("Available version:"); anchors.verticalCenter: parent.verticalCenter }
                                    Text {
                                        id: txtVersion
                                        objectName: "txtVersion"
                                        anchors.verticalCenter: parent.verticalCenter
                                        font.family: "DejaVu Sans"
                                        font.pixelSize: 20
                                        color: "white"
                                    }
                                    Button {
                                        id: updateBut
                                        objectName: "updateBut"
                                        width: butLabel.implicitWidth + 32
                                        height: 50
                                        butLabelSize: 20
                                        butLabelText: qsTr("Update")
                                        onClicked: {
                                            state = "disabled"
                                            sndMan.play("keyclick")
                                            if (base.runUpdate())
                                                base.doQuit()
                                            else
                                                txtVersion.color = "red"
                                        }
                                    }
                                }
                            }

                            // Language
                            Rectangle {
                                width: parent.width
                                height: languageColumn.height + 30
                                color: "#444"
                                Column {
                                    id: languageColumn
                                    x: 15
                                    y: 15
                                    width: parent.width - 30
                                    spacing: 10
                                Row {
                                    spacing: 30
                                    height: 50
                                    TextLabel { text: qsTr("Language"); anchors.verticalCenter: parent.verticalCenter }
                                    CheckBox {
                                        id: chkEnglish
                                        objectName: "chkEnglish"
                                        text: "English"
                                        onClicked: {
                                            settingsScreen.boxSound(checked)
                                            settingsScreen.language = checked ? "EN" : "SK"
                                            settingsScreen.setLanguageBoxes()
                                            settingsScreen.edited()
                                        }
                                    }
                                    CheckBox {
                                        id: chkSlovak
                                        objectName: "chkSlovak"
                                        text: "Slovensky"
                                        onClicked: {
                                            settingsScreen.boxSound(checked)
                                            settingsScreen.language = checked ? "SK" : "EN"
                                            settingsScreen.setLanguageBoxes()
                                            settingsScreen.edited()
                                        }
                                    }
                                }
                                // The terminal reads its language when it starts.
                                Text {
                                    id: languageNote
                                    objectName: "languageNote"
                                    width: parent.width
                                    visible: settingsScreen.language !== settingsScreen.runningLanguage
                                    text: qsTr("The new language applies after the terminal restarts.")
                                    font.family: "DejaVu Sans"
                                    font.pixelSize: settingsScreen.labelSize
                                    color: "#ffd060"
                                    wrapMode: Text.WordWrap
                                }
                                }
                            }

                            // Device
                            Rectangle {
                                width: parent.width
                                height: deviceColumn.height + 30
                                color: "#444"
                                Column {
                                    id: deviceColumn
                                    x: 15
                                    y: 15
                                    width: parent.width - 30
                                    spacing: 15
                                    Row {
                                        spacing: 20
                                        TextLabel { text: qsTr("Device name"); anchors.verticalCenter: parent.verticalCenter }
                                        LineEdit {
                                            id: devName
                                            objectName: "devName"
                                            height: settingsScreen.fieldHeight
                                            font.pixelSize: 24
                                            width: mainColumn.width / 2
                                            onTextChanged: settingsScreen.edited()
                                            onEditFocusChanged: if (editFocus) settingsScreen.openKeyboard(devName)
                                        }
                                    }
                                    Item {
                                        width: parent.width
                                        height: 25
                                        Row {
                                            anchors.left: parent.left
                                            spacing: 10
                                            TextLabel { text: qsTr("IP Address:"); font.pixelSize: 20 }
                                            Text {
                                                id: txtIP
                                                objectName: "txtIP"
                                                height: 25
                                                verticalAlignment: Text.AlignVCenter
                                                font.family: "DejaVu Sans"
                                                font.pixelSize: 20
                                                color: "white"
                                            }
                                        }
                                        Row {
                                            anchors.right: parent.right
                                            spacing: 10
                                            TextLabel { text: qsTr("Device ID:"); font.pixelSize: 20 }
                                            Text {
                                                id: txtDeviceId
                                                objectName: "txtDeviceId"
                                                height: 25
                                                verticalAlignment: Text.AlignVCenter
                                                font.family: "DejaVu Sans"
                                                font.pixelSize: 20
                                                color: "white"
                                            }
                                        }
                                    }
                                }
                            }

                            // Servers
                            Rectangle {
                                width: parent.width
                                height: serverRow.height + 30
                                color: "#444"
                                Row {
                                    id: serverRow
                                    x: 15
                                    y: 15
                                    spacing: 50

                                    Column {
                                        spacing: 10
                                        Text {
                                            width: 330
                                            text: qsTr("Attendance server")
                                            font.family: "DejaVu Sans"
                                            font.pixelSize: 22
                                            color: "silver"
                                            horizontalAlignment: Text.AlignHCenter
                                        }
                                        Row {
                                            spacing: 10
                                            TextLabel { width: 70; height: settingsScreen.fieldHeight; text: qsTr("Host:"); font.pixelSize: 20 }
                                            LineEdit {
                                                id: srvHost
                                                objectName: "srvHost"
                                                height: settingsScreen.fieldHeight
                                                font.pixelSize: 24
                                                width: 250
                                                onTextChanged: settingsScreen.edited()
                                                onEditFocusChanged: if (editFocus) settingsScreen.openKeyboard(srvHost)
                                            }
                                        }
                                        Row {
                                            spacing: 10
                                            TextLabel { width: 70; height: settingsScreen.fieldHeight; text: qsTr("Port:"); font.pixelSize: 20 }
                                            LineEdit {
                                                id: srvPort
                                                objectName: "srvPort"
                                                height: settingsScreen.fieldHeight
                                                font.pixelSize: 24
                                                width: 125
                                                onTextChanged: settingsScreen.edited()
                                                onEditFocusChanged: if (editFocus) settingsScreen.openKeyboard(srvPort)
                                            }
                                        }
                                        Row {
                                            spacing: 30
                                            Item {
                                                width: 50
                                                height: 50
                                                ServerStatus {
                                                    id: srvLamp
                                                    objectName: "srvLamp"
                                                    width: 30
                                                    height: 30
                                                    anchors.centerIn: parent
                                                }
                                                Item {
                                                    id: srvProgress
                                                    objectName: "srvProgress"
                                                    width: 16
                                                    height: 16
                                                    anchors.centerIn: parent
                                                    visible: false
                                                    Loader {
                                                        anchors.fill: parent
                                                        active: srvProgress.visible
                                                        source: "progressArrows.qml"
                                                    }
                                                }
                                            }
                                            Button {
                                                id: testBut
                                                objectName: "testBut"
                                                width: 250
                                                height: 50
                                                butLabelText: qsTr("Test")
                                                onClicked: {
                                                    state = "disabled"
                                                    sndMan.play("keyclick")
                                                    settingsScreen.startServerTest(srvHost.text, srvPort.text)
                                                }
                                            }
                                        }
                                    }

                                    Column {
                                        spacing: 10
                                        CheckBox {
                                            id: chkProxy
                                            objectName: "chkProxy"
                                            text: qsTr("Proxy server")
                                            onClicked: { settingsScreen.boxSound(checked); settingsScreen.edited() }
                                        }
                                        Row {
                                            spacing: 10
                                            TextLabel { width: 110; height: settingsScreen.fieldHeight; text: qsTr("Host:"); font.pixelSize: 20 }
                                            LineEdit {
                                                id: proxyHost
                                                objectName: "proxyHost"
                                                height: settingsScreen.fieldHeight
                                                font.pixelSize: 24
                                                width: 200
                                                enabled: chkProxy.checked
                                                onTextChanged: settingsScreen.edited()
                                                onEditFocusChanged: if (editFocus) settingsScreen.openKeyboard(proxyHost)
                                            }
                                        }
                                        Row {
                                            spacing: 10
                                            TextLabel { width: 110; height: settingsScreen.fieldHeight; text: qsTr("Port:"); font.pixelSize: 20 }
                                            LineEdit {
                                                id: proxyPort
                                                objectName: "proxyPort"
                                                height: settingsScreen.fieldHeight
                                                font.pixelSize: 24
                                                width: 125
                                                enabled: chkProxy.checked
                                                onTextChanged: settingsScreen.edited()
                                                onEditFocusChanged: if (editFocus) settingsScreen.openKeyboard(proxyPort)
                                            }
                                        }
                                        Row {
                                            spacing: 10
                                            TextLabel { width: 110; height: settingsScreen.fieldHeight; text: qsTr("User:"); font.pixelSize: 20 }
                                            LineEdit {
                                                id: proxyUser
                                                objectName: "proxyUser"
                                                height: settingsScreen.fieldHeight
                                                font.pixelSize: 24
                                                width: 200
                                                enabled: chkProxy.checked
                                                onTextChanged: settingsScreen.edited()
                                                onEditFocusChanged: if (editFocus) settingsScreen.openKeyboard(proxyUser)
                                            }
                                        }
                                        Row {
                                            spacing: 10
                                            TextLabel { width: 110; height: settingsScreen.fieldHeight; text: qsTr("Pass:"); font.pixelSize: 20 }
                                            LineEdit {
                                                id: proxyPass
                                                objectName: "proxyPass"
                                                height: settingsScreen.fieldHeight
                                                font.pixelSize: 24
                                                width: 200
                                                masked: true
                                                enabled: chkProxy.checked
                                                onTextChanged: settingsScreen.edited()
                                                onEditFocusChanged: if (editFocus) settingsScreen.openKeyboard(proxyPass)
                                            }
                                        }
                                        CheckBox {
                                            id: chkUseForAll
                                            objectName: "chkUseForAll"
                                            text: qsTr("Use for all")
                                            enabled: chkProxy.checked
                                            onClicked: { settingsScreen.boxSound(checked); settingsScreen.edited() }
                                        }
                                    }
                                }
                            }

                            // Authentication
                            Rectangle {
                                width: parent.width
                                height: authColumn.height + 30
                                color: "#444"
                                Column {
                                    id: authColumn
                                    x: 15
                                    y: 15
                                    spacing: 10
                                    TextLabel { text: qsTr("Authentication"); horizontalAlignment: Text.AlignLeft }
                                    Row {
                                        spacing: 15
                                        TextLabel { height: 50; text: qsTr("Mode:"); font.pixelSize: 25 }
                                        CheckBox {
                                            id: chkList
                                            objectName: "chkList"
                                            text: qsTr("List")
                                            onClicked: { settingsScreen.boxSound(checked); settingsScreen.authList = checked; settingsScreen.edited() }
                                        }
                                        CheckBox {
                                            id: chkQR
                                            objectName: "chkQR"
                                            text: qsTr("QR Code")
                                            onClicked: { settingsScreen.boxSound(checked); settingsScreen.authQR = checked; settingsScreen.edited() }
                                        }
                                        CheckBox {
                                            id: chkPIN
                                            objectName: "chkPIN"
                                            text: qsTr("PIN")
                                            onClicked: { settingsScreen.boxSound(checked); settingsScreen.authPIN = checked; settingsScreen.edited() }
                                        }
                                        CheckBox {
                                            id: chkFace
                                            objectName: "chkFace"
                                            text: qsTr("Face")
                                            enabled: settingsScreen.bioFace
                                            onClicked: { settingsScreen.boxSound(checked); settingsScreen.authFace = checked; settingsScreen.edited() }
                                        }
                                    }
                                    CheckBox {
                                        id: chkDetect
                                        objectName: "chkDetect"
                                        text: qsTr("Detect face for photo")
                                        onClicked: { settingsScreen.boxSound(checked); settingsScreen.edited() }
                                    }
                                }
                            }

                            // GUI
                            Rectangle {
                                width: parent.width
                                height: guiColumn.height + 30
                                color: "#444"
                                Column {
                                    id: guiColumn
                                    x: 15
                                    y: 15
                                    spacing: 10
                                    TextLabel { text: qsTr("GUI"); horizontalAlignment: Text.AlignLeft }
                                    CheckBox {
                                        id: chkOnTop
                                        objectName: "chkOnTop"
                                        text: qsTr("stay on top application window")
                                        onClicked: { settingsScreen.boxSound(checked); settingsScreen.edited() }
                                    }
                                    CheckBox {
                                        id: chkSaldo
                                        objectName: "chkSaldo"
                                        text: qsTr("show saldo")
                                        onClicked: { settingsScreen.boxSound(checked); settingsScreen.edited() }
                                    }
                                }
                            }

                            // Synchronization
                            Rectangle {
                                width: parent.width
                                height: 80
                                color: "#444"
                                Row {
                                    anchors.fill: parent
                                    anchors.margins: 15
                                    spacing: 30
                                    TextLabel { text: qsTr("Synchronization"); anchors.verticalCenter: parent.verticalCenter }
                                    Button {
                                        id: ozrBut
                                        objectName: "ozrBut"
                                        width: 170
                                        height: 50
                                        butLabelText: " OZR server "
                                        onClicked: {
                                            if (state !== "")
                                                return
                                            sndMan.play("click")
                                            state = "active"
                                            base.doSyncOZR()
                                        }
                                    }
                                    Button {
                                        id: kyvorBut
                                        objectName: "kyvorBut"
                                        width: 200
                                        height: 50
                                        butLabelText: " Kyvor server "
                                        onClicked: {
                                            if (state !== "")
                                                return
                                            sndMan.play("click")
                                            state = "active"
                                            base.doSyncKyvor()
                                        }
                                    }
                                }
                            }

                            // Save, and what it did
                            Item {
                                width: parent.width
                                height: 75
                                Text {
                                    objectName: "saveNote"
                                    anchors.left: parent.left
                                    anchors.leftMargin: 15
                                    anchors.right: saveBut.left
                                    anchors.rightMargin: 15
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: text !== ""
                                    text: settingsScreen.saveNote
                                    horizontalAlignment: Text.AlignRight
                                    wrapMode: Text.WordWrap
                                    font.family: "DejaVu Sans"
                                    font.pixelSize: 22
                                    color: "#80e080"
                                }
                                Button {
                                    id: saveBut
                                    objectName: "saveBut"
                                    anchors.right: parent.right
                                    anchors.rightMargin: 15
                                    butLabelSize: 24
                                    butLabelText: qsTr("Save")
                                    onClicked: {
                                        state = "active"
                                        sndMan.play("keyclick")
                                        saveTimer.start()
                                    }
                                    WallClockTimer {
                                        id: saveTimer
                                        objectName: "saveTimer"
                                        interval: 500
                                        onTriggered: settingsScreen.saveSettings()
                                    }
                                }
                            }

                            // Terminate and Support
                            Item {
                                width: parent.width
                                height: 75
                                Button {
                                    id: terminateBut
                                    objectName: "terminateBut"
                                    anchors.left: parent.left
                                    anchors.leftMargin: 15
                                    butLabelText: qsTr("Terminate")
                                    normalGradient: Gradient {
                                        GradientStop { position: 0.0; color: "#ec282f" }
                                        GradientStop { position: 0.49; color: "#d82933" }
                                        GradientStop { position: 0.51; color: "#d41d29" }
                                        GradientStop { position: 1.0; color: "#bf1e2d" }
                                    }
                                    butLabelSize: 24
                                    // Quitting stops attendance: it asks once more.
                                    onClicked: {
                                        sndMan.play("keyclick")
                                        quitLayer.visible = true
                                    }
                                }
                                Button {
                                    id: supportBut
                                    objectName: "supportBut"
                                    anchors.right: parent.right
                                    anchors.rightMargin: 15
                                    butLabelSize: 24
                                    butLabelText: qsTr("Support")
                                    normalGradient: Gradient {
                                        GradientStop { position: 0.0; color: "#f7972a" }
                                        GradientStop { position: 0.49; color: "#f47235" }
                                        GradientStop { position: 0.51; color: "#f3682b" }
                                        GradientStop { position: 1.0; color: "#ef4136" }
                                    }
                                    onClicked: {
                                        state = "active"
                                        sndMan.play("keyclick")
                                        if (base.startSupport()) {
                                            enabled = false
                                            sndMan.play("srvcin")
                                        } else {
                                            sndMan.play("dlge")
                                            state = ""
                                        }
                                    }
                                }
                            }
                        }
                    }

                    // ---- Camera --------------------------------------------------------------
                    // Portrait: camera buttons, preview, rotation, Save, one under
                    // the other. Landscape: the preview at the left, the buttons
                    // in a column beside it.
                    Flickable {
                        id: cameraTab
                        objectName: "cameraTab"
                        anchors.fill: parent
                        anchors.topMargin: settingsScreen.landscape ? settingsScreen.gap : 50
                        visible: setupPage.state === "camera"
                        contentHeight: Math.max(cameraColumn.height, camSideSlot.height)
                        flickableDirection: Flickable.VerticalFlick
                        clip: true

                        readonly property int previewSide: settingsScreen.landscape
                                                           ? Math.min(350, height - settingsScreen.gap) : 350
                        readonly property int buttonHeight: settingsScreen.landscape ? 60 : 75

                        Item {
                            id: camSideSlot
                            x: 15
                            visible: settingsScreen.landscape
                            width: settingsScreen.landscape ? cameraTab.previewSide : 0
                            height: settingsScreen.landscape ? cameraTab.previewSide : 0
                        }

                        Column {
                            id: cameraColumn
                            x: settingsScreen.landscape ? camSideSlot.width + 45 : 15
                            width: cameraTab.width - x - 15
                            spacing: settingsScreen.gap

                            Grid {
                                width: parent.width
                                columns: settingsScreen.landscape ? 1 : 2
                                spacing: 15
                                Button {
                                    id: cam1But
                                    objectName: "cam1But"
                                    width: settingsScreen.landscape ? parent.width : (parent.width - 15) / 2
                                    height: cameraTab.buttonHeight
                                    butLabelSize: 24
                                    butLabelText: qsTr("Camera 1")
                                    onClicked: {
                                        sndMan.play("click")
                                        settingsScreen.camNo = 0
                                        camCtrl.setDeviceNo(0)
                                    }
                                }
                                Button {
                                    id: cam2But
                                    objectName: "cam2But"
                                    width: cam1But.width
                                    height: cameraTab.buttonHeight
                                    butLabelSize: 24
                                    butLabelText: qsTr("Camera 2")
                                    onClicked: {
                                        sndMan.play("click")
                                        settingsScreen.camNo = 1
                                        camCtrl.setDeviceNo(1)
                                    }
                                }
                            }

                            Item {
                                id: camPreviewSlot
                                visible: !settingsScreen.landscape
                                width: parent.width
                                height: settingsScreen.landscape ? 0 : cameraTab.previewSide
                            }

                            Grid {
                                width: parent.width
                                columns: settingsScreen.landscape ? 1 : 2
                                spacing: 15
                                Button {
                                    id: rotLeftBut
                                    objectName: "rotLeftBut"
                                    width: cam1But.width
                                    height: cameraTab.buttonHeight
                                    butLabelSize: 24
                                    butLabelText: qsTr("rotate left")
                                    onClicked: {
                                        sndMan.play("click")
                                        settingsScreen.camRotate += 1
                                        camCtrl.setRotateValue(settingsScreen.camRotate)
                                    }
                                }
                                Button {
                                    id: rotRightBut
                                    objectName: "rotRightBut"
                                    width: cam1But.width
                                    height: cameraTab.buttonHeight
                                    butLabelSize: 24
                                    butLabelText: qsTr("rotate right")
                                    onClicked: {
                                        sndMan.play("click")
                                        settingsScreen.camRotate -= 1
                                        camCtrl.setRotateValue(settingsScreen.camRotate)
                                    }
                                }
                            }

                            Button {
                                id: camSaveBut
                                objectName: "camSaveBut"
                                width: settingsScreen.landscape ? parent.width : parent.width / 2
                                height: cameraTab.buttonHeight
                                anchors.horizontalCenter: parent.horizontalCenter
                                butLabelText: qsTr("Save")
                                butLabelSize: 24
                                butLabelBold: true
                                normalGradient: Gradient {
                                    GradientStop { position: 0.0; color: "#8dc749" }
                                    GradientStop { position: 0.49; color: "#4fb14c" }
                                    GradientStop { position: 0.51; color: "#42ac42" }
                                    GradientStop { position: 1.0; color: "#019444" }
                                }
                                onClicked: {
                                    sndMan.play("click")
                                    tevSettings.setValues([
                                        ["global/CameraRotateValue", settingsScreen.camRotate],
                                        ["global/CameraNo", settingsScreen.camNo]
                                    ])
                                }
                            }
                        }

                        // In the slot of the arrangement.
                        Rectangle {
                            parent: settingsScreen.landscape ? camSideSlot : camPreviewSlot
                            width: cameraTab.previewSide
                            height: cameraTab.previewSide
                            anchors.centerIn: parent
                            color: "silver"
                            Image {
                                id: camPreview
                                objectName: "camPreview"
                                width: parent.width - 30
                                height: parent.height - 30
                                anchors.centerIn: parent
                                fillMode: Image.PreserveAspectFit
                                mirror: true
                                smooth: true
                                cache: false
                                source: "img/person.png"
                            }
                        }
                    }

                    // ---- Change PIN ----------------------------------------------------------
                    Flickable {
                        id: pinTab
                        objectName: "pinTab"
                        anchors.fill: parent
                        anchors.topMargin: settingsScreen.landscape ? 2 * settingsScreen.gap : 50
                        visible: setupPage.state === "pin"
                        contentHeight: pinColumn.height
                        flickableDirection: Flickable.VerticalFlick
                        clip: true

                        Column {
                            id: pinColumn
                            width: Math.min(560, pinTab.width - 30)
                            readonly property int labelWidth: 220
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 25

                            Grid {
                                columns: 2
                                spacing: 10
                                verticalItemAlignment: Grid.AlignVCenter
                                anchors.horizontalCenter: parent.horizontalCenter
                                TextLabel { id: oldPinLabel; width: pinColumn.labelWidth; height: settingsScreen.fieldHeight; text: qsTr("Old PIN:"); font.pixelSize: 20 }
                                LineEdit {
                                    id: oldPin
                                    objectName: "oldPin"
                                    property string value: ""
                                    width: pinColumn.width - pinColumn.labelWidth - 10
                                    height: settingsScreen.fieldHeight
                                    font.pixelSize: 24
                                    onEditFocusChanged: if (editFocus) settingsScreen.openPinPad(oldPin, oldPinLabel.text)
                                }
                                TextLabel { id: newPinLabel; width: pinColumn.labelWidth; height: settingsScreen.fieldHeight; text: qsTr("New PIN:"); font.pixelSize: 20 }
                                LineEdit {
                                    id: newPin
                                    objectName: "newPin"
                                    property string value: ""
                                    width: pinColumn.width - pinColumn.labelWidth - 10
                                    height: settingsScreen.fieldHeight
                                    font.pixelSize: 24
                                    onEditFocusChanged: if (editFocus) settingsScreen.openPinPad(newPin, newPinLabel.text)
                                }
                                TextLabel { id: newPin2Label; width: pinColumn.labelWidth; height: settingsScreen.fieldHeight; text: qsTr("New PIN again:"); font.pixelSize: 20 }
                                LineEdit {
                                    id: newPin2
                                    objectName: "newPin2"
                                    property string value: ""
                                    width: pinColumn.width - pinColumn.labelWidth - 10
                                    height: settingsScreen.fieldHeight
                                    font.pixelSize: 24
                                    onEditFocusChanged: if (editFocus) settingsScreen.openPinPad(newPin2, newPin2Label.text)
                                }
                            }

                            // The result's room is kept when it shows nothing:
                            // the button under it never moves.
                            Item {
                                width: parent.width
                                height: 30 * 1.75
                            Rectangle {
                                id: pinResult
                                objectName: "pinResult"
                                anchors.fill: parent
                                radius: 5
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
                                    font.pixelSize: 30
                                    fontSizeMode: Text.Fit
                                    color: "#aa0000"
                                }
                            }
                            }

                            Button {
                                objectName: "changePinBut"
                                width: parent.width / 2
                                height: 75
                                butLabelSize: 24
                                anchors.horizontalCenter: parent.horizontalCenter
                                butLabelText: qsTr("Change PIN")
                                butLabelBold: true
                                onClicked: settingsScreen.changePin()
                            }
                        }
                    }

                    // ---- Enroll Face ---------------------------------------------------------
                    Item {
                        id: faceTab
                        objectName: "faceTab"
                        anchors.fill: parent
                        visible: setupPage.state === "face"

                        PeopleListView {
                            id: faceList
                            objectName: "faceList"
                            anchors.fill: parent
                            anchors.topMargin: 25
                            anchors.leftMargin: 15
                            anchors.rightMargin: 15
                            visible: faceTab.state === ""
                            currentIndex: -1
                            onCurrentIndexChanged: {
                                if (currentIndex < 0 || currentIndex !== tappedIndex)
                                    return
                                tappedIndex = -1
                                var d = getClovek(currentIndex)
                                if (!d || d.d_dochid === 0)
                                    return
                                txtEnrollName.text = d.text
                                faceTab.state = "enroll"
                                base.startFaceEnroll(d.d_dochid)
                            }
                        }

                        Flickable {
                            anchors.fill: parent
                            anchors.topMargin: settingsScreen.gap
                            visible: faceTab.state === "enroll"
                            contentHeight: enrollColumn.height
                            flickableDirection: Flickable.VerticalFlick
                            clip: true

                            Column {
                                id: enrollColumn
                                width: parent.width
                                spacing: settingsScreen.gap
                                readonly property int previewSide: settingsScreen.landscape ? 260 : 350

                                Text {
                                    id: txtEnrollName
                                    objectName: "txtEnrollName"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    font.family: "DejaVu Sans"
                                    font.pixelSize: 40
                                    color: "white"
                                }

                                Rectangle {
                                    width: enrollColumn.previewSide
                                    height: enrollColumn.previewSide
                                    color: "silver"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    Rectangle {
                                        id: faceFrame
                                        objectName: "faceFrame"
                                        width: parent.width - 30
                                        height: parent.height - 30
                                        anchors.centerIn: parent
                                        color: "transparent"
                                        border.width: 2
                                        border.color: "transparent"
                                        Image {
                                            id: facePreview
                                            objectName: "facePreview"
                                            anchors.fill: parent
                                            anchors.margins: 2
                                            fillMode: Image.PreserveAspectFit
                                            mirror: true
                                            smooth: true
                                            cache: false
                                            source: "img/person.png"
                                        }
                                        states: State {
                                            name: "OK"
                                            PropertyChanges { target: faceFrame; border.color: "red" }
                                        }
                                    }
                                }

                                Text {
                                    id: txtEnrolled
                                    objectName: "txtEnrolled"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    font.family: "DejaVu Sans"
                                    font.pixelSize: 32
                                    color: "white"
                                }

                                Button {
                                    objectName: "backBut"
                                    width: Math.max(150, butLabel.implicitWidth + 40)
                                    height: 75
                                    butLabelSize: 24
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    butLabelText: qsTr("Back")
                                    butLabelBold: true
                                    onClicked: {
                                        sndMan.play("click")
                                        faceList.currentIndex = -1
                                        faceTab.state = ""
                                        base.stopFaceEnroll()
                                    }
                                }
                            }
                        }

                        states: State { name: "enroll" }
                    }
                }

                states: [
                    State { name: "camera" },
                    State { name: "pin" },
                    State { name: "face" }
                ]

                // The numeric pad for the PIN fields, over the setup page.
                Rectangle {
                    id: pinLayer
                    objectName: "pinLayer"
                    anchors.fill: parent
                    color: "transparent"
                    visible: false
                    z: 50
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
                        onEnterClicked: settingsScreen.closePinPad()
                    }
                }
            }
        }
    }

    // ---- quit confirmation -----------------------------------------------------------------
    Rectangle {
        id: quitLayer
        objectName: "quitLayer"
        anchors.fill: parent
        color: "transparent"
        visible: false
        z: 90
        Rectangle {
            anchors.fill: parent
            color: "black"
            opacity: 0.7
        }
        // Swallows every tap outside the box.
        MouseArea { anchors.fill: parent }
        Rectangle {
            width: Math.min(parent.width - 40, 640)
            height: quitColumn.height + 60
            anchors.centerIn: parent
            radius: 10
            color: "#444"
            Column {
                id: quitColumn
                width: parent.width - 60
                anchors.centerIn: parent
                spacing: 30
                Text {
                    objectName: "quitText"
                    width: parent.width
                    text: qsTr("Quit the terminal? It records no attendance until it is started again.")
                    font.family: "DejaVu Sans"
                    font.pixelSize: 24
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 30
                    Button {
                        objectName: "quitNoBut"
                        width: Math.max(180, butLabel.implicitWidth + 40)
                        butLabelSize: 24
                        butLabelText: qsTr("Cancel")
                        onClicked: {
                            sndMan.play("keyclick")
                            quitLayer.visible = false
                        }
                    }
                    Button {
                        objectName: "quitYesBut"
                        width: Math.max(180, butLabel.implicitWidth + 40)
                        butLabelSize: 24
                        butLabelText: qsTr("Quit")
                        normalGradient: terminateBut.normalGradient
                        onClicked: {
                            if (state !== "")
                                return
                            state = "active"
                            terminateBut.state = "active"
                            sndMan.play("keyclick")
                            base.doQuit()
                        }
                    }
                }
            }
        }
    }

    // ---- keyboard popup --------------------------------------------------------------------
    Rectangle {
        id: kbPopup
        objectName: "kbPopup"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 405
        z: 100
        color: "gray"
        visible: false

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 2
            color: "#444"
        }
        MouseArea { anchors.fill: parent }

        Column {
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.bottomMargin: 10
            anchors.topMargin: 25
            spacing: 25

            LineEdit {
                id: kbLine
                objectName: "kbLine"
                width: parent.width
                height: settingsScreen.fieldHeight
                color: "#3f3b3c"
                border.color: "black"
                cursorVisible: true
                cursorPosition: text.length
            }

            CLKeyboard {
                id: keyboard
                objectName: "keyboard"
                width: parent.width
                height: 300
                onClicked: {
                    sndMan.play("keyclick")
                    kbLine.text = text
                }
                onBackspaceClicked: {
                    sndMan.play("keyclick")
                    kbLine.text = text
                }
                onEnterClicked: settingsScreen.closeKeyboard(true)
                onOkCLButtonClicked: {
                    sndMan.play("keyclick")
                    settingsScreen.closeKeyboard(true)
                }
                onCancelCLButtonClicked: {
                    sndMan.play("keyclick")
                    settingsScreen.closeKeyboard(false)
                }
            }
        }
    }
}
