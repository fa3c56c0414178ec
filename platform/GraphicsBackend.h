#ifndef GRAPHICSBACKEND_H
#define GRAPHICSBACKEND_H

// Chooses Qt Quick's software renderer when the machine cannot give an OpenGL
// context (no GPU driver, offscreen or virtual display), unless QT_QUICK_BACKEND
// names a renderer. Call after the GUI application exists, before any window.
void chooseSceneGraphBackend();

#endif // GRAPHICSBACKEND_H
