import QtQuick 2.15
import com.zorvandek.tev 2.0
import "ui"
import "style"

// The technician's screen: a setup PIN gate, then the tabs "Main" (settings,
// server test, synchronisation, update offer, quitting, support), "Camera",
// "Change PIN" and "Enroll Face". A new instance is made on every entry.
// This file is the shell: title bar, the slide from the gate to the tabs,
// the camera feed, the controller's reports, and the popups; each page and
// popup is a file of its own (Setup*.qml) that takes properties and says
// what happened by signals. Two arrangements, chosen by the screen's
// aspect: in portrait the tabs run along the top and the gate's keypad sits
// under its text; in landscape the tabs stand in a column at the left and
// the keypad beside the text. No control is smaller than
// Metrics.touchMinimum, no text smaller than Metrics.textMinimum.
Rectangle {
    id: settingsScreen
    objectName: "setupScreen"
    width: 768
    height: 1024
    color: "#222"

    readonly property bool landscape: width > height
    readonly property int gap: Metrics.px(landscape ? 16 : 25)
    // A field whose inner input gets the whole touch minimum.
    readonly property int fieldHeight: Math.max(Metrics.touchMinimum + 4, Metrics.px(52))
    readonly property int labelSize: Metrics.px(20)

    property bool cameraOK: camCtrl.isCamera()
    property int camNo: camCtrl.getDeviceNo()
    property int camRotate: tevSettings.value("global/CameraRotateValue", 0)
    property bool bioFace: tevSettings.value("face/bioFace", false)
    property int authMode: tevSettings.value("global/authMode", 1)
    property bool needTrainRecognizer: false

    // Everything grows with a panel larger than the screens are written for:
    // in landscape as the door screens do, in portrait beyond the 768x1024
    // this screen is written for.
    Binding {
        target: Metrics
        property: "unit"
        value: settingsScreen.landscape ? Metrics.unitFor(settingsScreen.width, settingsScreen.height)
                                        : Math.max(1, Math.min(settingsScreen.width / 768, settingsScreen.height / 1024))
    }

    // Writes the Main page's settings to tev.ini, as its Save does.
    function saveSettings() {
        mainPage.saveSettings()
    }

    // Back to the attendance screen. An edit on the keyboard is taken into
    // its field first; settings changed and not saved are asked about.
    function leave() {
        if (keyboard.visible)
            keyboard.close(true)
        if (mainPage.unsaved) {
            leaveConfirm.visible = true
            return
        }
        leaveNow()
    }

    // The terminal ends in order and starts again (a new language applies):
    // what leaving does first, then the controller's restart.
    function restart() {
        if (facePage.enrolling)
            base.faceFlows.stopFaceEnroll()
        if (settingsScreen.needTrainRecognizer)
            base.faceFlows.applyFaceEnroll()
        base.doRestart()
    }

    function leaveNow() {
        // An enrolment still running ends with the screen: the controller
        // would otherwise keep storing whatever face the attendance
        // screen's camera sees under the chosen person.
        if (facePage.enrolling)
            base.faceFlows.stopFaceEnroll()
        if (settingsScreen.needTrainRecognizer)
            base.faceFlows.applyFaceEnroll()
        root.setState("attendance")
    }

    states: [
        State { name: "setup"; PropertyChanges { target: pages; y: -content.height } }
    ]
    transitions: Transition {
        NumberAnimation { target: pages; property: "y"; duration: 500; easing.type: Easing.InOutCirc }
    }

    Component.onCompleted: {
        gate.start()
        mainPage.load(authMode)
        setupPage.state = ""
        var devices = camCtrl.getDevicesCount()
        cameraPage.load(cameraOK && devices > 0, devices)
        pinPage.clearPinFields()
        facePage.reset()
        mainPage.showLink(base.link.proxyState())
        base.handOver.checkForNewVersion()
    }

    // One timer feeds both previews.
    WallClockTimer {
        id: camTimer
        objectName: "camTimer"
        interval: setupPage.state === "camera" ? 100 : 1000
        repeat: true
        triggeredOnStart: true
        running: settingsScreen.state === "setup" && (setupPage.state === "camera" || facePage.enrolling)
        onTriggered: if (settingsScreen.cameraOK) camCtrl.updatePicture()
    }

    Connections {
        target: camCtrl
        function onImageReady() {
            if (!settingsScreen.cameraOK)
                return
            var src = "image://camera/userPicture_" + Math.random()
            if (setupPage.state === "face")
                facePage.previewSource = src
            else
                cameraPage.previewSource = src
        }
    }

    Connections {
        target: base.link
        function onProxyStateChanged(status) { mainPage.serverTested(status) }
        function onServerFinded(serverHost, serverPort) { mainPage.serverFound(serverHost, serverPort) }
        function onFindServerDone(isOK) { mainPage.serverSearchDone(isOK) }
    }

    Connections {
        target: base.handOver
        function onNewVersionAvailable(version) { mainPage.offerVersion(version) }
    }

    Connections {
        target: base.faceFlows
        function onFaceEnrolled(enrolled) { facePage.enrolled(enrolled) }
    }

    Connections {
        target: base
        ignoreUnknownSignals: true
        function onOzrSyncFinished() { mainPage.ozrSyncDone() }
        function onKyvorReplyFinished() { mainPage.kyvorDone() }
    }

    // ---- title -----------------------------------------------------------------------------
    Rectangle {
        id: title
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Metrics.px(settingsScreen.landscape ? 64 : 75)
        color: "gray"
        z: 2

        Text {
            objectName: "titleText"
            anchors.centerIn: parent
            text: qsTr("Setup")
            font.family: "DejaVu Sans"
            font.pixelSize: Metrics.px(settingsScreen.landscape ? 34 : 40)
            color: "white"
        }

        Button {
            id: doneBut
            objectName: "doneBut"
            // As wide as its text in either language.
            width: Math.max(2 * Metrics.touchMinimum, butLabel.implicitWidth + 32)
            height: Math.max(Metrics.touchMinimum, parent.height - 16)
            butLabelSize: Metrics.px(22)
            anchors.right: parent.right
            anchors.rightMargin: Metrics.px(10)
            anchors.verticalCenter: parent.verticalCenter
            butLabelText: qsTr("Done")
            onClicked: {
                sndMan.play("keyclick")
                settingsScreen.leave()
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

            SetupGate {
                id: gate
                width: content.width
                height: content.height
                landscape: settingsScreen.landscape
                gap: settingsScreen.gap
                onPassed: settingsScreen.state = "setup"
            }

            // ---- setup page: the tabs and their pages ------------------------------------------
            Item {
                id: setupPage
                objectName: "setupPage"
                y: content.height
                width: content.width
                height: content.height

                SetupTabs {
                    id: tabPanel
                    anchors.left: parent.left
                    anchors.top: parent.top
                    landscape: settingsScreen.landscape
                    current: setupPage.state
                    faceUsable: settingsScreen.bioFace && settingsScreen.cameraOK
                    onChosen: {
                        if (name === "face") {
                            // The list shows people, whatever the attendance screen left.
                            ludiaModel.setGroupFilter(-1)
                            ludiaModel.setColorGroupsMode(false)
                        }
                        setupPage.state = name
                    }
                }

                Item {
                    id: tabArea
                    anchors.left: settingsScreen.landscape ? tabPanel.right : parent.left
                    anchors.right: parent.right
                    anchors.top: settingsScreen.landscape ? parent.top : tabPanel.bottom
                    anchors.bottom: parent.bottom

                    SetupMainPage {
                        id: mainPage
                        anchors.fill: parent
                        anchors.topMargin: Metrics.px(25)
                        visible: setupPage.state === ""
                        fieldHeight: settingsScreen.fieldHeight
                        labelSize: settingsScreen.labelSize
                        bioFace: settingsScreen.bioFace
                        onKeyboardWanted: keyboard.open(field)
                        onQuitAsked: quitConfirm.visible = true
                        onRestartAsked: settingsScreen.restart()
                        onAuthModeSaved: settingsScreen.authMode = mode
                    }

                    SetupCameraPage {
                        id: cameraPage
                        anchors.fill: parent
                        anchors.topMargin: settingsScreen.landscape ? settingsScreen.gap : 50
                        visible: setupPage.state === "camera"
                        landscape: settingsScreen.landscape
                        gap: settingsScreen.gap
                        onCameraChosen: {
                            settingsScreen.camNo = device
                            camCtrl.setDeviceNo(device)
                        }
                        onTurned: {
                            settingsScreen.camRotate += by
                            camCtrl.setRotateValue(settingsScreen.camRotate)
                        }
                        onSaveAsked: tevSettings.setValues([
                            ["global/CameraRotateValue", settingsScreen.camRotate],
                            ["global/CameraNo", settingsScreen.camNo]
                        ])
                    }

                    SetupPinPage {
                        id: pinPage
                        anchors.fill: parent
                        anchors.topMargin: settingsScreen.landscape ? 2 * settingsScreen.gap : 50
                        visible: setupPage.state === "pin"
                        landscape: settingsScreen.landscape
                        fieldHeight: settingsScreen.fieldHeight
                        onPadWanted: {
                            if (setupPage.state !== "pin")
                                return
                            pinPage.hideResult()
                            pinPad.open(field, caption)
                        }
                    }

                    SetupFacePage {
                        id: facePage
                        anchors.fill: parent
                        visible: setupPage.state === "face"
                        landscape: settingsScreen.landscape
                        gap: settingsScreen.gap
                        faceOn: settingsScreen.bioFace
                        cameraFound: settingsScreen.cameraOK
                        onFaceStored: settingsScreen.needTrainRecognizer = true
                    }

                    // Where a page is longer than the screen.
                    ScrollBar { objectName: "mainScrollBar"; flickable: mainPage }
                    ScrollBar { objectName: "cameraScrollBar"; flickable: cameraPage }
                    ScrollBar { objectName: "pinScrollBar"; flickable: pinPage }
                }

                states: [
                    State { name: "camera" },
                    State { name: "pin" },
                    State { name: "face" }
                ]

                SetupPinPad {
                    id: pinPad
                    anchors.fill: parent
                }
            }
        }
    }

    SetupQuitConfirm {
        id: quitConfirm
        anchors.fill: parent
        onConfirmed: mainPage.quitting()
    }

    SetupLeaveConfirm {
        id: leaveConfirm
        anchors.fill: parent
        onChosen: {
            if (save)
                mainPage.saveSettings()
            settingsScreen.leaveNow()
        }
    }

    SetupKeyboard {
        id: keyboard
        anchors.fill: parent
        fieldHeight: settingsScreen.fieldHeight
        // The letters as the screen's language writes them.
        layout: mainPage.runningLanguage === "EN" ? "qwerty" : "qwertz"
        leftInset: settingsScreen.landscape && settingsScreen.state === "setup" ? tabPanel.width : 0
        onClosed: settingsScreen.forceActiveFocus()
    }
}
