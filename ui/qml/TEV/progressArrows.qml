import QtQuick 2.15

// Two turning arrows: the synchronisation indicator, drawn here instead of an
// animated picture.
Item {
    id: arrows
    anchors.fill: parent

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            var w = width, h = height
            var r = Math.min(w, h) / 2 - Math.max(1, w / 8)
            ctx.reset()
            ctx.strokeStyle = "white"
            ctx.fillStyle = "white"
            ctx.lineWidth = Math.max(1.5, w / 8)
            for (var i = 0; i < 2; ++i) {
                var start = i * Math.PI
                var end = start + Math.PI * 0.7
                ctx.beginPath()
                ctx.arc(w / 2, h / 2, r, start, end, false)
                ctx.stroke()
                var tx = w / 2 + r * Math.cos(end), ty = h / 2 + r * Math.sin(end)
                var a = Math.max(2, w / 4)
                ctx.beginPath()
                ctx.moveTo(tx + a * Math.cos(end), ty + a * Math.sin(end))
                ctx.lineTo(tx - a * Math.cos(end), ty - a * Math.sin(end))
                ctx.lineTo(tx + a * Math.cos(end + Math.PI / 2), ty + a * Math.sin(end + Math.PI / 2))
                ctx.closePath()
                ctx.fill()
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: arrows.visible
        }
    }
}
