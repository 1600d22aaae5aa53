#pragma once

// The Qt side of PlatformImage, for platform/ and shell/ code only.

#include <QImage>

#include "platform/platformimage.h"

struct PlatformImage::Impl {
    QImage image;
};

// Wraps a QImage; a null QImage gives a null PlatformImage.
PlatformImage platformImageFromQImage(const QImage& image);

// n pixels of our 16-bit format as Qt's RGB555, the form the screen is given.
// src and dst may be the same pixels: the screen is converted where it is composed.
void platformPixels16ToRGB555(const uint16_t* src, uint16_t* dst, int n);
