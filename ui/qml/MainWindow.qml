import QtQuick 2.15
import com.zorvandek.tev 2.0

// The terminal's root window: the card reader with its settings from the
// controller, holding the screen loader of the terminal's interface type.
CRWindow {
    id: qmlWindow
    title: "TEV"
    width: 800
    height: 1200
    visible: true
    color: "#222"

    flipCardCode: base.getCrFlipData()
    cardCodeLimit: base.getCardCodeLimit()
    trimCodeRightmost: base.getTrimCodeRightmost()
    readerType: base.getCardReaderType()
    timeoutInterval: base.getCardReaderTimeoutInterval()

    property string guiType: base.guiType()

    // The screens have two arrangements: landscape for a window wider than
    // high, portrait otherwise; the choice follows every resize.
    readonly property bool landscape: width > height
    // The smallest window each arrangement is laid out for at one to one.
    readonly property size smallestLandscape: Qt.size(960, 540)
    readonly property size smallestPortrait: Qt.size(600, 900)

    onCardCodeReaded: base.incrementCrNum()
    onFlipCardCodeChanged: console.log("Flip Card Code Changed to:", flipCardCode)

    // The screens are laid out in the window's own pixels. A window smaller
    // than its arrangement serves is filled by a larger stage of the same
    // aspect, scaled down uniformly; taps are mapped through the scale.
    Item {
        id: stage
        objectName: "stage"
        readonly property size smallest: qmlWindow.landscape ? qmlWindow.smallestLandscape
                                                             : qmlWindow.smallestPortrait
        readonly property real fit: Math.min(1, qmlWindow.width / smallest.width,
                                             qmlWindow.height / smallest.height)
        width: qmlWindow.width / fit
        height: qmlWindow.height / fit
        anchors.centerIn: parent
        scale: fit

        Loader {
            id: windowLoader
            objectName: "windowLoader"
            anchors.fill: parent
            source: qmlWindow.guiType + "/vMainLoader.qml"
            onStatusChanged: {
                if (status === Loader.Error)
                    console.log("Error loading source \"" + source + "\"!")
            }
        }

        // Over every screen while the terminal cannot record events.
        Loader {
            objectName: "outOfOrderLoader"
            anchors.fill: parent
            active: base.outOfOrder
            source: qmlWindow.guiType + "/OutOfOrder.qml"
        }
    }
}
