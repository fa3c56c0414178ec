#ifndef CHILDONDISPLAY_H
#define CHILDONDISPLAY_H

#include <QProcessEnvironment>
#include <QSize>

// Set in the environment of a test program run again as a child on a
// virtual X display: the real xcb platform with its real render loops, which
// the offscreen platform of the other tests does not have.
extern const char ON_DISPLAY[];

// Runs one test function of the program's on-display test class in a child on
// a virtual display of the given size, with extra environment; fails the
// calling test when the child fails. The child's lines starting with
// "MEASURED:" are passed on.
void runOnDisplay(const char* function, const QSize& size, const QProcessEnvironment& extra = {});

#endif // CHILDONDISPLAY_H
