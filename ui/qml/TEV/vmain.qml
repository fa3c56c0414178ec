import QtQuick 2.15
import com.zorvandek.tev 2.0
import "ui"
import "style"

// The attendance screen: identify a person (card, list, PIN, QR code, face),
// choose an event kind and a direction, record the event, confirm it and go
// back to idle after a countdown. Four panels side by side on one strip:
// identification (idle), kinds ("inters"), direction ("type"), confirmation
// ("check"). This file is the shell: header, clock, countdown, message,
// strip and timers; the transaction and its rules are the C++ unit
// AttendanceTransaction (base.attendance, "punch" here), whose state picks
// the panel shown. Each panel and bar is a file of its own
// (Attendance*.qml) with a portrait and a landscape arrangement of the same
// items, chosen by the screen's aspect. The panels take what they show as
// properties and say what was tapped by signals.
Rectangle {
    id: screen
    objectName: "attendanceScreen"
    color: "white"

    readonly property color mainBlue: "#1c5c9c"
    readonly property string fontName: "DejaVu Sans"
    readonly property bool landscape: width > height
    // Margins and gaps of the arrangement.
    readonly property int gap: Metrics.px(landscape ? 16 : 25)
    readonly property int barHeight: Metrics.px(landscape ? 60 : 75)

    // Everything grows with a panel larger than the screens are written for.
    Binding {
        target: Metrics
        property: "unit"
        value: Metrics.unitFor(screen.width, screen.height)
    }

    // Settings, read once when the screen is created.
    property bool bioFace: tevSettings.value("face/bioFace", false)
    property int authMode: tevSettings.value("global/authMode", 1)
    property bool authList: (authMode & 1) === 1
    property bool authQR: (authMode & 2) === 2
    property bool authPIN: (authMode & 4) === 4
    property bool authFace: bioFace && (authMode & 8) === 8
    property bool authCard: authMode === 0
    property bool detectFace: tevSettings.value("face/detect", false)
    property bool showPersonalID: tevSettings.value("global/showPid", true)
    property bool showSaldo: tevSettings.value("global/showSaldo", true)

    // The punch (AttendanceTransaction): the person, the kind, the direction,
    // the recording and every rule of them. The screen shows it and hands it
    // what was tapped or read.
    readonly property var punch: base.attendance
    property int authID: 0
    property bool cameraOK: camCtrl.isCamera()
    readonly property string balanceText: checkPanel.balance
    readonly property int resetSeconds: punch.resetSeconds
    // Taps are taken only 300 ms after the screen changed person or panel,
    // so a tap meant for one panel never lands in the next.
    property bool tapsOpen: false
    // The link to the attendance server as the controller last reported it,
    // and whether a synchronisation runs.
    property int linkState: -1
    property bool syncing: false
    property bool networking: tevSettings.value("global/networking", true)

    onCameraOKChanged: punch.setCameraPresent(cameraOK)

    function updateClock() {
        var now = new Date()
        subHeader.time = Qt.formatTime(now, "hh mm")
        subHeader.date = Qt.formatDate(now, "d.MM.yyyy")
    }

    function placeFrame() {
        var src = "image://camera/userPicture_" + Math.random()
        if (screen.state === "type")
            typePanel.pictureSource = src
        else if (screen.state === "" && (authQR || authFace))
            identPanel.pictureSource = src
        else if (screen.state === "check")
            checkPanel.pictureSource = src
    }

    // Closes taps for 300 ms: the screen changed person or panel.
    function guardTaps() {
        tapsOpen = false
        tapGuard.restart()
    }

    function linkText() {
        if (syncing)
            return qsTr("Syncing")
        // The server answers: an error reply to one request (a person it
        // refuses, say) leaves the link up; the lamp shows the error.
        if (linkState >= 3)
            return qsTr("Online")
        if (linkState < 0 && networking)
            return qsTr("Connecting")
        return qsTr("Offline")
    }

    // The punch went back to idle.
    function resetToDefault() {
        subHeader.clearCountdown()
        identPanel.listIndex = -1
        subHeader.hideCountdown()
        ludiaModel.setGroupFilter(-1)
        ludiaModel.setColorGroupsMode(true)
        screen.setState("")
        checkPanel.okState = ""
    }

    // ---- people ------------------------------------------------------------------

    function resetPeopleModel() {
        var mode = ludiaModel.usedColors() > 1
        identPanel.colourRows = mode
        if (authCard)
            subHeader.subtitle = qsTr("Use your card")
        else if (authMode > 1)
            subHeader.subtitle = qsTr("Authorize")
        else
            subHeader.subtitle = mode ? qsTr("Select Your Group") : qsTr("Select Your Name")
        ludiaModel.setGroupFilter(-1)
        ludiaModel.setColorGroupsMode(mode)
        identPanel.listIndex = -1
    }

    // The list is in use: touched, moving, narrowed to a group or a
    // transaction is open. The model then keeps new rows and a new order
    // until the return to idle.
    function holdsPeople() {
        return screen.state !== "" || identPanel.listHeld || punch.countingDown
    }
    Binding {
        target: ludiaModel
        property: "held"
        value: screen.holdsPeople()
    }

    // A new people list applied: the list shows groups when more than one is used.
    function peopleUpdated() {
        var mode = ludiaModel.usedColors() > 1
        if (mode !== ludiaModel.colorGroupsMode || mode !== identPanel.colourRows)
            resetPeopleModel()
        // A card that waited for the list goes on in an event of its own, not
        // in the frame that shows the new list.
        Qt.callLater(punch.takeWaitingCard)
    }
    // The first list is read in the background too (rows follow in slices).
    function reloadPeople() {
        identPanel.peopleModel = null
        managerLudi.obnovModelNaPozadi()
        resetPeopleModel()
        identPanel.peopleModel = ludiaModel
        identPanel.listIndex = -1
    }

    // ---- states ------------------------------------------------------------------

    function setState(newState) {
        screen.state = newState
        guardTaps()
        if (authFace && newState !== "")
            base.faceFlows.stopFaceRecognize()
        if (!authFace && detectFace)
            base.faceFlows.stopFaceDetect()

        if (newState === "") {
            header.title = ""
            if (authFace)
                base.faceFlows.startFaceRecognize()
            if (authQR || authFace) {
                if (!camRefresh.running)
                    camRefresh.start()
            } else {
                camRefresh.stop()
            }
            resetPeopleModel()
        } else if (newState === "inters") {
            authID = punch.person.dochid
            subHeader.subtitle = qsTr("Select Interruption")
            camRefresh.stop()
        } else if (newState === "type") {
            subHeader.subtitle = qsTr("Select type")
            if (cameraOK) {
                camCtrl.updatePicture()
                camRefresh.restart()
                if (detectFace) {
                    if (authFace)
                        base.faceFlows.startFaceRecognize()
                    else
                        base.faceFlows.startFaceDetect()
                }
            } else {
                console.log("QML: CAMERA NOT OK")
            }
        } else if (newState === "check") {
            camRefresh.stop()
            checkPanel.pictureSource = cameraOK ? "image://camera/userPicture_" + Math.random() : "image://picture/img/person.png"
            subHeader.subtitle = qsTr("Writing check")
        }
        if (newState !== "")
            header.title = punch.title
    }

    function setProxyState(status) {
        if (status >= 0 && status <= 4)
            linkState = status
        if (status >= 0 && status <= 4)
            header.lampState = ["", "NoPing", "NoProxy", "ProxyError", "ProxyOK"][status]
        punch.setServerReachable(linkState === 4)
    }

    function showSyncIndicator(on) {
        syncing = on
    }

    // d: the row that was under the finger when it went down (PeopleListView).
    function identifyByList(d) {
        if (screen.state !== "" || d.index < 0)
            return
        if (d.groupMode) {
            ludiaModel.setGroupFilter(d.grp)
            ludiaModel.setColorGroupsMode(false)
            subHeader.subtitle = qsTr("Select Your Name")
            identPanel.listIndex = -1
            guardTaps()
            punch.restartCountdown()
            sndMan.play("keyclick")
            return
        }
        punch.identifyByRow(d.uid, d.dochid, d.index)
    }

    // ---- timers and signals --------------------------------------------------------

    WallClockTimer {
        id: timClock
        interval: 500
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: {
            // The confirmation keeps the time of its event.
            if (screen.state !== "check")
                screen.updateClock()
            subHeader.blink()
            screen.punch.clockTick(Qt.formatTime(new Date(), "hhmmss"))
            if (screen.punch.countingDown)
                subHeader.tickCountdown()
        }
    }

    WallClockTimer {
        id: camRefresh
        interval: 100
        repeat: true
        triggeredOnStart: true
        onTriggered: {
            if (screen.cameraOK)
                camCtrl.updatePicture()
        }
    }

    Connections {
        target: screen.punch
        function onStateChanged() {
            if (screen.punch.panel !== "" && screen.punch.panel !== screen.state)
                screen.setState(screen.punch.panel)
        }
        function onTitleChanged() {
            if (screen.state !== "")
                header.title = screen.punch.title
        }
        function onWentIdle() { screen.resetToDefault() }
        function onCountingDownChanged() {
            if (screen.punch.countingDown)
                subHeader.startCountdown()
            else
                subHeader.hideCountdown()
        }
        function onDirectionsChanged() {
            typePanel.entryState = screen.punch.directions.entry
            typePanel.leaveState = screen.punch.directions.leave
        }
        function onRecorded() {
            checkPanel.deleteState = screen.punch.recordOk ? "" : "disabled"
        }
        function onPreviewStopped() { camRefresh.stop() }
    }

    Connections {
        target: qmlWindow
        function onCardCodeReaded(code) { screen.punch.identifyByCard(code) }
    }

    Connections {
        target: ludiaModel
        function onPeopleUpdated() { screen.peopleUpdated() }
    }

    Connections {
        target: camCtrl
        function onImageReady() {
            if (camCtrl.isCamera() && camRefresh.running) {
                screen.cameraOK = true
                screen.placeFrame()
            }
        }
    }

    Connections {
        target: base.faceFlows
        function onQrCodeReaded(personalId, firstName, lastName) {
            screen.punch.qrCodeRead(personalId, firstName, lastName)
        }
        function onFaceRecognized(faceID) { screen.punch.faceRecognized(faceID) }
        function onFaceNotRecognized() { screen.punch.faceNotRecognized() }
        function onQrCodeRefused() { screen.punch.qrCodeRefused() }
        function onFaceDetected(faces) { screen.punch.faceDetected(faces) }
    }

    Connections {
        target: base.link
        function onProxyStateChanged(status) { screen.setProxyState(status) }
    }

    Connections {
        target: base
        function onWorkingStart() { screen.showSyncIndicator(true) }
        function onWorkingEnd() { screen.showSyncIndicator(false) }
    }

    Connections {
        target: dbSync
        function onSyncBegin(typ) {
            screen.showSyncIndicator(true)
            if (typ === "prerus") {
                screen.punch.kindsRefreshing(true)
                kindPanel.refreshing = true
                checkPanel.textShown = false
            }
        }
        function onSyncEnd(typ, uprav, chyb) {
            if (typ === "prerus") {
                kindPanel.refreshing = false
                screen.punch.kindsRefreshing(false)
                checkPanel.textShown = true
            } else if (typ === "ludia") {
                // Read in the background; the model changes its rows when the list is free.
                managerLudi.obnovModelNaPozadi()
            }
            if ((typ === "prerus" || typ === "ludia") && uprav > 0 && chyb === 0)
                sndMan.play("ts")
            screen.showSyncIndicator(false)
        }
    }

    Component.onCompleted: {
        reloadPeople()
        screen.setState("")
        showSyncIndicator(false)
        setProxyState(base.link.proxyState())
        subHeader.clearCountdown()
        typePanel.entryState = punch.directions.entry
        typePanel.leaveState = punch.directions.leave
        cameraOK = camCtrl.isCamera()
        punch.setCameraPresent(cameraOK)
    }

    // On the wall clock from the change itself: the animation clock of the
    // render loop runs fast where frames come faster than the refresh.
    // On the wall clock from the change itself: the animation clock of the
    // render loop runs fast where frames come faster than the refresh.
    WallClockTimer {
        id: tapGuard
        objectName: "tapGuard"
        interval: 300
        onTriggered: screen.tapsOpen = true
    }

    // ---- layout ------------------------------------------------------------------

    AttendanceHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: screen.barHeight
        color: screen.mainBlue
        fontName: screen.fontName
        linkText: screen.linkText()
        syncing: screen.syncing
        onMenuTapped: root.showMenu()
    }

    AttendanceSubHeader {
        id: subHeader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        height: screen.barHeight
        fontName: screen.fontName
        mainBlue: screen.mainBlue
        margin: screen.gap
        steps: Math.floor(screen.resetSeconds * 1000 / 500)
    }

    Rectangle {
        id: content
        objectName: "attendanceContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: subHeader.bottom
        anchors.bottom: parent.bottom
        color: "#e7e7e7"

        Item {
            id: viewport
            anchors.fill: parent
            anchors.margins: screen.gap
            clip: true

            Row {
                id: strip
                objectName: "panelStrip"
                x: 0
                width: 4 * viewport.width
                height: viewport.height

                AttendanceIdentPanel {
                    id: identPanel
                    width: viewport.width
                    height: viewport.height
                    landscape: screen.landscape
                    gap: screen.gap
                    fontName: screen.fontName
                    mainBlue: screen.mainBlue
                    authList: screen.authList
                    authQR: screen.authQR
                    authPIN: screen.authPIN
                    authFace: screen.authFace
                    authCard: screen.authCard
                    showPersonalID: screen.showPersonalID
                    cameraOK: screen.cameraOK
                    tapsOpen: screen.tapsOpen
                    onRowTapped: screen.identifyByList(row)
                    onPinEntered: screen.punch.identifyByPin(digits)
                }

                AttendanceKindPanel {
                    id: kindPanel
                    width: viewport.width
                    height: viewport.height
                    landscape: screen.landscape
                    fontName: screen.fontName
                    tapsOpen: screen.tapsOpen
                    chosen: screen.punch.kindIndex
                    notice: screen.punch.message
                    advice: screen.punch.advice
                    onKindTapped: screen.punch.chooseKind(index)
                    onBackTapped: screen.punch.reset()
                }

                AttendanceDirectionPanel {
                    id: typePanel
                    width: viewport.width
                    height: viewport.height
                    landscape: screen.landscape
                    gap: screen.gap
                    tapsOpen: screen.tapsOpen
                    hasPicture: screen.cameraOK
                    onDirectionChosen: screen.punch.chooseDirection(direction)
                }

                AttendanceCheckPanel {
                    id: checkPanel
                    width: viewport.width
                    height: viewport.height
                    landscape: screen.landscape
                    gap: screen.gap
                    fontName: screen.fontName
                    mainBlue: screen.mainBlue
                    tapsOpen: screen.tapsOpen
                    recordOk: screen.punch.recordOk
                    deleted: screen.punch.deleted
                    hasPicture: screen.cameraOK
                    text: screen.punch.confirmation
                    balance: screen.punch.balance
                    showSaldo: screen.showSaldo
                    note: screen.punch.note
                    onDeleteTapped: screen.punch.deleteRecorded()
                    onOkTapped: screen.punch.confirm()
                }
            }
        }

    }

    // Over the middle of the panel; the kinds panel with none to offer
    // gives the same words in its own place.
    AttendanceMessage {
        anchors.left: content.left
        anchors.right: content.right
        anchors.verticalCenter: content.verticalCenter
        margin: screen.gap
        fontName: screen.fontName
        text: screen.state === "inters" && kindPanel.noticeShown ? "" : screen.punch.message
        onDismissed: screen.punch.message = ""
    }

    states: [
        State { name: "inters"; PropertyChanges { target: strip; x: -viewport.width } },
        State { name: "type"; PropertyChanges { target: strip; x: -2 * viewport.width } },
        State { name: "check"; PropertyChanges { target: strip; x: -3 * viewport.width } }
    ]

    transitions: Transition {
        NumberAnimation { target: strip; property: "x"; duration: 300; easing.type: Easing.InOutCirc }
    }
}
