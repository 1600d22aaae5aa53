#pragma once

#include <QImage>
#include <QRectF>

#include "shell/gestureguide.h"

class QPainter;

// The little pictures of the gesture guide, drawn as lines and shapes (a
// screen, the tool panel, fingertips, taps and motion arrows), so they are
// sharp at any size and any device pixel ratio.
void paintGuidePicture(QPainter& p, const QRectF& box, gestureguide::Picture which);

// One picture on its own, side pixels square, on a transparent ground.
QImage guidePictureImage(gestureguide::Picture which, int side, qreal devicePixelRatio = 1.0);
