#pragma once

// The Qt side of PlatformImage, for platform/ and shell/ code only.

#include <QImage>

#include "platform/platformimage.h"

struct PlatformImage::Impl {
    QImage image;
};

// Wraps a QImage; a null QImage gives a null PlatformImage.
PlatformImage platformImageFromQImage(const QImage& image);
