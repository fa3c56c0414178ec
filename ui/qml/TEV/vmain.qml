import QtQuick 2.15
import com.zorvandek.tev 2.0
import "ui"
import "style"

// The attendance screen: identify a person (card, list, PIN, QR code, face),
// choose an event kind and a direction, record the event, confirm it and go
// back to idle after a countdown. Four panels side by side on one strip:
// identification (idle), kinds ("inters"), direction ("type"), confirmation
// ("check"). This file is the shell: header, clock, countdown, message,
// strip, timers and the transaction; each panel is a file of its own
// (Attendance*Panel.qml) with a portrait and a landscape arrangement of the
// same items, chosen by the screen's aspect.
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
    readonly property string balanceText: txtSaldo ? txtSaldo.text : ""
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

    // Items of the panels the transaction works on.
    readonly property Item peopleList: identPanel.peopleListItem
    readonly property Item numKey: identPanel.numKeyItem
    readonly property Item identPicture: identPanel.identPictureItem
    readonly property Item kindRepeater: kindPanel.kindRepeaterItem
    readonly property Item kindFlick: kindPanel.kindFlickItem
    readonly property Item typePicture: typePanel.typePictureItem
    readonly property Item btnEntry: typePanel.btnEntryItem
    readonly property Item btnLeave: typePanel.btnLeaveItem
    readonly property Item checkPicture: checkPanel.checkPictureItem
    readonly property Item txtSaldo: checkPanel.txtSaldoItem
    readonly property Item txtCheck: checkPanel.txtCheckItem
    readonly property Item btnDelete: checkPanel.btnDeleteItem
    readonly property Item btnOk: checkPanel.btnOkItem

    signal setPrerusenie(string prText)
    signal setStav(int idStav)
    // ---- transaction helpers --------------------------------------------------

    function personFromModel(idx) {
        var titul = ludiaModel.getTitul(idx)
        var meno = ludiaModel.getMeno(idx)
        var priez = ludiaModel.getPriez(idx)
        return {
            uid: ludiaModel.getUid(idx),
            dochid: ludiaModel.getDochId(idx),
            titul: titul,
            meno: meno,
            priezvisko: priez,
            karta: ludiaModel.getKartaKod(idx),
            celeMeno: ludiaModel.getJoinedName(idx)
        }
    }

    // Position of the person with local id uid in the whole people list; the
    // list row is tried first, then the attendance number, then every row.
    function fullIndexOf(uid, dochid, row) {
        if (ludiaModel.groupFilter < 0 && ludiaModel.getUid(row) === uid)
            return row
        var idx = ludiaModel.indexByDochId(dochid)
        if (idx >= 0 && ludiaModel.getUid(idx) === uid)
            return idx
        for (var i = 0; ludiaModel.getUid(i) !== -1; ++i) {
            if (ludiaModel.getUid(i) === uid)
                return i
        }
        return -1
    }

    function rebuildCheckText() {
        var t = curClovek.celeMeno + "\n" + textPrerusenia.toUpperCase() + " - "
                + stavPrerusenia.toUpperCase() + "\n" + shownTime
        if (!recordOk)
            t += "\n" + qsTr("NOT RECORDED!")
        txtCheck.text = t
    }

    function resetPoPreruseni() {
        jePrerusenie = false
    }

    function updateClock() {
        var now = new Date()
        txtTime.text = Qt.formatTime(now, "hh mm")
        shownTime = Qt.formatTime(now, "hh:mm")
        txtDate.text = Qt.formatDate(now, "d.MM.yyyy")
    }

    function placeFrame() {
        var src = "image://camera/userPicture_" + Math.random()
        if (screen.state === "type")
            typePicture.source = src
        else if (screen.state === "" && (authQR || authFace))
            identPicture.source = src
        else if (screen.state === "check")
            checkPicture.source = src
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

    function hideBar() {
        bar.visible = false
        bar.enabledBehavior = false
        bar.duration = 0
        bar.value = bar.maxValue
    }

    function aktivujTimerReset() {
        if (skipTimeout)
            return
        if (timReset.running) {
            timReset.stop()
            hideBar()
        }
        timReset.start()
    }

    function resetToDefault() {
        bar.value = 0
        setStav(0)
        peopleList.currentIndex = -1
        resetItems(true)
        recordOk = true
        recordedId = 0
        message = ""
        checkNote = ""
        rebuildCheckText()
        if (jePrerusenie)
            resetPoPreruseni()
        hideBar()
        ludiaModel.setGroupFilter(-1)
        ludiaModel.setColorGroupsMode(true)
        screen.setState("")
        btnOk.state = ""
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
        peopleList.useColorGradient = mode
        if (authCard)
            txtSubtitle.text = qsTr("Use your card")
        else if (authMode > 1)
            txtSubtitle.text = qsTr("Authorize")
        else
            txtSubtitle.text = mode ? qsTr("Select Your Group") : qsTr("Select Your Name")
        ludiaModel.setGroupFilter(-1)
        ludiaModel.setColorGroupsMode(mode)
        peopleList.currentIndex = -1
    }

    // The list is in use: touched, moving, narrowed to a group or a
    // transaction is open. The model then keeps new rows and a new order
    // until the return to idle.
    function holdsPeople() {
        return screen.state !== "" || peopleList.holding || timReset.running
    }
    Binding {
        target: ludiaModel
        property: "held"
        value: screen.holdsPeople()
    }

    // A new people list applied: the list shows groups when more than one is used.
    function peopleUpdated() {
        var mode = ludiaModel.usedColors() > 1
        if (mode !== ludiaModel.colorGroupsMode || mode !== peopleList.useColorGradient)
            resetPeopleModel()
    }

    function reloadPeople() {
        skipTimeout = true
        peopleList.model = null
        managerLudi.obnovModelData()
        resetPeopleModel()
        peopleList.model = ludiaModel
        peopleList.currentIndex = -1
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
            txtTitle.text = ""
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
            txtTitle.text = curClovek.celeMeno
            txtSubtitle.text = qsTr("Select Interruption")
            camRefresh.stop()
            if (kindRepeater.count === 0)
                showMessage(base.isNetwork()
                            ? qsTr("No event kinds yet: the terminal has not reached its server.")
                            : qsTr("No event kinds on this terminal, and it talks to no server (networking is off)."),
                            "dlge")
        } else if (newState === "type") {
            txtTitle.text = curClovek.celeMeno + " - " + curPrerus.nazov
            txtSubtitle.text = qsTr("Select type")
            if (cameraOK) {
                btnEntry.state = detectFace ? "disabled" : ""
                btnLeave.state = detectFace ? "disabled" : ""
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
            checkPicture.source = cameraOK ? "image://camera/userPicture_" + Math.random() : "img/person.png"
            txtTitle.text = curClovek.celeMeno + " - " + curPrerus.nazov
            txtSubtitle.text = qsTr("Writing check")
        }
    }

    function setProxyState(status) {
        if (status >= 0 && status <= 4)
            linkState = status
        switch (status) {
        case 0: lamp.state = ""; break
        case 1: lamp.state = "NoPing"; break
        case 2: lamp.state = "NoProxy"; break
        case 3: lamp.state = "ProxyError"; break
        case 4: lamp.state = "ProxyOK"; break
        default: break
        }
    }

    function showSyncIndicator(on) {
        syncing = on
        syncIndicator.visible = on
        syncIndicator.source = on ? "progressArrows.qml" : ""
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
        admit(ludiaModel.indexByCard(code), null,
              qsTr("No access: this card may not record attendance here."), "nacc")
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
        curClovek = person ? person : personFromModel(idx)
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
            txtSubtitle.text = qsTr("Select Your Name")
            peopleList.currentIndex = -1
            guardTaps()
            aktivujTimerReset()
            sndMan.play("keyclick")
            return
        }
        var idx = fullIndexOf(d.uid, d.dochid, d.index)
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

    function identifyByPin() {
        var digits = numKey.value
        numKey.clear()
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
        btnEntry.state = ""
        btnLeave.state = ""
        aktivujTimerReset()
    }

    // ---- kinds, direction, recording ------------------------------------------

    function resetItems(force) {
        if (force)
            kindIndex = -1
        for (var i = 0; i < kindRepeater.count; ++i) {
            var b = kindRepeater.itemAt(i)
            if (b)
                b.state = ""
        }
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
        txtSaldo.text = aktClovek.get_saldoStr(1)
        jePrerusenie = true
        rebuildCheckText()
        aktivujTimerReset()
        btnDelete.state = recordOk ? "" : "disabled"
    }

    onSetPrerusenie: {
        textPrerusenia = prText
        rebuildCheckText()
        resetPoPreruseni()
    }

    onSetStav: {
        if (jePrerusenie)
            resetPoPreruseni()
        btnEntry.state = ""
        btnLeave.state = ""
        stavId = idStav
        curPrerus.stav = idStav
        if (idStav === 1) {
            stavPrerusenia = qsTr("Entry")
            btnEntry.state = "active"
        } else if (idStav === 2) {
            stavPrerusenia = qsTr("Leave")
            btnLeave.state = "active"
        } else {
            stavPrerusenia = "?"
        }
        rebuildCheckText()
    }

    onKindIndexChanged: {
        if (kindIndex < 0)
            return
        var b = kindRepeater.itemAt(kindIndex)
        if (!b)
            return
        b.state = "active"
        curPrerus.pid = b.kindPid
        curPrerus.nazov = b.caption
        curPrerus.skratka = b.skratkaPr
        setPrerusenie(b.caption)
        aktivujTimerReset()
        screen.setState("type")
    }

    // ---- timers and signals --------------------------------------------------------

    WallClockTimer {
        id: timReset
        interval: screen.resetSeconds * 1000
        repeat: false
        onRunningChanged: {
            if (running && !screen.skipTimeout) {
                bar.duration = 0
                bar.enabledBehavior = false
                bar.value = bar.maxValue
                bar.visible = true
            }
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
            txtColon.visible = !txtColon.visible
            var hms = Qt.formatTime(new Date(), "hhmmss")
            if (hms === "110000" && screen.stavId === 1)
                screen.setStav(2)
            else if (hms === "000000" && screen.stavId === 2)
                screen.setStav(1)
            if (timReset.running) {
                bar.duration = 500
                bar.enabledBehavior = true
                if (bar.value > 0)
                    bar.value -= 1
            }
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
                kindFlick.visible = false
                screen.resetItems(true)
                txtCheck.visible = false
                kindRepeater.model = 0
            }
        }
        function onSyncEnd(typ, uprav, chyb) {
            if (typ === "prerus") {
                kindFlick.visible = true
                kindRepeater.model = prerusModel
                // Kinds at last: the person who waited for them can choose.
                if (kindRepeater.count > 0 && screen.state === "inters")
                    screen.message = ""
                screen.resetItems(true)
                txtCheck.visible = true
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
        bar.value = 0
        btnEntry.state = detectFace ? "disabled" : ""
        btnLeave.state = detectFace ? "disabled" : ""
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

    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: screen.barHeight
        color: screen.mainBlue

        Rectangle {
            id: menuButton
            objectName: "menuButton"
            x: Metrics.px(10)
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(Metrics.touchMinimum, Metrics.px(55))
            height: width
            radius: 5
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#777" }
                GradientStop { position: 0.49; color: "#888" }
                GradientStop { position: 0.51; color: "#777" }
                GradientStop { position: 1.0; color: "#555" }
            }
            Image {
                anchors.centerIn: parent
                width: Metrics.px(sourceSize.width)
                height: Metrics.px(sourceSize.height)
                source: "img/menu.png"
                opacity: 0.5
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    sndMan.play("keyclick")
                    root.showMenu()
                }
            }
        }

        Text {
            id: txtTitle
            objectName: "title"
            anchors.left: menuButton.right
            anchors.leftMargin: Metrics.px(15)
            anchors.right: link.left
            anchors.rightMargin: Metrics.px(15)
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.family: screen.fontName
            font.pixelSize: Metrics.px(25)
            font.bold: true
            color: "white"
        }

        // The link to the attendance server: lamp and word.
        Row {
            id: link
            objectName: "linkIndicator"
            anchors.right: parent.right
            anchors.rightMargin: Metrics.px(20)
            anchors.verticalCenter: parent.verticalCenter
            spacing: Metrics.px(10)

            Item {
                width: Metrics.px(25)
                height: Metrics.px(25)
                anchors.verticalCenter: parent.verticalCenter
                ServerStatus {
                    id: lamp
                    objectName: "serverLamp"
                    anchors.fill: parent
                }
                Loader {
                    id: syncIndicator
                    width: Metrics.px(16)
                    height: Metrics.px(16)
                    anchors.centerIn: lamp
                    opacity: 0.75
                    z: 10
                    visible: false
                }
            }
            Text {
                objectName: "linkLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: screen.linkText()
                font.family: screen.fontName
                font.pixelSize: Metrics.px(18)
                color: "white"
            }
        }
    }

    Item {
        id: subHeader
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        height: screen.barHeight

        Progress {
            id: bar
            objectName: "countdownBar"
            anchors.top: parent.top
            width: parent.width
            height: Metrics.px(6)
            progressColor: "#35a2ec"
            maxValue: Math.floor(screen.resetSeconds * 1000 / 500)
            visible: false
        }

        Text {
            id: txtSubtitle
            objectName: "subtitle"
            anchors.left: parent.left
            anchors.leftMargin: screen.gap
            anchors.right: txtTime.left
            anchors.rightMargin: Metrics.px(15)
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            font.family: screen.fontName
            font.pixelSize: Metrics.px(25)
            color: screen.mainBlue
        }

        Text {
            id: txtDate
            anchors.right: parent.right
            anchors.rightMargin: screen.gap
            anchors.verticalCenter: parent.verticalCenter
            font.family: screen.fontName
            font.pixelSize: Metrics.px(25)
            color: screen.mainBlue
        }

        Text {
            id: txtTime
            objectName: "clock"
            anchors.right: txtDate.left
            anchors.rightMargin: Metrics.px(10)
            anchors.verticalCenter: parent.verticalCenter
            font.family: screen.fontName
            font.pixelSize: Metrics.px(25)
            color: screen.mainBlue

            Text {
                id: txtColon
                anchors.centerIn: parent
                text: ":"
                font: txtTime.font
                color: txtTime.color
            }
        }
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
                    screen: screen
                    width: viewport.width
                    height: viewport.height
                }

                AttendanceKindPanel {
                    id: kindPanel
                    screen: screen
                    width: viewport.width
                    height: viewport.height
                }

                AttendanceDirectionPanel {
                    id: typePanel
                    screen: screen
                    width: viewport.width
                    height: viewport.height
                }

                AttendanceCheckPanel {
                    id: checkPanel
                    screen: screen
                    width: viewport.width
                    height: viewport.height
                }
            }
        }

    }

    // What went wrong, over the sub-header, so it covers nothing to tap;
    // a tap puts it away.
    Rectangle {
        id: messageBox
        objectName: "messageBox"
        anchors.top: subHeader.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.max(subHeader.height, txtMessage.height + Metrics.px(16))
        color: "#b3261e"
        visible: screen.message !== ""
        z: 50

        Text {
            id: txtMessage
            objectName: "message"
            anchors.centerIn: parent
            width: parent.width - 2 * screen.gap
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: screen.message
            font.family: screen.fontName
            font.pixelSize: Metrics.px(24)
            font.bold: true
            color: "white"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: screen.message = ""
        }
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
