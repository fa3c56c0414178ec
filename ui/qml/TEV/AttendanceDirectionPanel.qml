import QtQuick 2.15
import "ui"
import "style"

// The direction panel of the attendance screen: the camera picture and the
// Entry and Leave buttons. Portrait: the picture above the buttons;
// landscape: the picture at the left, the buttons beside it.
Item {
    id: typePanel
    // The attendance screen this panel belongs to.
    property Item screen
    readonly property Item typePictureItem: typePicture
    readonly property Item btnEntryItem: btnEntry
    readonly property Item btnLeaveItem: btnLeave

    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: screen.landscape ? height : typeButtons.y + typeButtons.height
        boundsBehavior: Flickable.DragOverBounds

        Rectangle {
            id: typeFrame
            width: screen.landscape ? Math.min(Metrics.px(350), typePanel.height) : Metrics.px(350)
            height: width
            x: screen.landscape ? 0 : (typePanel.width - width) / 2
            y: screen.landscape ? (typePanel.height - height) / 2 : 0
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
            readonly property real room: screen.landscape ? typePanel.width - typeFrame.width - screen.gap
                                                          : typePanel.width
            x: screen.landscape ? typeFrame.width + screen.gap + (room - width) / 2
                                : (typePanel.width - width) / 2
            y: screen.landscape ? (typePanel.height - height) / 2 : typeFrame.height + Metrics.px(75)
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
                    if (!screen.tapsOpen)
                        return
                    screen.setStav(1)
                    screen.zapisPrerusenie()
                    screen.aktivujTimerReset()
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
                    if (!screen.tapsOpen)
                        return
                    screen.setStav(2)
                    screen.zapisPrerusenie()
                    screen.aktivujTimerReset()
                }
            }
        }
    }
}
