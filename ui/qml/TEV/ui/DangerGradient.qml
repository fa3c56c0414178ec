import QtQuick 2.15

// The face of a button that stops something: quitting, deleting.
Gradient {
    GradientStop { position: 0.0; color: "#ec282f" }
    GradientStop { position: 0.49; color: "#d82933" }
    GradientStop { position: 0.51; color: "#d41d29" }
    GradientStop { position: 1.0; color: "#bf1e2d" }
}
