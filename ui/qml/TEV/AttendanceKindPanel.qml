import QtQuick 2.15
import "ui"
import "style"

// The event-kind panel of the attendance screen: one button per kind in a
// grid that fills the panel. The grid's columns follow the number of kinds
// and the panel's shape (the fewest columns that keep the buttons large and
// wide enough for their text); the kinds run row by row in the order of
// the list at every size and in either orientation. A last row that is not
// full shares its width among its buttons. Where the kinds would make
// buttons lower than a finger, the rows keep that height and the panel
// scrolls. chosen: the index of the kind shown as chosen (-1: none);
// kindTapped: a kind was tapped while taps are taken. With no kind to show
// and a notice to give, the panel is the notice (AttendanceNotice): what
// happened, what to do, and a button back to idle (backTapped).
Item {
    id: kindPanel

    property bool landscape: false
    property string fontName: "DejaVu Sans"
    property bool tapsOpen: true
    property int chosen: -1
    // The kinds are being read anew: none is shown meanwhile.
    property bool refreshing: false
    readonly property int count: kindRepeater.count
    // Why there are no kinds, and what to do about it.
    property string notice: ""
    property string advice: ""
    readonly property bool noticeShown: count === 0 && notice !== ""

    signal kindTapped(int index, int pid, string name, string skratka)
    signal backTapped()

    readonly property int spacing: Metrics.px(15)
    // The lowest row a finger still hits well.
    readonly property real lowestRow: Math.max(Metrics.touchMinimum, Metrics.px(70))
    // A button this much wider than high holds a kind's name on one or two lines.
    readonly property real wideness: 2.5

    // The number of columns for n kinds on a panel w x h: the one whose
    // buttons, cut to the wideness above, are the largest; the fewer
    // columns on a tie.
    function columnsFor(n, w, h) {
        var best = 1
        var bestSize = -1
        for (var c = 1; c <= Math.max(1, n); ++c) {
            var r = Math.ceil(n / c)
            var bw = (w - (c - 1) * spacing) / c
            var bh = Math.max(lowestRow, (h - (r - 1) * spacing) / r)
            var size = Math.min(bw / wideness, bh)
            if (size > bestSize + 0.5) {
                best = c
                bestSize = size
            }
        }
        return best
    }

    readonly property int columns: columnsFor(count, width, height)
    readonly property int rows: Math.max(1, Math.ceil(count / columns))
    readonly property real rowHeight: Math.max(lowestRow, (height - (rows - 1) * spacing) / rows)

    Flickable {
        id: kindFlick
        objectName: "kindPanel"
        anchors.fill: parent
        visible: !kindPanel.refreshing
        clip: true
        contentWidth: width
        contentHeight: kindPanel.rows * kindPanel.rowHeight + (kindPanel.rows - 1) * kindPanel.spacing
        boundsBehavior: Flickable.DragOverBounds

        Repeater {
            id: kindRepeater
            model: kindPanel.refreshing ? 0 : prerusModel
            Rectangle {
                id: kindButton
                objectName: "kind_" + skratka
                readonly property int row: Math.floor(idx / kindPanel.columns)
                // The buttons of this row: all columns, or what the last row holds.
                readonly property int inRow: Math.min(kindPanel.columns, kindRepeater.count - row * kindPanel.columns)
                readonly property int column: idx - row * kindPanel.columns
                readonly property real cellWidth: (kindPanel.width - (inRow - 1) * kindPanel.spacing) / inRow
                x: column * (cellWidth + kindPanel.spacing)
                y: row * (kindPanel.rowHeight + kindPanel.spacing)
                width: cellWidth
                height: kindPanel.rowHeight
                radius: Metrics.px(3)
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
                    objectName: "kindText"
                    anchors.fill: parent
                    anchors.margins: Math.max(Metrics.px(4), Math.min(parent.width, parent.height) * 0.08)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    // As large as the button holds: a third of its height at
                    // most, smaller where a long name needs it.
                    fontSizeMode: Text.Fit
                    minimumPixelSize: Metrics.textMinimum
                    font.pixelSize: Math.max(Metrics.textMinimum, Math.min(kindButton.height / 3, Metrics.px(72)))
                    text: kindButton.caption
                    font.family: kindPanel.fontName
                    font.capitalization: Font.AllUppercase
                    font.bold: true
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

    AttendanceNotice {
        anchors.fill: parent
        visible: kindPanel.noticeShown
        fontName: kindPanel.fontName
        landscape: kindPanel.landscape
        tapsOpen: kindPanel.tapsOpen
        text: kindPanel.notice
        advice: kindPanel.advice
        onBackTapped: kindPanel.backTapped()
    }
}
