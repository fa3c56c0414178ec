import QtQuick 2.15
import "ui"
import "style"

// The direction panel of the attendance screen: the camera picture and the
// Entry and Leave buttons. Portrait: the picture above the buttons;
// landscape: the picture at the left, the buttons beside it.
// directionChosen(direction): 1 Entry, 2 Leave, tapped while taps are taken.
Item {
    id: typePanel

    property bool landscape: false
    property int gap: 16
    property bool tapsOpen: true
    property alias pictureSource: typePicture.source
    // "", "active" or "disabled" (waiting for a face).
    property alias entryState: btnEntry.state
    property alias leaveState: btnLeave.state

    signal directionChosen(int direction)

    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: typePanel.landscape ? height : typeButtons.y + typeButtons.height
        boundsBehavior: Flickable.DragOverBounds

        Rectangle {
            id: typeFrame
            width: typePanel.landscape ? Math.min(Metrics.px(350), typePanel.height) : Metrics.px(350)
            height: width
            x: typePanel.landscape ? 0 : (typePanel.width - width) / 2
            y: typePanel.landscape ? (typePanel.height - height) / 2 : 0
            color: "#d6dce4"
            Image {
                id: typePicture
                anchors.centerIn: parent
                width: parent.width - Metrics.px(30)
                height: width
                mirror: true
                fillMode: Image.PreserveAspectFit
                source: "img/person.png"
            }
        }

        Row {
            id: typeButtons
            readonly property real room: typePanel.landscape ? typePanel.width - typeFrame.width - typePanel.gap
                                                          : typePanel.width
            x: typePanel.landscape ? typeFrame.width + typePanel.gap + (room - width) / 2
                                : (typePanel.width - width) / 2
            y: typePanel.landscape ? (typePanel.height - height) / 2 : typeFrame.height + Metrics.px(75)
            height: Metrics.px(120)
            spacing: Metrics.px(50)

            Button {
                id: btnEntry
                objectName: "btnEntry"
                width: Math.min(typeButtons.room * 0.4, Metrics.px(320))
                height: Metrics.px(120)
                butLabelText: qsTr("Entry")
                butLabelBold: true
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
                width: btnEntry.width
                height: Metrics.px(120)
                butLabelText: qsTr("Leave")
                butLabelBold: true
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
}
