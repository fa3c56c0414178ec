import QtQuick 2.15

// The screens' push button: a gradient face with a caption in capitals.
Item {
    id: button
    width: 220
    height: 75

    property alias butWidth: button.width
    property alias butHeight: button.height
    property alias butLabel: label
    property alias butLabelText: label.text
    property alias butLabelSize: label.font.pixelSize
    property alias butLabelColor: label.color
    property alias butLabelBold: label.font.bold
    property int butLabelMaxSize: 0.35 * height
    property real radius: 10
    property color clrButBg: "gray"
    property color clrButBorder: "transparent"
    property color clrButText: "#ffffff"
    property color clrButActiveBg: "silver"
    property color clrButActiveBorder: "transparent"
    property color clrButActiveText: "#1c5c9c"
    property Gradient normalGradient: Gradient {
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

    signal clicked(string butLabelText)

    onEnabledChanged: state = enabled ? "" : "disabled"

    Rectangle {
        id: face
        anchors.fill: parent
        radius: button.radius
        color: button.clrButBg
        gradient: button.normalGradient
        border.width: 1
        border.color: button.clrButBorder
    }

    // A disabled button's outline, in place of its face.
    Rectangle {
        id: outline
        anchors.fill: parent
        radius: button.radius
        color: "transparent"
        border.width: 1
        border.color: "#707070"
        visible: false
    }

    Text {
        id: label
        anchors.centerIn: parent
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "Button"
        font.family: "DejaVu Sans"
        font.capitalization: Font.AllUppercase
        font.pixelSize: Math.max(1, Math.min(button.width / Math.max(1, text.length) * 1.6,
                                             button.butLabelMaxSize))
        // Smaller where a wide font does not fit the button.
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.min(font.pixelSize, 14)
        color: button.clrButText
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        // A disabled item gets no mouse events, so only the state decides.
        onClicked: {
            if (button.state !== "disabled")
                button.clicked(label.text)
        }
    }

    states: [
        State {
            name: "active"
            PropertyChanges { target: face; color: button.clrButActiveBg; border.color: button.clrButActiveBorder; gradient: button.activeGradient }
            PropertyChanges { target: label; color: button.clrButActiveText }
        },
        // No face, only an outline: a button that does nothing does not look like one.
        State {
            name: "disabled"
            PropertyChanges { target: face; visible: false }
            PropertyChanges { target: outline; visible: true }
            PropertyChanges { target: label; color: "#909090" }
        }
    ]
}
