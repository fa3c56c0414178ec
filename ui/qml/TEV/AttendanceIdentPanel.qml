import QtQuick 2.15
import "ui"
import "style"

// The identification panel of the attendance screen: the people list, the
// camera picture for QR codes and faces, the PIN pad, or the card prompt.
// Portrait: the methods on top, the list below; landscape: the list at the
// left, the methods beside it.
Item {
    id: identPanel
    // The attendance screen this panel belongs to.
    property Item screen
    readonly property Item peopleListItem: peopleList
    readonly property Item numKeyItem: numKey
    readonly property Item identPictureItem: identPicture

    Row {
        id: authRow
        x: screen.landscape ? identPanel.width - width : (identPanel.width - width) / 2
        y: 0
        height: screen.landscape ? identPanel.height : Math.min(Metrics.px(460), identPanel.height)
        spacing: screen.gap
        visible: screen.authQR || screen.authPIN || screen.authFace

        Rectangle {
            id: cameraPanel
            // Narrower beside the list of a landscape panel; in portrait as
            // wide as the PIN pad leaves room for.
            width: screen.landscape ? Math.min(Metrics.px(350), Math.max(Metrics.px(240), identPanel.width * 0.28))
                                    : Math.min(Metrics.px(350), identPanel.width
                                               - (pinPanel.visible ? pinPanel.width + authRow.spacing : 0))
            height: authRow.height
            visible: screen.authQR || screen.authFace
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
                font.family: screen.fontName
                font.pixelSize: Metrics.px(20)
                color: "white"
                text: (screen.authQR && screen.authFace) ? qsTr("Face recognition / QR code")
                      : (screen.authFace ? qsTr("Face recognition") : qsTr("QR code"))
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
                source: "img/person.png"
            }
        }

        Item {
            id: pinPanel
            width: Metrics.px(300)
            height: authRow.height
            visible: screen.authPIN
            NumKey {
                id: numKey
                objectName: "numKey"
                anchors.fill: parent
                color: "gray"
                showChars: false
                unit: Metrics.unit
                acceptTaps: screen.tapsOpen
                onClicked: sndMan.play("keyclick")
                onEnterClicked: screen.identifyByPin()
            }
        }
    }

    Item {
        id: cardPanel
        width: identPanel.width
        height: screen.landscape ? identPanel.height : Math.min(width, identPanel.height)
        visible: screen.authCard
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
                font.family: screen.fontName
                font.pixelSize: Metrics.px(25)
                color: screen.mainBlue
            }
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(cardPanel.width / 2, cardPanel.height - cardText.height - Metrics.px(50))
                height: width
                fillMode: Image.PreserveAspectFit
                source: "img/cardreader.png"
            }
        }
    }

    PeopleListView {
        id: peopleList
        objectName: "peopleList"
        x: 0
        y: screen.landscape || !authRow.visible ? 0 : authRow.height + screen.gap
        width: screen.landscape && authRow.visible ? identPanel.width - authRow.width - screen.gap
                                                   : identPanel.width
        height: identPanel.height - y
        visible: screen.authList
        showPid: screen.showPersonalID
        acceptTaps: screen.tapsOpen
        onRowTapped: screen.identifyByList(row)
    }
}
