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

    onCardCodeReaded: base.incrementCrNum()
    onFlipCardCodeChanged: console.log("Flip Card Code Changed to:", flipCardCode)

    // The screens are laid out for a panel of 800x1200. On every other panel
    // the whole layout is scaled uniformly to fit the window, centred; the
    // coordinates inside stay as they are and taps are mapped through the scale.
    Item {
        id: stage
        objectName: "stage"
        width: 800
        height: 1200
        anchors.centerIn: parent
        scale: Math.min(qmlWindow.width / width, qmlWindow.height / height)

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
