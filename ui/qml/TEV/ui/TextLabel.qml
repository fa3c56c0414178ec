import QtQuick 2.15
import "../style"

// A right-aligned label in front of a field.
Text {
    text: "Label:"
    color: "silver"
    height: Metrics.px(25)
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignRight
    font.family: "DejaVu Sans"
    font.pixelSize: height
}
