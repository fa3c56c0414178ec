import QtQuick 2.15
import "style"
import "ui"

// The setup screen's Enroll Face page: the people list; a tapped person's
// face is enrolled from the camera (state "enroll") until Back. enrolled(n)
// takes the controller's report; faceStored(): a face was added, so the
// recogniser needs training when the screen closes. Without the face
// library or a camera the page says why no face can be enrolled.
Item {
    id: faceTab
    objectName: "faceTab"

    property bool landscape: false
    property int gap: 16
    // Face recognition is on (face/bioFace) and a camera gives pictures.
    property bool faceOn: true
    property bool cameraFound: true
    readonly property bool usable: faceOn && cameraFound
    property alias previewSource: facePreview.source
    readonly property bool enrolling: state === "enroll"

    signal faceStored()

    function reset() {
        txtEnrolled.text = qsTr("Enrolled: %1").arg("?")
    }

    // The controller stored a face (enrolled: the count so far) or not (0).
    function enrolled(count) {
        if (count !== 0) {
            faceFrame.state = "OK"
            txtEnrolled.text = qsTr("Enrolled: %1").arg(count)
            sndMan.play("camera")
            faceTab.faceStored()
        } else {
            faceFrame.state = ""
        }
    }

    PeopleListView {
        id: faceList
        objectName: "faceList"
        anchors.fill: parent
        anchors.topMargin: Metrics.px(25)
        anchors.leftMargin: Metrics.px(15)
        anchors.rightMargin: Metrics.px(15)
        visible: faceTab.state === "" && faceTab.usable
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
            base.faceFlows.startFaceEnroll(d.d_dochid)
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.topMargin: faceTab.gap
        visible: faceTab.state === "enroll"
        contentHeight: enrollColumn.height
        flickableDirection: Flickable.VerticalFlick
        clip: true

        Column {
            id: enrollColumn
            width: parent.width
            spacing: faceTab.gap
            readonly property int previewSide: Metrics.px(faceTab.landscape ? 260 : 350)

            Text {
                id: txtEnrollName
                objectName: "txtEnrollName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                font.family: "DejaVu Sans"
                font.pixelSize: Metrics.px(40)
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
                        anchors.margins: Metrics.px(2)
                        fillMode: Image.PreserveAspectFit
                        mirror: true
                        smooth: true
                        cache: false
                        source: "image://picture/img/person.png"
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
                font.pixelSize: Metrics.px(32)
                color: "white"
            }

            Button {
                objectName: "backBut"
                width: Math.max(Metrics.px(150), butLabel.implicitWidth + 40)
                height: Metrics.px(75)
                butLabelSize: Metrics.px(24)
                anchors.horizontalCenter: parent.horizontalCenter
                butLabelText: qsTr("Back")
                butLabelBold: true
                onClicked: {
                    sndMan.play("click")
                    faceList.currentIndex = -1
                    faceTab.state = ""
                    base.faceFlows.stopFaceEnroll()
                }
            }
        }
    }

    Text {
        objectName: "faceUnusableText"
        x: Metrics.px(15)
        y: Metrics.px(25)
        width: parent.width - 2 * x
        visible: !faceTab.usable
        text: !faceTab.faceOn ? qsTr("Face recognition is off on this terminal: no face can be enrolled.")
                              : qsTr("No camera: no face can be enrolled. Connect a camera and start the terminal again.")
        wrapMode: Text.WordWrap
        font.family: "DejaVu Sans"
        font.pixelSize: Metrics.px(22)
        color: "#ffd060"
    }

    states: State { name: "enroll" }
}
