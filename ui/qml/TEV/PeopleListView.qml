import QtQuick 2.15
import "style"

// The people list on `ludiaModel`: one row per person, or one coloured tile per
// colour group in group mode. A tap makes the row current and reports, in
// rowTapped, the row that was under the finger when it went down.
//
// A short list fills the view: its rows share the view's height as if there
// were at least three of them, so a few names are large targets at the top of
// the panel, and the second row stands where it stands with two people or
// three. A list whose rows would get lower than the base row scrolls with
// rows of the base height.
ListView {
    id: list
    spacing: Metrics.px(15)
    clip: true
    model: ludiaModel
    boundsBehavior: Flickable.DragOverBounds

    property color clrButText: "#ffffff"
    property color clrButActiveText: "#1c5c9c"
    property bool groupMode: ludiaModel.colorGroupsMode
    property Gradient butGradient: Gradient {
        GradientStop { position: 0.0; color: "#35a2ec" }
        GradientStop { position: 0.49; color: "#2e87cc" }
        GradientStop { position: 0.51; color: "#2580c7" }
        GradientStop { position: 1.0; color: "#1c5c9c" }
    }
    property Gradient activeGradient: Gradient {
        GradientStop { position: 0.0; color: "#f6f6f6" }
        GradientStop { position: 0.49; color: "#f6f6f6" }
        GradientStop { position: 0.51; color: "#fff" }
        GradientStop { position: 1.0; color: "#fff" }
    }
    property bool useColorGradient: false
    property bool useGroupGradient: false
    property bool showPid: true
    // The row last tapped: a view sets its current index by itself when its
    // model is attached or reset, which is no choice of a person.
    property int tappedIndex: -1
    // False: a press is not taken (the screen around the list just changed).
    property bool acceptTaps: true
    // The row under the finger since it went down, as plain values.
    property var pressedRow: null
    // A finger is on the list or the list moves: its order must stay.
    readonly property bool holding: pressedRow !== null || moving

    // Rows of a person (not of a group tile): their height, decided from the
    // view's height and the number of rows only.
    readonly property int baseRowHeight: Metrics.px(70)
    readonly property int rowsToTheHeight: Math.max(count, 3)
    readonly property int rowHeight: Math.max(baseRowHeight,
            Math.floor((height - (rowsToTheHeight - 1) * spacing) / rowsToTheHeight))

    signal rowTapped(var row)

    function getClovek(idx) {
        console.log("getClovek(" + currentIndex + ")")
        var children = contentItem.children
        for (var i = 0; i < children.length; ++i) {
            if (children[i].objectName === "clovekDelegate" && children[i].index === idx)
                return children[i]
        }
        return children.length > 0 ? children[0] : null
    }

    delegate: Item {
        id: row
        objectName: "clovekDelegate"
        width: list.width
        height: {
            if (!row.tile)
                return list.rowHeight
            var c = peopleInGroupCount
            return Math.max(list.baseRowHeight, (c / 2 + 1) * 22 + (c % 2 === 1 ? 10 : 1))
        }

        property int index: model.index
        // A group tile (a person's row has no members). Taken from the row
        // itself, not from the list's mode: a switch of mode replaces every
        // row, and the rows on their way out do not lay themselves out anew.
        readonly property bool tile: peopleInGroupCount > 0
        property int d_uid: row.tile ? 0 : uid
        property int d_dochid: row.tile ? 0 : dochid
        property string d_titul: row.tile ? "" : titul
        property string d_meno: row.tile ? "" : meno
        property string d_priezvisko: row.tile ? "" : priezvisko
        property string d_karta: row.tile ? "" : String(karta)
        property int d_grp: colorGroup
        property string d_celemeno: joinedName
        property string text: row.tile ? "" : d_celemeno
        readonly property bool current: ListView.isCurrentItem

        Rectangle {
            anchors.fill: parent
            radius: 3
            color: grpColor
            gradient: row.current ? list.activeGradient
                                  : (list.useColorGradient ? (list.useGroupGradient ? groupGradient : null)
                                                           : list.butGradient)
            Gradient {
                id: groupGradient
                GradientStop { position: 0.0; color: grpColor }
                GradientStop { position: 0.49; color: Qt.lighter(grpColor) }
                GradientStop { position: 0.51; color: grpColor }
                GradientStop { position: 1.0; color: grpColor }
            }
        }

        Text {
            visible: !row.tile
            anchors.left: parent.left
            anchors.leftMargin: Metrics.px(15)
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: row.d_celemeno
            font.family: "DejaVu Sans"
            // Half the row, and no larger than a name read from a few steps away.
            font.pixelSize: Math.min(row.height / 2, Metrics.px(60))
            // A long name first gets smaller, down to 20 px, then is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Metrics.px(20)
            color: row.current ? list.clrButActiveText : list.clrButText
        }

        // The members' names of a group, in two columns of memberLine-high
        // lines. A large group's tile runs far below the screen, and a text
        // lays out every line it is given: each column is given only the lines
        // inside the list's view, placed where they stand in the whole column,
        // and the model builds only those lines, so a group of tens of
        // thousands costs the lines on screen.
        readonly property real memberLine: Math.ceil(memberMetrics.height)
        readonly property int firstMemberLine: row.tile
                ? Math.max(0, Math.floor((list.contentY - row.y - 5) / memberLine)) : 0
        readonly property int memberLineCount: row.tile
                ? Math.max(0, Math.ceil((list.contentY - row.y + list.height - 5) / memberLine) - firstMemberLine) : 0

        // The lines of column `part` (1 or 2) inside the view. The member
        // count is read so that the text follows the group's changes.
        function shownMembers(part) {
            if (memberLineCount <= 0 || peopleInGroupCount <= 0)
                return ""
            return list.model.groupMemberLines(row.index, part, firstMemberLine, memberLineCount)
        }

        FontMetrics {
            id: memberMetrics
            font.family: "DejaVu Sans"
            font.pixelSize: 18
        }

        Repeater {
            model: row.tile ? 2 : 0
            Item {
                x: index === 0 ? 5 : row.width / 2 + 5
                y: 5
                width: row.width / 2 - 10
                height: row.height - 10
                clip: true
                Text {
                    objectName: "groupMembers" + (index + 1)
                    y: row.firstMemberLine * row.memberLine
                    width: parent.width
                    text: row.shownMembers(index + 1)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: row.memberLine
                    textFormat: Text.PlainText
                    font.family: "DejaVu Sans"
                    font.pixelSize: 18
                    color: row.current ? list.clrButActiveText : list.clrButText
                }
            }
        }

        MouseArea {
            id: rowMouse
            anchors.fill: parent
            onPressed: {
                list.pressedRow = list.acceptTaps ? {
                    index: row.index, groupMode: row.tile, grp: row.d_grp,
                    uid: row.d_uid, dochid: row.d_dochid, titul: row.d_titul, meno: row.d_meno,
                    priezvisko: row.d_priezvisko, karta: row.d_karta, celemeno: row.d_celemeno
                } : null
            }
            onCanceled: list.pressedRow = null
            // Reported last: the row may be gone once the screen acts on it.
            onReleased: {
                var tapped = list.pressedRow
                list.pressedRow = null
                if (!tapped || !containsMouse)
                    return
                list.tappedIndex = tapped.index
                list.currentIndex = tapped.index
                list.rowTapped(tapped)
            }
        }
    }
}
