import QtQuick 2.15
import "ui"
import "style"

// The event-kind panel of the attendance screen: one button per kind, in
// two columns (three on a landscape panel), filled top to bottom.
// chosen: the index of the kind shown as chosen (-1: none); kindTapped: a
// kind was tapped while taps are taken.
Item {
    id: kindPanel

    property bool landscape: false
    property string fontName: "DejaVu Sans"
    property bool tapsOpen: true
    property int chosen: -1
    // The kinds are being read anew: none is shown meanwhile.
    property bool refreshing: false
    readonly property int count: kindRepeater.count

    signal kindTapped(int index, int pid, string name, string skratka)

    Flickable {
        id: kindFlick
        objectName: "kindPanel"
        anchors.fill: parent
        visible: !kindPanel.refreshing
        clip: true
        contentWidth: width
        contentHeight: kindGrid.height
        boundsBehavior: Flickable.DragOverBounds

        Grid {
            id: kindGrid
            // Three columns use the width of a landscape panel.
            readonly property int cols: kindPanel.landscape ? 3 : 2
            columns: cols
            rows: Math.max(1, Math.ceil(kindRepeater.count / cols))
            flow: Grid.TopToBottom
            spacing: Metrics.px(15)

            Repeater {
                id: kindRepeater
                model: kindPanel.refreshing ? 0 : prerusModel
                Rectangle {
                    id: kindButton
                    objectName: "kind_" + skratka
                    width: (kindPanel.width - (kindGrid.cols - 1) * kindGrid.spacing) / kindGrid.cols
                    height: Metrics.px(70)
                    radius: 3
                    border.width: 0
                    property int idx: index
                    property int kindPid: pid
                    property string skratkaPr: skratka
                    property string caption: nazov
                    state: idx === kindPanel.chosen ? "active" : ""
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: kindButton.state === "active" ? "#f6f6f6" : "#35a2ec" }
                        GradientStop { position: 0.49; color: kindButton.state === "active" ? "#f6f6f6" : "#2e87cc" }
                        GradientStop { position: 0.51; color: kindButton.state === "active" ? "#fff" : "#2580c7" }
                        GradientStop { position: 1.0; color: kindButton.state === "active" ? "#fff" : "#1c5c9c" }
                    }
                    Text {
                        anchors.fill: parent
                        anchors.margins: Metrics.px(4)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        text: kindButton.caption
                        font.family: kindPanel.fontName
                        font.capitalization: Font.AllUppercase
                        font.pixelSize: Math.max(Metrics.textMinimum,
                                                 Math.min(kindButton.width / Math.max(1, kindButton.caption.length) * 2.7,
                                                          kindButton.height / 2))
                        color: kindButton.state === "active" ? "#1c5c9c" : "#ffffff"
                    }
                    states: State {
                        name: "active"
                        PropertyChanges { target: kindButton; color: "#35a2ec"; border.color: "#1c5c9c"; border.width: 1 }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            if (!kindPanel.tapsOpen)
                                return
                            sndMan.play("click")
                            kindPanel.kindTapped(kindButton.idx, kindButton.kindPid, kindButton.caption,
                                                 kindButton.skratkaPr)
                        }
                    }
                }
            }
        }
    }
}
