import QtQuick 2.15
import "ui"
import "style"

// The direction panel of the attendance screen: the camera picture and the
// Entry and Leave buttons, filling the panel. Portrait: the picture above
// the buttons; landscape: the picture at the left, the buttons beside it.
// Without a camera there is no picture: the buttons take the whole panel.
// directionChosen(direction): 1 Entry, 2 Leave, tapped while taps are taken.
Item {
    id: typePanel

    property bool landscape: false
    property int gap: 16
    property bool tapsOpen: true
    // A camera gives pictures; false: no picture, no place for one.
    property bool hasPicture: true
    property alias pictureSource: typePicture.source
    // "", "active" or "disabled" (waiting for a face).
    property alias entryState: btnEntry.state
    property alias leaveState: btnLeave.state

    signal directionChosen(int direction)

    // The picture: a square at the left of a landscape panel, at the top of a portrait one.
    readonly property real frameSide: !hasPicture ? 0
                                      : landscape ? Math.round(Math.min(height, width * 0.45))
                                                  : Math.round(Math.min(width, height * 0.45))
    // Where the buttons are: what the picture leaves.
    readonly property real buttonsX: landscape && hasPicture ? frameSide + gap : 0
    readonly property real buttonsY: !landscape && hasPicture ? frameSide + gap : 0

    Rectangle {
        id: typeFrame
        objectName: "directionFrame"
        visible: typePanel.hasPicture
        width: typePanel.frameSide
        height: width
        x: typePanel.landscape ? 0 : (typePanel.width - width) / 2
        y: typePanel.landscape ? (typePanel.height - height) / 2 : 0
        color: "#d6dce4"
        Image {
            id: typePicture
            anchors.fill: parent
            anchors.margins: Metrics.px(8)
            mirror: true
            // A camera picture fills the frame; the neutral figure is shown whole.
            fillMode: String(source).indexOf("image:") === 0 ? Image.PreserveAspectCrop : Image.PreserveAspectFit
            source: "image://picture/img/person.png"
        }
    }

    Item {
        id: typeButtons
        x: typePanel.buttonsX
        y: typePanel.buttonsY
        width: typePanel.width - x
        height: typePanel.height - y

        Button {
            id: btnEntry
            objectName: "btnEntry"
            width: Math.round((typeButtons.width - typePanel.gap) / 2)
            height: typeButtons.height
            radius: Metrics.px(10)
            butLabelText: qsTr("Entry")
            butLabelBold: true
            butLabelMaxSize: Metrics.px(64)
            normalGradient: Gradient {
                GradientStop { position: 0.0; color: "#8dc749" }
                GradientStop { position: 0.49; color: "#4fb14c" }
                GradientStop { position: 0.51; color: "#42ac42" }
                GradientStop { position: 1.0; color: "#019444" }
            }
            onClicked: {
                if (typePanel.tapsOpen)
                    typePanel.directionChosen(1)
            }
        }
        Button {
            id: btnLeave
            objectName: "btnLeave"
            x: typeButtons.width - width
            width: btnEntry.width
            height: typeButtons.height
            radius: Metrics.px(10)
            butLabelText: qsTr("Leave")
            butLabelBold: true
            butLabelMaxSize: Metrics.px(64)
            normalGradient: Gradient {
                GradientStop { position: 0.0; color: "#f7972a" }
                GradientStop { position: 0.49; color: "#f47235" }
                GradientStop { position: 0.51; color: "#f3682b" }
                GradientStop { position: 1.0; color: "#ef4136" }
            }
            onClicked: {
                if (typePanel.tapsOpen)
                    typePanel.directionChosen(2)
            }
        }
    }
}
