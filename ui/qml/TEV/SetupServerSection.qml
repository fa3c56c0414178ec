import QtQuick 2.15
import "ui"
import "symbian"

// The Main page's servers: the attendance server with its test, and the
// proxy. The fields' values are its properties; edited() says one changed,
// keyboardWanted(field) asks for the keyboard over a field.
Rectangle {
    id: section
    property int fieldHeight: 52

    property alias host: srvHost.text
    property alias port: srvPort.text
    property alias proxyEnabled: chkProxy.checked
    property alias proxyHost: proxyHost.text
    property alias proxyPort: proxyPort.text
    property alias proxyUser: proxyUser.text
    property alias proxyPass: proxyPass.text
    property alias proxyForAll: chkUseForAll.checked

    signal edited()
    signal keyboardWanted(var field)

    height: serverRow.height + 30
    color: "#444"

    function lampState(status) {
        switch (status) {
        case 1: return "NoPing"
        case 2: return "NoProxy"
        case 3: return "ProxyError"
        case 4: return "ProxyOK"
        }
        return ""
    }

    // A schema token names the server: it is not edited here.
    function lockServer() {
        srvHost.enabled = false
        srvPort.enabled = false
        testBut.enabled = false
    }

    function showLink(status) {
        srvLamp.state = lampState(status)
    }

    function startTest() {
        srvLamp.state = ""
        srvProgress.visible = true
        base.checkServerSetup(srvHost.text, parseInt(srvPort.text, 10) || 0)
    }

    // The controller's answer to a test.
    function tested(status) {
        srvLamp.state = lampState(status)
        srvProgress.visible = false
        testBut.enabled = true
        testBut.state = ""
    }

    function found(serverHost, serverPort) {
        srvHost.text = serverHost
        srvPort.text = String(serverPort)
    }

    function searchDone(isOK) {
        if (isOK) {
            startTest()
        } else {
            srvProgress.visible = false
            srvLamp.state = "NoProxy"
        }
    }

    function boxSound(ticked) {
        sndMan.play(ticked ? "buton" : "butoff")
    }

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
                TextLabel { width: 70; height: section.fieldHeight; text: qsTr("Host:"); font.pixelSize: 20 }
                LineEdit {
                    id: srvHost
                    objectName: "srvHost"
                    height: section.fieldHeight
                    font.pixelSize: 24
                    width: 250
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(srvHost)
                }
            }
            Row {
                spacing: 10
                TextLabel { width: 70; height: section.fieldHeight; text: qsTr("Port:"); font.pixelSize: 20 }
                LineEdit {
                    id: srvPort
                    objectName: "srvPort"
                    height: section.fieldHeight
                    font.pixelSize: 24
                    width: 125
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(srvPort)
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
                        section.startTest()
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
                onClicked: { section.boxSound(checked); section.edited() }
            }
            Row {
                spacing: 10
                TextLabel { width: 110; height: section.fieldHeight; text: qsTr("Host:"); font.pixelSize: 20 }
                LineEdit {
                    id: proxyHost
                    objectName: "proxyHost"
                    height: section.fieldHeight
                    font.pixelSize: 24
                    width: 200
                    enabled: chkProxy.checked
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(proxyHost)
                }
            }
            Row {
                spacing: 10
                TextLabel { width: 110; height: section.fieldHeight; text: qsTr("Port:"); font.pixelSize: 20 }
                LineEdit {
                    id: proxyPort
                    objectName: "proxyPort"
                    height: section.fieldHeight
                    font.pixelSize: 24
                    width: 125
                    enabled: chkProxy.checked
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(proxyPort)
                }
            }
            Row {
                spacing: 10
                TextLabel { width: 110; height: section.fieldHeight; text: qsTr("User:"); font.pixelSize: 20 }
                LineEdit {
                    id: proxyUser
                    objectName: "proxyUser"
                    height: section.fieldHeight
                    font.pixelSize: 24
                    width: 200
                    enabled: chkProxy.checked
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(proxyUser)
                }
            }
            Row {
                spacing: 10
                TextLabel { width: 110; height: section.fieldHeight; text: qsTr("Pass:"); font.pixelSize: 20 }
                LineEdit {
                    id: proxyPass
                    objectName: "proxyPass"
                    height: section.fieldHeight
                    font.pixelSize: 24
                    width: 200
                    masked: true
                    enabled: chkProxy.checked
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(proxyPass)
                }
            }
            CheckBox {
                id: chkUseForAll
                objectName: "chkUseForAll"
                text: qsTr("Use for all")
                enabled: chkProxy.checked
                onClicked: { section.boxSound(checked); section.edited() }
            }
        }
    }
}
