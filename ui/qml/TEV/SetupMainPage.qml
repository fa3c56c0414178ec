import QtQuick 2.15
import "style"
import com.zorvandek.tev 2.0
import "ui"
import "symbian"

// The setup screen's Main page: the update offer, language, device,
// servers, identification methods, display options, synchronisation, Save,
// Terminate and Support. load() fills it from tev.ini; Save writes it back
// in one go. keyboardWanted(field): a text field wants the keyboard;
// quitAsked(): Terminate was tapped; authModeSaved(mode): Save wrote the
// identification methods; restartAsked(): a saved new language is to apply
// now (the terminal ends in order and starts again).
Flickable {
    id: mainTab
    objectName: "mainTab"

    property int fieldHeight: 52
    property int labelSize: 20
    // The face library is there: face identification may be chosen.
    property bool bioFace: false

    // "EN" or "SK", edited by the language pair.
    property string language: "SK"
    // The language the terminal runs in; a change applies after a restart.
    property string runningLanguage: "SK"
    // The language tev.ini holds.
    property string savedLanguage: "SK"
    property bool authList: false
    property bool authQR: false
    property bool authPIN: false
    property bool authFace: false
    // Shown beside the Save button after the settings were written.
    property string saveNote: ""
    // Something was changed and not saved yet.
    readonly property bool unsaved: saveBut.enabled

    signal keyboardWanted(var field)
    signal quitAsked()
    signal restartAsked()
    signal authModeSaved(int mode)

    contentHeight: mainColumn.height + Metrics.px(25)
    flickableDirection: Flickable.VerticalFlick
    clip: true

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

    function load(authMode) {
        if (base.isSchemaToken())
            servers.lockServer()
        txtDeviceId.text = base.usage.text("tid")
        language = String(tevSettings.value("global/language", "SK")).toUpperCase() === "EN" ? "EN" : "SK"
        savedLanguage = language
        // The language the program loaded when it started (tev.ini may
        // hold a newer one, saved on an earlier visit).
        var running = String(base.runningLanguage()).toUpperCase()
        runningLanguage = running === "EN" || running === "SK" ? running : language
        setLanguageBoxes()
        devName.text = tevSettings.value("global/terminalName", "TEV" + base.usage.text("tid"))
        servers.host = tevSettings.value("serverNQD/ip", "")
        servers.port = tevSettings.value("serverNQD/port", "")
        servers.proxyEnabled = tevSettings.value("proxy/enabled", false)
        servers.proxyHost = tevSettings.value("proxy/host", "")
        servers.proxyPort = tevSettings.value("proxy/port", "")
        servers.proxyUser = tevSettings.value("proxy/user", "")
        servers.proxyPass = tevSettings.value("proxy/pass", "")
        servers.proxyForAll = tevSettings.value("proxy/useForAll", false)
        chkDetect.checked = tevSettings.value("face/detect", false)
        chkOnTop.checked = tevSettings.value("global/stayOnTop", true)
        chkSaldo.checked = tevSettings.value("global/showSaldo", true)
        txtIP.text = netManager.isNetActive() ? netManager.getIP() : qsTr("Not connected")
        authList = (authMode & 1) !== 0
        authQR = (authMode & 2) !== 0
        authPIN = (authMode & 4) !== 0
        authFace = (authMode & 8) !== 0
        chkList.checked = authList
        chkQR.checked = authQR
        chkPIN.checked = authPIN
        chkFace.checked = authFace
        saveBut.enabled = false
    }

    function saveSettings() {
        var authMode = (authList ? 1 : 0) + (authQR ? 2 : 0) + (authPIN ? 4 : 0) + (authFace ? 8 : 0)
        // One write of tev.ini: a stop halfway leaves the old settings or the new ones.
        tevSettings.setValues([
            ["global/language", language],
            ["global/terminalName", devName.text],
            ["serverNQD/ip", servers.host],
            ["serverNQD/port", servers.port],
            ["proxy/host", servers.proxyHost],
            ["proxy/port", servers.proxyPort],
            ["proxy/user", servers.proxyUser],
            ["proxy/pass", servers.proxyPass],
            ["proxy/enabled", servers.proxyEnabled],
            ["proxy/useForAll", servers.proxyForAll],
            ["global/authMode", authMode],
            ["face/detect", chkDetect.checked],
            ["global/stayOnTop", chkOnTop.checked],
            ["global/showSaldo", chkSaldo.checked]
        ])
        savedLanguage = language
        authModeSaved(authMode)
        base.link.setNetworkProxy(servers.proxyEnabled, servers.proxyForAll)
        saveBut.state = ""
        saveBut.enabled = false
        saveNote = qsTr("Settings saved.")
    }

    // What the controller reports to this page.
    function showLink(status) { servers.showLink(status) }
    function serverTested(status) { servers.tested(status) }
    function serverFound(host, port) { servers.found(host, port) }
    function serverSearchDone(isOK) { servers.searchDone(isOK) }
    function offerVersion(version) {
        txtVersion.text = version
        updateRow.visible = true
    }
    function ozrSyncDone() { ozrBut.state = "" }
    function kyvorDone() { kyvorBut.state = "" }
    // The quit was confirmed: Terminate stays pressed.
    function quitting() { terminateBut.state = "active" }

    Column {
        id: mainColumn
        // Room at the right for the scroll bar.
        width: mainTab.width - Metrics.px(14)
        spacing: Metrics.px(15)

        // Update offer
        Rectangle {
            id: updateRow
            objectName: "updateRow"
            visible: false
            width: parent.width
            height: Metrics.px(80)
            color: "#644"
            Row {
                anchors.fill: parent
                anchors.margins: Metrics.px(15)
                spacing: Metrics.px(20)
                TextLabel { text: qsTr("Available version:"); anchors.verticalCenter: parent.verticalCenter }
                Text {
                    id: txtVersion
                    objectName: "txtVersion"
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: "DejaVu Sans"
                    font.pixelSize: Metrics.px(20)
                    color: "white"
                }
                Button {
                    id: updateBut
                    objectName: "updateBut"
                    width: butLabel.implicitWidth + 32
                    height: Metrics.px(50)
                    butLabelSize: Metrics.px(20)
                    butLabelText: qsTr("Update")
                    onClicked: {
                        state = "disabled"
                        sndMan.play("keyclick")
                        if (base.handOver.runUpdate())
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
            height: languageColumn.height + Metrics.px(30)
            color: "#444"
            Column {
                id: languageColumn
                x: Metrics.px(15)
                y: Metrics.px(15)
                width: parent.width - Metrics.px(30)
                spacing: Metrics.px(10)
                Row {
                    spacing: Metrics.px(30)
                    height: Metrics.px(50)
                    TextLabel { text: qsTr("Language"); anchors.verticalCenter: parent.verticalCenter }
                    CheckBox {
                        id: chkEnglish
                        objectName: "chkEnglish"
                        text: "English"
                        onClicked: {
                            mainTab.boxSound(checked)
                            mainTab.language = checked ? "EN" : "SK"
                            mainTab.setLanguageBoxes()
                            mainTab.edited()
                        }
                    }
                    CheckBox {
                        id: chkSlovak
                        objectName: "chkSlovak"
                        text: "Slovensky"
                        onClicked: {
                            mainTab.boxSound(checked)
                            mainTab.language = checked ? "SK" : "EN"
                            mainTab.setLanguageBoxes()
                            mainTab.edited()
                        }
                    }
                }
                // The terminal reads its language when it starts.
                Text {
                    id: languageNote
                    objectName: "languageNote"
                    width: parent.width
                    visible: mainTab.language !== mainTab.runningLanguage
                    text: qsTr("The new language applies after the terminal restarts.")
                    font.family: "DejaVu Sans"
                    font.pixelSize: mainTab.labelSize
                    color: "#ffd060"
                    wrapMode: Text.WordWrap
                }
                // Once the new language is saved: it applies at once on a tap.
                Button {
                    id: restartBut
                    objectName: "restartBut"
                    visible: mainTab.savedLanguage !== mainTab.runningLanguage && !mainTab.unsaved
                    width: Math.max(Metrics.px(250), butLabel.implicitWidth + 40)
                    height: Metrics.px(60)
                    butLabelSize: Metrics.px(24)
                    butLabelText: qsTr("Restart now")
                    onClicked: {
                        state = "active"
                        sndMan.play("keyclick")
                        mainTab.restartAsked()
                    }
                }
            }
        }

        // Device
        Rectangle {
            width: parent.width
            height: deviceColumn.height + Metrics.px(30)
            color: "#444"
            Column {
                id: deviceColumn
                x: Metrics.px(15)
                y: Metrics.px(15)
                width: parent.width - Metrics.px(30)
                spacing: Metrics.px(15)
                Row {
                    spacing: Metrics.px(20)
                    TextLabel { text: qsTr("Device name"); anchors.verticalCenter: parent.verticalCenter }
                    LineEdit {
                        id: devName
                        objectName: "devName"
                        caption: qsTr("Device name")
                        height: mainTab.fieldHeight
                        font.pixelSize: Metrics.px(24)
                        width: mainColumn.width / 2
                        onTextChanged: mainTab.edited()
                        onEditFocusChanged: if (editFocus) mainTab.keyboardWanted(devName)
                    }
                }
                Item {
                    width: parent.width
                    height: Metrics.px(25)
                    Row {
                        anchors.left: parent.left
                        spacing: Metrics.px(10)
                        TextLabel { text: qsTr("IP Address:"); font.pixelSize: Metrics.px(20) }
                        Text {
                            id: txtIP
                            objectName: "txtIP"
                            height: Metrics.px(25)
                            verticalAlignment: Text.AlignVCenter
                            font.family: "DejaVu Sans"
                            font.pixelSize: Metrics.px(20)
                            color: "white"
                        }
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: Metrics.px(10)
                        TextLabel { text: qsTr("Device ID:"); font.pixelSize: Metrics.px(20) }
                        Text {
                            id: txtDeviceId
                            objectName: "txtDeviceId"
                            height: Metrics.px(25)
                            verticalAlignment: Text.AlignVCenter
                            font.family: "DejaVu Sans"
                            font.pixelSize: Metrics.px(20)
                            color: "white"
                        }
                    }
                }
            }
        }

        SetupServerSection {
            id: servers
            width: parent.width
            fieldHeight: mainTab.fieldHeight
            onEdited: mainTab.edited()
            onKeyboardWanted: mainTab.keyboardWanted(field)
        }

        // Authentication
        Rectangle {
            width: parent.width
            height: authColumn.height + Metrics.px(30)
            color: "#444"
            Column {
                id: authColumn
                x: Metrics.px(15)
                y: Metrics.px(15)
                spacing: Metrics.px(10)
                TextLabel { text: qsTr("Authentication"); horizontalAlignment: Text.AlignLeft }
                Row {
                    spacing: Metrics.px(15)
                    TextLabel { height: Metrics.px(50); text: qsTr("Mode:"); font.pixelSize: Metrics.px(25) }
                    CheckBox {
                        id: chkList
                        objectName: "chkList"
                        text: qsTr("List")
                        onClicked: { mainTab.boxSound(checked); mainTab.authList = checked; mainTab.edited() }
                    }
                    CheckBox {
                        id: chkQR
                        objectName: "chkQR"
                        text: qsTr("QR Code")
                        onClicked: { mainTab.boxSound(checked); mainTab.authQR = checked; mainTab.edited() }
                    }
                    CheckBox {
                        id: chkPIN
                        objectName: "chkPIN"
                        text: qsTr("PIN")
                        onClicked: { mainTab.boxSound(checked); mainTab.authPIN = checked; mainTab.edited() }
                    }
                    CheckBox {
                        id: chkFace
                        objectName: "chkFace"
                        text: qsTr("Face")
                        enabled: mainTab.bioFace
                        onClicked: { mainTab.boxSound(checked); mainTab.authFace = checked; mainTab.edited() }
                    }
                }
                CheckBox {
                    id: chkDetect
                    objectName: "chkDetect"
                    text: qsTr("Detect face for photo")
                    onClicked: { mainTab.boxSound(checked); mainTab.edited() }
                }
            }
        }

        // GUI
        Rectangle {
            width: parent.width
            height: guiColumn.height + Metrics.px(30)
            color: "#444"
            Column {
                id: guiColumn
                x: Metrics.px(15)
                y: Metrics.px(15)
                spacing: Metrics.px(10)
                TextLabel { text: qsTr("GUI"); horizontalAlignment: Text.AlignLeft }
                CheckBox {
                    id: chkOnTop
                    objectName: "chkOnTop"
                    text: qsTr("stay on top application window")
                    onClicked: { mainTab.boxSound(checked); mainTab.edited() }
                }
                CheckBox {
                    id: chkSaldo
                    objectName: "chkSaldo"
                    text: qsTr("show saldo")
                    onClicked: { mainTab.boxSound(checked); mainTab.edited() }
                }
            }
        }

        // Synchronization
        Rectangle {
            width: parent.width
            height: Metrics.px(80)
            color: "#444"
            Row {
                anchors.fill: parent
                anchors.margins: Metrics.px(15)
                spacing: Metrics.px(30)
                TextLabel { text: qsTr("Synchronization"); anchors.verticalCenter: parent.verticalCenter }
                Button {
                    id: ozrBut
                    objectName: "ozrBut"
                    width: Metrics.px(170)
                    height: Metrics.px(50)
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
                    width: Metrics.px(200)
                    height: Metrics.px(50)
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
            height: Metrics.px(75)
            Text {
                objectName: "saveNote"
                anchors.left: parent.left
                anchors.leftMargin: Metrics.px(15)
                anchors.right: saveBut.left
                anchors.rightMargin: Metrics.px(15)
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: mainTab.saveNote
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.WordWrap
                font.family: "DejaVu Sans"
                font.pixelSize: Metrics.px(22)
                color: "#80e080"
            }
            Button {
                id: saveBut
                objectName: "saveBut"
                anchors.right: parent.right
                anchors.rightMargin: Metrics.px(15)
                butLabelSize: Metrics.px(24)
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
                    onTriggered: mainTab.saveSettings()
                }
            }
        }

        // Terminate and Support
        Item {
            width: parent.width
            height: Metrics.px(75)
            Button {
                id: terminateBut
                objectName: "terminateBut"
                anchors.left: parent.left
                anchors.leftMargin: Metrics.px(15)
                butLabelText: qsTr("Terminate")
                normalGradient: DangerGradient {}
                butLabelSize: Metrics.px(24)
                // Quitting stops attendance: it asks once more.
                onClicked: {
                    sndMan.play("keyclick")
                    mainTab.quitAsked()
                }
            }
            Button {
                id: supportBut
                objectName: "supportBut"
                anchors.right: parent.right
                anchors.rightMargin: Metrics.px(15)
                butLabelSize: Metrics.px(24)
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
