import QtQuick 2.15
import "style"

// The setup screen's tabs: a bar along the top in portrait, a column at the
// left in landscape (the panel's height is the scarce side). current: the
// name of the tab shown ("" is Main); chosen(name): a tab was tapped. Every
// label reads at 3:1 or more against its tab. A tab that cannot work (Enroll
// Face without the face library or a camera) is drawn as an outline and
// still opens: its page says why it cannot work.
Rectangle {
    id: tabPanel
    property bool landscape: false
    property string current: ""
    // Enroll Face needs the face library and a camera.
    property bool faceUsable: false

    signal chosen(string name)

    width: landscape ? tabGrid.width + 2 * Metrics.px(12) : parent.width
    height: landscape ? parent.height : Metrics.px(65)
    color: "silver"

    Grid {
        id: tabGrid
        x: tabPanel.landscape ? Metrics.px(12) : (tabPanel.width - width) / 2
        y: tabPanel.landscape ? Metrics.px(12) : tabPanel.height - height
        columns: tabPanel.landscape ? 1 : 4
        spacing: Metrics.px(10)

        Repeater {
            id: tabRepeater
            model: [
                { name: "", label: qsTr("Main") },
                { name: "camera", label: qsTr("Camera") },
                { name: "pin", label: qsTr("Change PIN") },
                { name: "face", label: qsTr("Enroll Face") }
            ]
            Rectangle {
                objectName: "tab_" + (modelData.name === "" ? "main" : modelData.name)
                // In landscape every tab is as wide as the widest label needs.
                width: tabPanel.landscape ? tabGrid.widestLabel + 40
                                          : Math.max(2 * Metrics.touchMinimum, tabLabel.implicitWidth + 40)
                height: Metrics.px(tabPanel.landscape ? 64 : 50)
                property bool usable: modelData.name !== "face" || tabPanel.faceUsable
                readonly property bool shown: tabPanel.current === modelData.name
                // Shown: the page's colour; the others grey with white labels
                // (3.9:1); one that cannot work an outline with a dark label (4.4:1).
                color: shown ? "#222" : (usable ? "gray" : "silver")
                border.width: usable || shown ? 0 : 2
                border.color: "#505050"
                Text {
                    id: tabLabel
                    objectName: "tabLabel"
                    anchors.centerIn: parent
                    text: modelData.label
                    font.family: "DejaVu Sans"
                    font.pixelSize: Metrics.px(25)
                    color: parent.shown ? "silver" : (parent.usable ? "white" : "#505050")
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        sndMan.play("keyclick")
                        tabPanel.chosen(modelData.name)
                    }
                }
            }
        }
        // The label width the landscape column is sized by.
        property real widestLabel: {
            var w = 0
            for (var i = 0; i < tabRepeater.count; ++i) {
                var t = tabRepeater.itemAt(i)
                if (t)
                    w = Math.max(w, t.children[0].implicitWidth)
            }
            return Math.max(w, 2 * Metrics.touchMinimum)
        }
    }
}
