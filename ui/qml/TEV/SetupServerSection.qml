import QtQuick 2.15
import "style"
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

    height: serverRow.height + Metrics.px(30)
    // Each of the two columns (the attendance server, the proxy) takes half
    // the width; their fields grow with it.
    readonly property real columnWidth: (width - Metrics.px(30) - serverRow.spacing) / 2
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
        base.link.checkServerSetup(srvHost.text, parseInt(srvPort.text, 10) || 0)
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
        x: Metrics.px(15)
        y: Metrics.px(15)
        spacing: Metrics.px(50)

        Column {
            spacing: Metrics.px(10)
            Text {
                width: Metrics.px(330)
                text: qsTr("Attendance server")
                font.family: "DejaVu Sans"
                font.pixelSize: Metrics.px(22)
                color: "silver"
                horizontalAlignment: Text.AlignHCenter
            }
            Row {
                spacing: Metrics.px(10)
                TextLabel { width: Metrics.px(70); height: section.fieldHeight; text: qsTr("Host:"); font.pixelSize: Metrics.px(20) }
                LineEdit {
                    id: srvHost
                    objectName: "srvHost"
                    caption: qsTr("Attendance server") + " – " + qsTr("Host:").replace(/:$/, "")
                    height: section.fieldHeight
                    font.pixelSize: Metrics.px(24)
                    width: Math.max(Metrics.px(250), section.columnWidth - Metrics.px(80))
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(srvHost)
                }
            }
            Row {
                spacing: Metrics.px(10)
                TextLabel { width: Metrics.px(70); height: section.fieldHeight; text: qsTr("Port:"); font.pixelSize: Metrics.px(20) }
                LineEdit {
                    id: srvPort
                    objectName: "srvPort"
                    caption: qsTr("Attendance server") + " – " + qsTr("Port:").replace(/:$/, "")
                    height: section.fieldHeight
                    font.pixelSize: Metrics.px(24)
                    width: Math.max(Metrics.px(125), (section.columnWidth - Metrics.px(80)) / 2)
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(srvPort)
                }
            }
            Row {
                spacing: Metrics.px(30)
                Item {
                    width: Metrics.px(50)
                    height: Metrics.px(50)
                    ServerStatus {
                        id: srvLamp
                        objectName: "srvLamp"
                        width: Metrics.px(30)
                        height: Metrics.px(30)
                        anchors.centerIn: parent
                    }
                    Item {
                        id: srvProgress
                        objectName: "srvProgress"
                        width: Metrics.px(16)
                        height: Metrics.px(16)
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
                    width: Metrics.px(250)
                    height: Metrics.px(50)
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
            spacing: Metrics.px(10)
            CheckBox {
                id: chkProxy
                objectName: "chkProxy"
                text: qsTr("Proxy server")
                onClicked: { section.boxSound(checked); section.edited() }
            }
            Row {
                spacing: Metrics.px(10)
                TextLabel { width: Metrics.px(110); height: section.fieldHeight; text: qsTr("Host:"); font.pixelSize: Metrics.px(20) }
                LineEdit {
                    id: proxyHost
                    objectName: "proxyHost"
                    caption: qsTr("Proxy server") + " – " + qsTr("Host:").replace(/:$/, "")
                    height: section.fieldHeight
                    font.pixelSize: Metrics.px(24)
                    width: Math.max(Metrics.px(200), section.columnWidth - Metrics.px(120))
                    enabled: chkProxy.checked
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(proxyHost)
                }
            }
            Row {
                spacing: Metrics.px(10)
                TextLabel { width: Metrics.px(110); height: section.fieldHeight; text: qsTr("Port:"); font.pixelSize: Metrics.px(20) }
                LineEdit {
                    id: proxyPort
                    objectName: "proxyPort"
                    caption: qsTr("Proxy server") + " – " + qsTr("Port:").replace(/:$/, "")
                    height: section.fieldHeight
                    font.pixelSize: Metrics.px(24)
                    width: Math.max(Metrics.px(125), (section.columnWidth - Metrics.px(120)) / 2)
                    enabled: chkProxy.checked
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(proxyPort)
                }
            }
            Row {
                spacing: Metrics.px(10)
                TextLabel { width: Metrics.px(110); height: section.fieldHeight; text: qsTr("User:"); font.pixelSize: Metrics.px(20) }
                LineEdit {
                    id: proxyUser
                    objectName: "proxyUser"
                    caption: qsTr("Proxy server") + " – " + qsTr("User:").replace(/:$/, "")
                    height: section.fieldHeight
                    font.pixelSize: Metrics.px(24)
                    width: Math.max(Metrics.px(200), section.columnWidth - Metrics.px(120))
                    enabled: chkProxy.checked
                    onTextChanged: section.edited()
                    onEditFocusChanged: if (editFocus) section.keyboardWanted(proxyUser)
                }
            }
            Row {
                spacing: Metrics.px(10)
                TextLabel { width: Metrics.px(110); height: section.fieldHeight; text: qsTr("Pass:"); font.pixelSize: Metrics.px(20) }
                LineEdit {
                    id: proxyPass
                    objectName: "proxyPass"
                    caption: qsTr("Proxy server") + " – " + qsTr("Pass:").replace(/:$/, "")
                    height: section.fieldHeight
                    font.pixelSize: Metrics.px(24)
                    width: Math.max(Metrics.px(200), section.columnWidth - Metrics.px(120))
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
