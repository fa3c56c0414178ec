import QtQuick 2.15
import com.zorvandek.tev 2.0
import "ui"
import "style"
import "AttendancePeople.js" as People

// The attendance screen: identify a person (card, list, PIN, QR code, face),
// choose an event kind and a direction, record the event, confirm it and go
// back to idle after a countdown. Four panels side by side on one strip:
// identification (idle), kinds ("inters"), direction ("type"), confirmation
// ("check"). This file is the shell: header, clock, countdown, message,
// strip, timers and the transaction; each panel and bar is a file of its own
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
    property int resetSeconds: 8

    // The transaction.
    property int authID: 0
    property int stavId: 0
    property string stavPrerusenia: "?"
    property string textPrerusenia: "?"
    property bool jePrerusenie: false
    property bool skipTimeout: false
    property bool cameraOK: camCtrl.isCamera()
    property var curClovek: ({ uid: 0, dochid: 0, titul: "", meno: "", priezvisko: "", karta: "", celeMeno: "" })
    property var curPrerus: ({ pid: 0, nazov: "", skratka: "", stav: 0 })
    property int kindIndex: -1
    // The outcome of the recording this confirmation shows, and the id of the
    // event it stored (0: none, or already deleted).
    property bool recordOk: true
    property int recordedId: 0
    readonly property string balanceText: checkPanel.balance
    // The time of the shown event, as the clock shows it.
    property string shownTime: ""

    // What went wrong with the last attempt, on screen until the countdown
    // ends or the next person is identified; empty: nothing to say.
    property string message: ""
    // A line under the confirmation: deleted, or kept until the server is back.
    property string checkNote: ""
    // Taps are taken only 300 ms after the screen changed person or panel,
    // so a tap meant for one panel never lands in the next.
    property bool tapsOpen: false
    // The link to the attendance server as the controller last reported it,
    // and whether a synchronisation runs.
    property int linkState: -1
    property bool syncing: false
    property bool networking: tevSettings.value("global/networking", true)

    signal setPrerusenie(string prText)
    signal setStav(int idStav)
    // ---- transaction helpers --------------------------------------------------

    function rebuildCheckText() {
        var t = curClovek.celeMeno + "\n" + textPrerusenia.toUpperCase() + " - "
                + stavPrerusenia.toUpperCase() + "\n" + shownTime
        if (!recordOk)
            t += "\n" + qsTr("NOT RECORDED!")
        checkPanel.text = t
    }

    function resetPoPreruseni() {
        jePrerusenie = false
    }

    function updateClock() {
        var now = new Date()
        subHeader.time = Qt.formatTime(now, "hh mm")
        shownTime = Qt.formatTime(now, "hh:mm")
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

    function showMessage(text, sound) {
        message = text
        sndMan.play(sound)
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

    // ---- countdown ---------------------------------------------------------------

    function aktivujTimerReset() {
        if (skipTimeout)
            return
        if (timReset.running) {
            timReset.stop()
            subHeader.hideCountdown()
        }
        timReset.start()
    }

    function resetToDefault() {
        subHeader.clearCountdown()
        setStav(0)
        identPanel.listIndex = -1
        kindIndex = -1
        recordOk = true
        recordedId = 0
        message = ""
        checkNote = ""
        rebuildCheckText()
        if (jePrerusenie)
            resetPoPreruseni()
        subHeader.hideCountdown()
        ludiaModel.setGroupFilter(-1)
        ludiaModel.setColorGroupsMode(true)
        screen.setState("")
        checkPanel.okState = ""
    }

    // "OK" on the confirmation: back to idle at once.
    function confirmed() {
        sndMan.play("click")
        skipTimeout = true
        timReset.stop()
        resetToDefault()
        skipTimeout = false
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
        return screen.state !== "" || identPanel.listHeld || timReset.running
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
        var code = cardWaiting
        cardWaiting = ""
        if (code !== "") identifyByCard(code)
    }
    property string cardWaiting: ""  // read before the first list was in
    // The first list is read in the background too (rows follow in slices).
    function reloadPeople() {
        skipTimeout = true
        identPanel.peopleModel = null
        managerLudi.obnovModelNaPozadi()
        resetPeopleModel()
        identPanel.peopleModel = ludiaModel
        identPanel.listIndex = -1
        skipTimeout = false
    }

    // ---- states ------------------------------------------------------------------

    function setState(newState) {
        screen.state = newState
        guardTaps()
        if (newState !== "")
            message = ""
        if (authFace && newState !== "")
            base.stopFaceRecognize()
        if (!authFace && detectFace)
            base.stopFaceDetect()

        if (newState === "") {
            header.title = ""
            if (authFace)
                base.startFaceRecognize()
            if (authQR || authFace) {
                if (!camRefresh.running)
                    camRefresh.start()
            } else {
                camRefresh.stop()
            }
            resetPeopleModel()
        } else if (newState === "inters") {
            header.title = curClovek.celeMeno
            subHeader.subtitle = qsTr("Select Interruption")
            camRefresh.stop()
            if (kindPanel.count === 0)
                showMessage(base.isNetwork()
                            ? qsTr("No event kinds yet: the terminal has not reached its server.")
                            : qsTr("No event kinds on this terminal, and it talks to no server (networking is off)."),
                            "dlge")
        } else if (newState === "type") {
            header.title = curClovek.celeMeno + " - " + curPrerus.nazov
            subHeader.subtitle = qsTr("Select type")
            if (cameraOK) {
                typePanel.entryState = detectFace ? "disabled" : ""
                typePanel.leaveState = detectFace ? "disabled" : ""
                camCtrl.updatePicture()
                camRefresh.restart()
                if (detectFace) {
                    if (authFace)
                        base.startFaceRecognize()
                    else
                        base.startFaceDetect()
                }
            } else {
                console.log("QML: CAMERA NOT OK")
            }
        } else if (newState === "check") {
            camRefresh.stop()
            checkPanel.pictureSource = cameraOK ? "image://camera/userPicture_" + Math.random() : "img/person.png"
            header.title = curClovek.celeMeno + " - " + curPrerus.nazov
            subHeader.subtitle = qsTr("Writing check")
        }
    }

    function setProxyState(status) {
        if (status >= 0 && status <= 4)
            linkState = status
        if (status >= 0 && status <= 4)
            header.lampState = ["", "NoPing", "NoProxy", "ProxyError", "ProxyOK"][status]
    }

    function showSyncIndicator(on) {
        syncing = on
    }

    // ---- identification ----------------------------------------------------------

    function identifyByCard(code) {
        timReset.stop()
        resetPoPreruseni()
        updateClock()
        camRefresh.stop()
        var uid = manPrerus.overKartu(code)
        if (uid === 0) {
            showMessage(qsTr("Unknown card"), "nrk")
            jePrerusenie = true
            aktivujTimerReset()
            return
        }
        if (screen.state !== "") {
            // A transaction is open: it goes on, and the countdown still ends it.
            aktivujTimerReset()
            return
        }
        var idx = ludiaModel.indexByCard(code)
        if (idx < 0 && managerLudi.firstListPending()) {
            cardWaiting = code  // taken once the first list is in
            return
        }
        admit(idx, null, qsTr("No access: this card may not record attendance here."), "nacc")
        aktivujTimerReset()
    }

    // Every way of identifying a person ends here: the person of the people
    // list's row idx is taken when the access rule lets them record
    // (ludiaModel.mayRecord), otherwise the refusal is shown and the screen
    // stays at idle. person: the record to take, by default the row's;
    // camera: the camera identified the person (see refuse()).
    function admit(idx, person, refusal, sound, camera) {
        if (!ludiaModel.mayRecord(idx)) {
            if (idx >= 0)
                console.log("QML: no access for attendance number", ludiaModel.getDochId(idx))
            else
                console.log("QML: identified person not in the list")
            refuse(refusal, sound, camera)
            return false
        }
        curClovek = person ? person : People.personAt(ludiaModel, idx)
        authID = curClovek.dochid
        sndMan.play("keyclick")
        screen.setState("inters")
        return true
    }

    // A refusal of what the camera saw is not shown again while it is on
    // screen: a face or code seen frame after frame is refused once.
    // True when shown.
    function refuse(text, sound, camera) {
        if (camera && message === text)
            return false
        showMessage(text, sound)
        return true
    }

    // d: the row that was under the finger when it went down (PeopleListView).
    function identifyByList(d) {
        if (skipTimeout || screen.state !== "" || d.index < 0)
            return
        if (d.groupMode) {
            ludiaModel.setGroupFilter(d.grp)
            ludiaModel.setColorGroupsMode(false)
            subHeader.subtitle = qsTr("Select Your Name")
            identPanel.listIndex = -1
            guardTaps()
            aktivujTimerReset()
            sndMan.play("keyclick")
            return
        }
        var idx = People.fullIndexOf(ludiaModel, d.uid, d.dochid, d.index)
        aktivujTimerReset()
        admit(idx, {
            uid: d.uid,
            dochid: d.dochid,
            titul: d.titul,
            meno: d.meno,
            priezvisko: d.priezvisko,
            karta: ludiaModel.getKartaKod(idx),
            celeMeno: d.celemeno
        }, qsTr("No access: you may not record attendance here."), "nacc")
    }

    // digits: what the PIN pad held at its Enter.
    function identifyByPin(digits) {
        var pin = digits === "" ? 0 : parseInt(digits, 10)
        // Attendance number 0 is nobody's PIN.
        var idx = (pin > 0 && pin <= 4294967295) ? ludiaModel.indexByDochId(pin) : -1
        if (idx >= 0 && ludiaModel.getDochId(idx) === pin) {
            admit(idx, null, qsTr("No access: you may not record attendance here."), "nacc")
        } else {
            console.log("QML: PIN not accepted, length", digits.length)
            showMessage(qsTr("Wrong PIN"), "npin")
        }
        aktivujTimerReset()
    }

    // checkNames: a QR code, which carries the names; otherwise a face.
    function identifyByModelNumber(number, checkNames, firstName, lastName) {
        var refusal = checkNames ? qsTr("QR code not recognised") : qsTr("Face not recognised")
        var refusalSound = checkNames ? "nqr" : "nface"
        var idx = number > 0 ? ludiaModel.indexByDochId(number) : -1
        var ok = idx >= 0 && ludiaModel.getDochId(idx) === number
        if (ok && checkNames)
            ok = ludiaModel.getMeno(idx) === firstName && ludiaModel.getPriez(idx) === lastName
        // The same refusal still on screen: the camera saw the same again.
        if ((!ok || !ludiaModel.mayRecord(idx)) && message === refusal)
            return
        camRefresh.stop()
        if (ok) {
            admit(idx, null, refusal, refusalSound, true)
        } else {
            if (idx >= 0)
                console.log("QML: identification rejected: internal", ludiaModel.getDochId(idx),
                            ludiaModel.getMeno(idx), ludiaModel.getPriez(idx), "given", number, firstName, lastName)
            else
                console.log("QML: identification rejected: nobody with number", number)
            refuse(refusal, refusalSound, true)
        }
        aktivujTimerReset()
    }

    function faceCheckPassed() {
        camRefresh.stop()
        sndMan.play("keyclick")
        typePanel.entryState = ""
        typePanel.leaveState = ""
        aktivujTimerReset()
    }

    // ---- kinds, direction, recording ------------------------------------------

    // A kind tapped: a new choice goes on to the direction.
    function chooseKind(index, pid, name, skratka) {
        if (kindIndex === index)
            return
        kindIndex = index
        curPrerus.pid = pid
        curPrerus.nazov = name
        curPrerus.skratka = skratka
        setPrerusenie(name)
        aktivujTimerReset()
        screen.setState("type")
    }

    function chooseDirection(direction) {
        setStav(direction)
        zapisPrerusenie()
        aktivujTimerReset()
    }

    // Delete on the confirmation: only the event this confirmation stored,
    // and only once.
    function deleteRecorded() {
        manPrerus.poslednePrerusenie(curClovek.uid)
        if (recordedId !== 0 && manPrerus.getLastPrerusId() === recordedId) {
            manPrerus.vymazPoslednePrerusenie()
            sndMan.play("vymaz")
            checkNote = qsTr("The event was deleted.")
            // The title names the person only: the event it named is gone.
            header.title = curClovek.celeMeno
        } else {
            console.log("QML: the recorded event is not the last one; nothing deleted")
            sndMan.play("dlge")
        }
        recordedId = 0
    }

    function zapisPrerusenie() {
        if (curClovek.uid === 0)
            return
        timReset.stop()
        screen.setState("check")
        aktClovek.set_uid(curClovek.uid)
        aktClovek.set_dochid(curClovek.dochid)
        aktClovek.set_karta(curClovek.karta)
        // The recorder first: the kind's sound confirms only an event that was stored.
        recordOk = manPrerus.zapisPrerusenie(curPrerus.pid, curPrerus.nazov, curPrerus.skratka, stavId,
                                             curClovek.karta, curClovek.uid, curClovek.dochid)
        checkNote = ""
        if (recordOk) {
            recordedId = manPrerus.getZapisaneId()
            if (networking && linkState !== 4)
                checkNote = qsTr("Saved on the terminal; it will be sent when the server is reachable.")
            sndMan.play("p_" + curPrerus.skratka + "-0-" + (stavId === 1 ? "1" : "0"))
        } else {
            recordedId = 0
            console.log("QML: event NOT recorded")
            sndMan.play("dlge")
        }
        checkPanel.balance = aktClovek.get_saldoStr(1)
        jePrerusenie = true
        rebuildCheckText()
        aktivujTimerReset()
        checkPanel.deleteState = recordOk ? "" : "disabled"
    }

    onSetPrerusenie: {
        textPrerusenia = prText
        rebuildCheckText()
        resetPoPreruseni()
    }

    onSetStav: {
        if (jePrerusenie)
            resetPoPreruseni()
        typePanel.entryState = ""
        typePanel.leaveState = ""
        stavId = idStav
        curPrerus.stav = idStav
        if (idStav === 1) {
            stavPrerusenia = qsTr("Entry")
            typePanel.entryState = "active"
        } else if (idStav === 2) {
            stavPrerusenia = qsTr("Leave")
            typePanel.leaveState = "active"
        } else {
            stavPrerusenia = "?"
        }
        rebuildCheckText()
    }

    // ---- timers and signals --------------------------------------------------------

    WallClockTimer {
        id: timReset
        interval: screen.resetSeconds * 1000
        repeat: false
        onRunningChanged: {
            if (running && !screen.skipTimeout)
                subHeader.startCountdown()
        }
        onTriggered: screen.resetToDefault()
    }

    WallClockTimer {
        id: timClock
        interval: 500
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: {
            if (!screen.jePrerusenie)
                screen.updateClock()
            subHeader.blink()
            var hms = Qt.formatTime(new Date(), "hhmmss")
            if (hms === "110000" && screen.stavId === 1)
                screen.setStav(2)
            else if (hms === "000000" && screen.stavId === 2)
                screen.setStav(1)
            if (timReset.running)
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
        target: qmlWindow
        function onCardCodeReaded(code) { screen.identifyByCard(code) }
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
        target: base
        function onQrCodeReaded(personalId, firstName, lastName) {
            if (screen.state === "")
                screen.identifyByModelNumber(personalId, true, firstName, lastName)
        }
        function onFaceRecognized(faceID) {
            if (screen.state === "")
                screen.identifyByModelNumber(faceID, false, "", "")
            else if (screen.state === "type" && faceID === screen.authID)
                screen.faceCheckPassed()
        }
        // A face nobody's, seen a while, and a QR code that identifies nobody:
        // said at idle only, never over a person already chosen.
        function onFaceNotRecognized() {
            if (screen.state === "" && screen.refuse(qsTr("Face not recognised"), "nface", true))
                screen.aktivujTimerReset()
        }
        function onQrCodeRefused() {
            if (screen.state === "" && screen.refuse(qsTr("QR code not recognised"), "nqr", true))
                screen.aktivujTimerReset()
        }
        function onFaceDetected(faces) {
            if (screen.state === "type" && faces > 0)
                screen.faceCheckPassed()
        }
        function onProxyStateChanged(status) { screen.setProxyState(status) }
        function onWorkingStart() { screen.showSyncIndicator(true) }
        function onWorkingEnd() { screen.showSyncIndicator(false) }
    }

    Connections {
        target: dbSync
        function onSyncBegin(typ) {
            screen.showSyncIndicator(true)
            if (typ === "prerus") {
                // An open transaction keeps its countdown, so the screen never sticks.
                if (timReset.running || screen.state !== "" || screen.jePrerusenie)
                    screen.aktivujTimerReset()
                kindPanel.refreshing = true
                screen.kindIndex = -1
                checkPanel.textShown = false
            }
        }
        function onSyncEnd(typ, uprav, chyb) {
            if (typ === "prerus") {
                kindPanel.refreshing = false
                // Kinds at last: the person who waited for them can choose.
                if (kindPanel.count > 0 && screen.state === "inters")
                    screen.message = ""
                screen.kindIndex = -1
                checkPanel.textShown = true
                screen.setStav(0)
                screen.resetPoPreruseni()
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
        var secs = tevSettings.value("timeout/defaultPrerus", 8)
        resetSeconds = secs > 0 ? secs : 8
        skipTimeout = true
        reloadPeople()
        screen.setState("")
        showSyncIndicator(false)
        setProxyState(base.getProxyState())
        skipTimeout = false
        subHeader.clearCountdown()
        typePanel.entryState = detectFace ? "disabled" : ""
        typePanel.leaveState = detectFace ? "disabled" : ""
        cameraOK = camCtrl.isCamera()
    }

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
                    onPinEntered: screen.identifyByPin(digits)
                }

                AttendanceKindPanel {
                    id: kindPanel
                    width: viewport.width
                    height: viewport.height
                    landscape: screen.landscape
                    fontName: screen.fontName
                    tapsOpen: screen.tapsOpen
                    chosen: screen.kindIndex
                    onKindTapped: screen.chooseKind(index, pid, name, skratka)
                }

                AttendanceDirectionPanel {
                    id: typePanel
                    width: viewport.width
                    height: viewport.height
                    landscape: screen.landscape
                    gap: screen.gap
                    tapsOpen: screen.tapsOpen
                    onDirectionChosen: screen.chooseDirection(direction)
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
                    recordOk: screen.recordOk
                    showSaldo: screen.showSaldo
                    note: screen.checkNote
                    onDeleteTapped: screen.deleteRecorded()
                    onOkTapped: screen.confirmed()
                }
            }
        }

    }

    AttendanceMessage {
        anchors.top: subHeader.top
        anchors.left: parent.left
        anchors.right: parent.right
        minimumHeight: subHeader.height
        margin: screen.gap
        fontName: screen.fontName
        text: screen.message
        onDismissed: screen.message = ""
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
