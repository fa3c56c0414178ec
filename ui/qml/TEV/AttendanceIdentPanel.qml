import QtQuick 2.15
import "ui"
import "style"

// The identification panel of the attendance screen: the people list, the
// camera picture for QR codes and faces, the PIN pad, or the card prompt.
// Portrait: the methods on top, the list below; landscape: the list at the
// left, the methods beside it. rowTapped(row): the row under the finger
// (see PeopleListView); pinEntered(digits): the pad's Enter, the pad cleared.
Item {
    id: identPanel

    property bool landscape: false
    property int gap: 16
    property string fontName: "DejaVu Sans"
    property color mainBlue: "#1c5c9c"
    property bool authList: true
    property bool authQR: false
    property bool authPIN: false
    property bool authFace: false
    property bool authCard: false
    property bool showPersonalID: true
    // The camera works; without it the camera panel says why it shows nothing.
    property bool cameraOK: true
    // False: taps are not taken (the screen just changed).
    property bool tapsOpen: true

    // The camera picture, the people list's current row, its model, and
    // whether its rows are drawn in their group's colours.
    property alias pictureSource: identPicture.source
    property alias listIndex: peopleList.currentIndex
    property alias peopleModel: peopleList.model
    property alias colourRows: peopleList.useColorGradient
    // A finger is on the list or it moves: its order must stay.
    readonly property bool listHeld: peopleList.holding

    signal rowTapped(var row)
    signal pinEntered(string digits)

    Row {
        id: authRow
        x: identPanel.landscape ? identPanel.width - width : (identPanel.width - width) / 2
        y: 0
        height: identPanel.landscape ? identPanel.height : Math.min(Metrics.px(460), identPanel.height)
        spacing: identPanel.gap
        visible: identPanel.authQR || identPanel.authPIN || identPanel.authFace

        Rectangle {
            id: cameraPanel
            // Narrower beside the list of a landscape panel; in portrait as
            // wide as the PIN pad leaves room for.
            width: identPanel.landscape ? Math.min(Metrics.px(350), Math.max(Metrics.px(240), identPanel.width * 0.28))
                                    : Math.min(Metrics.px(350), identPanel.width
                                               - (pinPanel.visible ? pinPanel.width + authRow.spacing : 0))
            height: authRow.height
            visible: identPanel.authQR || identPanel.authFace
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#505050" }
                GradientStop { position: 0.02; color: "gray" }
                GradientStop { position: 0.98; color: "gray" }
                GradientStop { position: 1.0; color: "#505050" }
            }
            Text {
                id: cameraCaption
                anchors.top: parent.top
                anchors.topMargin: Metrics.px(15)
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width - Metrics.px(20))
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: identPanel.fontName
                font.pixelSize: Metrics.px(20)
                color: "white"
                text: (identPanel.authQR && identPanel.authFace) ? qsTr("Face recognition / QR code")
                      : (identPanel.authFace ? qsTr("Face recognition") : qsTr("QR code"))
            }
            Image {
                id: identPicture
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: cameraCaption.bottom
                anchors.topMargin: Metrics.px(15)
                width: Math.min(Metrics.px(320), parent.width - Metrics.px(30),
                                parent.height - cameraCaption.height - Metrics.px(45))
                height: width
                mirror: true
                fillMode: Image.PreserveAspectFit
                source: "image://picture/img/person.png"
                opacity: identPanel.cameraOK ? 1 : 0.3
            }
            Text {
                objectName: "noCameraNote"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.margins: Metrics.px(10)
                anchors.verticalCenter: identPicture.verticalCenter
                visible: !identPanel.cameraOK
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: identPanel.fontName
                font.pixelSize: Metrics.px(20)
                font.bold: true
                color: "#ffd060"
                style: Text.Outline
                styleColor: "#404040"
                text: qsTr("No camera: nothing can be read here.")
            }
        }

        Item {
            id: pinPanel
            width: Metrics.px(300)
            height: authRow.height
            visible: identPanel.authPIN
            NumKey {
                id: numKey
                objectName: "numKey"
                anchors.fill: parent
                color: "gray"
                showChars: false
                unit: Metrics.unit
                acceptTaps: identPanel.tapsOpen
                onClicked: sndMan.play("keyclick")
                onEnterClicked: {
                    var digits = numKey.value
                    numKey.clear()
                    identPanel.pinEntered(digits)
                }
            }
        }
    }

    Item {
        id: cardPanel
        width: identPanel.width
        height: identPanel.landscape ? identPanel.height : Math.min(width, identPanel.height)
        visible: identPanel.authCard
        Column {
            anchors.centerIn: parent
            spacing: Metrics.px(25)
            Text {
                id: cardText
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, cardPanel.width)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTr("Place your card on card reader")
                font.family: identPanel.fontName
                font.pixelSize: Metrics.px(25)
                color: identPanel.mainBlue
            }
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(cardPanel.width / 2, cardPanel.height - cardText.height - Metrics.px(50))
                height: width
                fillMode: Image.PreserveAspectFit
                source: "image://picture/img/cardreader.png"
            }
        }
    }

    PeopleListView {
        id: peopleList
        objectName: "peopleList"
        x: 0
        y: identPanel.landscape || !authRow.visible ? 0 : authRow.height + identPanel.gap
        width: identPanel.landscape && authRow.visible ? identPanel.width - authRow.width - identPanel.gap
                                                   : identPanel.width
        height: identPanel.height - y
        visible: identPanel.authList
        showPid: identPanel.showPersonalID
        acceptTaps: identPanel.tapsOpen
        onRowTapped: identPanel.rowTapped(row)
    }
}
