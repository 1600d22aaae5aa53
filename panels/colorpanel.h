#pragma once

#include <cstdint>
#include <string>

#include "core/rgb_hsv.h"
#include "core/zucolor.h"
#include "core/zupair.h"

class ColorPalette;
class HueLine;
class SatLum;

// The on-canvas color picker: a hue strip, a saturation and luminance square,
// the user palette, Cancel and OK squares and a dialog button, drawn into one
// 16-bit picture. Touches arrive in panel coordinates; results leave through
// the signal hub.
class ColorPanel {
public:
    uint16_t* buf;
    uint32_t width;
    uint32_t height;
    RGB_HSV rgb_hsv;
    // Kept apart from rgb_hsv so that a hue change keeps the chroma and
    // luminance the user asked for, not those the last color happened to have.
    int32_t sat_num;
    int32_t lum_num;
    HueLine* hue;
    SatLum* sat_lum;
    ZuRect dlg_btn;
    ZuRect cancel_btn;
    ZuRect ok_btn;
    ZuRect palette_rect;
    ZuRect hue_rect;
    ZuRect satlum_rect;
    bool user_palette;
    ColorPalette* palette;
    // What the current touch started on: 0 nothing, 1 OK, 2 palette, 3 square.
    int32_t mode;
    uint32_t palette_index;

    ColorPanel(int width, int height, const ZuColor& initial);
    ~ColorPanel();
    // Makes this panel the one the hub's color signals reach (the constructor does).
    void attachToHub();
    ColorPanel(const ColorPanel&) = delete;
    ColorPanel& operator=(const ColorPanel&) = delete;

    ZuPair size() const { return ZuPair(int32_t(width), int32_t(height)); }
    uint16_t* infoImage();

    void clicked(int x, int y, bool moving);
    void released(int x, int y);

    void setColor(const ZuColor& c);
    void setInitColor(const ZuColor& c);
    void setHueSatLum(int h, int s, int l);
    void setHue(unsigned h);
    // An empty name means the palette image named in the settings.
    void setUserPalette(const std::string& name);
    // Leaves the last column and row of r alone, so buttons keep a gap.
    void fillRect(const ZuRect& r, unsigned short p);

private:
    // The pixel of buf at (x, y), 0 outside the panel.
    uint16_t pixelAt(int x, int y) const;
    // Copies a w x h picture into buf with its top-left corner at (x, y), clipped to the panel.
    void copyIn(const uint16_t* src, int w, int h, int x, int y);
};
