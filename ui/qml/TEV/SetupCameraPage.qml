import QtQuick 2.15
import "style"
import "ui"

// The setup screen's Camera page: which camera, its turn, and Save, beside
// its preview. Portrait: camera buttons, preview, rotation, Save, one under
// the other. Landscape: the preview at the left, the buttons in a column
// beside it. The page says what was tapped (cameraChosen, turned, saveAsked);
// the screen keeps the camera and its turn.
Flickable {
    id: cameraTab
    objectName: "cameraTab"

    property bool landscape: false
    property int gap: 16
    property alias previewSource: camPreview.source

    // device: 0 or 1; by: +1 a quarter turn left, -1 right.
    signal cameraChosen(int device)
    signal turned(int by)
    signal saveAsked()

    contentHeight: Math.max(cameraColumn.height, camSideSlot.height)
    flickableDirection: Flickable.VerticalFlick
    clip: true

    // The buttons' column in landscape: no wider than a finger needs.
    readonly property int columnWidth: Math.min(Metrics.px(420), width * 0.4)
    readonly property int previewSide: landscape ? Math.max(Metrics.px(200), Math.min(height - gap, width - columnWidth - Metrics.px(75)))
                                                 : Math.min(width - Metrics.px(30), Metrics.px(350))
    readonly property int buttonHeight: Metrics.px(landscape ? 60 : 75)
    // A camera was found; without one the page says so.
    property bool cameraFound: true

    // The buttons work when there is a camera; the second with a second one.
    function load(camOn, devices) {
        cameraFound = camOn
        cam1But.enabled = camOn
        cam2But.enabled = camOn && devices > 1
        rotLeftBut.enabled = camOn
        rotRightBut.enabled = camOn
        camSaveBut.enabled = camOn
    }

    Item {
        id: camSideSlot
        x: Metrics.px(15)
        visible: cameraTab.landscape
        width: cameraTab.landscape ? cameraTab.previewSide : 0
        height: cameraTab.landscape ? cameraTab.previewSide : 0
    }

    Column {
        id: cameraColumn
        x: cameraTab.landscape ? camSideSlot.width + Metrics.px(45) : Metrics.px(15)
        width: cameraTab.landscape ? cameraTab.columnWidth : cameraTab.width - x - Metrics.px(15)
        spacing: cameraTab.gap

        Text {
            objectName: "noCameraText"
            width: parent.width
            visible: !cameraTab.cameraFound
            text: qsTr("No camera was found: its settings cannot be changed. Connect a camera and start the terminal again.")
            wrapMode: Text.WordWrap
            font.family: "DejaVu Sans"
            font.pixelSize: Metrics.px(22)
            color: "#ffd060"
        }

        Grid {
            width: parent.width
            columns: cameraTab.landscape ? 1 : 2
            spacing: Metrics.px(15)
            Button {
                id: cam1But
                objectName: "cam1But"
                width: cameraTab.landscape ? parent.width : (parent.width - Metrics.px(15)) / 2
                height: cameraTab.buttonHeight
                butLabelSize: Metrics.px(24)
                butLabelText: qsTr("Camera 1")
                onClicked: {
                    sndMan.play("click")
                    cameraTab.cameraChosen(0)
                }
            }
            Button {
                id: cam2But
                objectName: "cam2But"
                width: cam1But.width
                height: cameraTab.buttonHeight
                butLabelSize: Metrics.px(24)
                butLabelText: qsTr("Camera 2")
                onClicked: {
                    sndMan.play("click")
                    cameraTab.cameraChosen(1)
                }
            }
        }

        Item {
            id: camPreviewSlot
            visible: !cameraTab.landscape
            width: parent.width
            height: cameraTab.landscape ? 0 : cameraTab.previewSide
        }

        Grid {
            width: parent.width
            columns: cameraTab.landscape ? 1 : 2
            spacing: Metrics.px(15)
            Button {
                id: rotLeftBut
                objectName: "rotLeftBut"
                width: cam1But.width
                height: cameraTab.buttonHeight
                butLabelSize: Metrics.px(24)
                butLabelText: qsTr("rotate left")
                onClicked: {
                    sndMan.play("click")
                    cameraTab.turned(1)
                }
            }
            Button {
                id: rotRightBut
                objectName: "rotRightBut"
                width: cam1But.width
                height: cameraTab.buttonHeight
                butLabelSize: Metrics.px(24)
                butLabelText: qsTr("rotate right")
                onClicked: {
                    sndMan.play("click")
                    cameraTab.turned(-1)
                }
            }
        }

        Button {
            id: camSaveBut
            objectName: "camSaveBut"
            width: cameraTab.landscape ? parent.width : parent.width / 2
            height: cameraTab.buttonHeight
            anchors.horizontalCenter: parent.horizontalCenter
            butLabelText: qsTr("Save")
            butLabelSize: Metrics.px(24)
            butLabelBold: true
            normalGradient: Gradient {
                GradientStop { position: 0.0; color: "#8dc749" }
                GradientStop { position: 0.49; color: "#4fb14c" }
                GradientStop { position: 0.51; color: "#42ac42" }
                GradientStop { position: 1.0; color: "#019444" }
            }
            onClicked: {
                sndMan.play("click")
                cameraTab.saveAsked()
            }
        }
    }

    // In the slot of the arrangement.
    Rectangle {
        parent: cameraTab.landscape ? camSideSlot : camPreviewSlot
        width: cameraTab.previewSide
        height: cameraTab.previewSide
        anchors.centerIn: parent
        color: "silver"
        Image {
            id: camPreview
            objectName: "camPreview"
            width: parent.width - Metrics.px(30)
            height: parent.height - Metrics.px(30)
            anchors.centerIn: parent
            fillMode: Image.PreserveAspectFit
            mirror: true
            smooth: true
            cache: false
            source: "image://picture/img/person.png"
        }
    }
}
