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
}
