#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/constants.h"
#include "core/zucolor.h"

// The widths a pen can be set to, in whole pixels.
inline constexpr int kMinPenWidth = 1;
inline constexpr int kMaxPenWidth = 50;

// Everything a drawing operation needs to know about the pen.
// Widths are kept in 1/256 pixel; every setter stores whole pixels.
struct ZuPen {
    uint32_t d_width;
    uint8_t red, green, blue;
    uint8_t p_red, p_green, p_blue;
    int32_t brush_method;
    uint32_t density;
    uint32_t cloud_density;
    bool antialias;
    // The width follows a stylus's pressure (pencil, eraser and brush);
    // fingers and mice always draw at the full width.
    bool pressure;

    // Neither constructor sets the method, the densities or antialias: whoever
    // creates a pen sets them before use. They start at zero here so that a
    // forgotten field is at least deterministic.
    ZuPen()
        : d_width(768), red(0), green(0), blue(0), p_red(255), p_green(255), p_blue(255),
          brush_method(0), density(0), cloud_density(0), antialias(false),
          pressure(false)
    {
    }
    ZuPen(const ZuColor& c, unsigned w) : ZuPen()
    {
        setColor(c);
        d_width = w << 8;
    }

    unsigned width() const { return d_width >> 8; }
    void setWidth(unsigned w) { d_width = w << 8; }
    uint32_t dwidth() const { return d_width; }

    ZuColor color() const { return ZuColor(red, green, blue); }
    void setColor(const ZuColor& c)
    {
        red = c.red;
        green = c.green;
        blue = c.blue;
    }
    ZuColor paperColor() const { return ZuColor(p_red, p_green, p_blue); }
    void setPaperColor(const ZuColor& c)
    {
        p_red = c.red;
        p_green = c.green;
        p_blue = c.blue;
    }
};

// How hard a stylus presses, 0 (barely) to 1 (fully); none for a finger or a
// mouse, which always draw at the pen's full width.
using ZuPressure = std::optional<float>;

// The width a pen of `width` pixels draws with under pressure p: at least
// one pixel, at most the pen's own width.
inline unsigned zuPressedWidth(unsigned width, float p)
{
    const float f = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 1.0f;
    return std::max(1u, unsigned(std::lround(f * float(width))));
}
