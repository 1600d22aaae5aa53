#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/zucolor.h"
#include "core/zupair.h"
#include "platform/platformimage.h"

// A small RGBA picture to draw rectangles and text into, then hand over as a
// PlatformImage. The origin is the top-left corner, y growing downwards.
// Drawing state (transform, blending, fill color) persists between calls, the
// way a drawing context keeps it.
class OffscreenPicture {
public:
    enum BlendMode {
        kBlendNormal, // source over
        kBlendXor,    // Porter-Duff exclusive or
    };

    // Starts fully transparent. A size that cannot be allocated gives a null picture,
    // on which every operation does nothing.
    OffscreenPicture(int width, int height);
    ~OffscreenPicture();
    OffscreenPicture(const OffscreenPicture&) = delete;
    OffscreenPicture& operator=(const OffscreenPicture&) = delete;

    bool isNull() const;
    int width() const;
    int height() const;

    // Change the transform applied to later drawing, like moving and scaling a context.
    void translate(double dx, double dy);
    void scale(double sx, double sy);

    void setBlendMode(BlendMode mode);
    // Components 0.0 .. 1.0.
    void setFillColor(double red, double green, double blue, double alpha);
    void fillRect(const ZuRect& r);
    // The rectangle with corners rounded by radius pixels, antialiased.
    void fillRoundedRect(const ZuRect& r, double radius);
    // Draws s with the top of its line at (x, y), in the bold system font of
    // point_size points, a point being one pixel of the picture. Needs a GUI
    // application object (see ensureApplication); without one nothing is drawn.
    void drawString(const std::string& s, double x, double y, double point_size, const ZuColor& color);

    // How far drawString would advance for s; 0 without a GUI application object.
    double stringWidth(const std::string& s, double point_size) const;

    // Straight (not premultiplied) 0xAARRGGBB at (x, y); 0 outside the picture.
    uint32_t pixel(int x, int y) const;
    // A copy of the picture as it stands; null for a null picture.
    PlatformImage makeImage() const;

    // Text needs fonts, and fonts need a GUI application object. The shell makes
    // its own; anything else that draws text (tests, headless runs) calls this
    // first. Does nothing when an application object exists already.
    static void ensureApplication();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
