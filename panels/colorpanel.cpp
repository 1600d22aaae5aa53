/*
 * Composes the color picker in one pixel buffer and turns touches into hub signals. A press
 * handled by clicked records in mode what it started on; released uses that to pick, store, clear
 * or close, then resets mode. Hue and square touches only send signals; values arriving through
 * the handlers set in attachToHub go to setHue and setHueSatLum, which recolor both squares. The
 * button fills double as storage, since released reads the colors it reports back from buf.
 */
#include "panels/colorpanel.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/signalpool.h"
#include "engine/sketchpainter.h"
#include "panels/colorpalette.h"
#include "panels/hueline.h"
#include "panels/satlum.h"

namespace {

constexpr int kHueLineHeight = 20;

} // namespace

ColorPanel::ColorPanel(int width_, int height_, const ZuColor& initial)
    : buf(nullptr), width(uint32_t(std::max(width_, 0))), height(uint32_t(std::max(height_, 0))),
      sat_num(0), lum_num(0), hue(nullptr), sat_lum(nullptr), user_palette(false), palette(nullptr), mode(0),
      palette_index(0)
{
    // Stripes wherever nothing else gets drawn: even pixels white, odd black.
    const size_t count = size_t(width) * size_t(height);
    buf = new uint16_t[count];
    for (size_t k = 0; k < count; ++k)
        buf[k] = (k & 1) ? 0x0000 : 0xFFFF;

    hue = new HueLine(int(width), kHueLineHeight);
    sat_lum = new SatLum;
    sat_lum->setColor(0);

    const int32_t w = int32_t(width);
    hue_rect.setRect(0, 10, hue->width, hue->height);
    satlum_rect.setRect(10, 40, SatLum::kSide, SatLum::kSide);
    dlg_btn.setRect(210, 50, 20, 20);
    cancel_btn.setRect(190, 100, 40, 40);
    ok_btn.setRect(190, 170, 40, 40);
    palette_rect.setRect(0, 220, w, 20);
    copyIn(hue->buf, hue->width, hue->height, hue_rect.x, hue_rect.y);

    palette = new ColorPalette(unsigned(palette_rect.w), unsigned(palette_rect.h));

    fillRect(dlg_btn, 0xFFFF);
    fillRect(cancel_btn, SketchPainter::pack_color(initial));
    setColor(initial);

    user_palette = false;
    mode = 0;

    // Drawn now rather than on the first palette edit: a striped strip where the
    // palette belongs looks broken, and a tap on it would pick a stripe.
    setUserPalette(std::string());

    attachToHub();
}

void ColorPanel::attachToHub()
{
    // Takes the slot over from the panel that held it. The handlers capture this, so they must not
    // outlive the panel.
    SignalPool::ColorPicker& slot = SignalPool::colorpanel;
    slot.owner = this;
    slot.hue = [this](unsigned h) { setHue(h); };
    slot.hueSatLum = [this](int h, int s, int l) { setHueSatLum(h, s, l); };
}

ColorPanel::~ColorPanel()
{
    // The program keeps its panel to the end; a panel that goes away (in tests)
    // must not leave the hub pointing at it.
    if (SignalPool::colorpanel.owner == this)
        SignalPool::colorpanel = {};
    delete palette;
    delete sat_lum;
    delete hue;
    delete[] buf;
}

uint16_t* ColorPanel::infoImage()
{
    // The square's pixels enter buf only here, so a new hue shows in the square at the next call.
    copyIn(sat_lum->buf, SatLum::kSide, SatLum::kSide, satlum_rect.x, satlum_rect.y);
    return buf;
}

void ColorPanel::clicked(int x, int y, bool moving)
{
    if (!moving && ok_btn.contains(x, y) && mode == 0) {
        mode = 1;
    } else if (!moving && palette_rect.contains(x, y)) {
        mode = 2;
        palette_index = palette->getIndex(unsigned(x - palette_rect.x), unsigned(y - palette_rect.y));
    } else if (mode == 0 && hue_rect.contains(x, y)) {
        // x needs no offset because hue_rect starts at column 0. At width 240, x = 60 gives 92160
        // / 240 = 384, a quarter of the 1536 hues. mode stays 0, so moves along the strip keep
        // reporting.
        SignalPool::hueChanged(unsigned((1536 * int64_t(x)) / hue->width));
    } else if (!moving && satlum_rect.contains(x, y)) {
        mode = 3;
        sat_lum->clicked(x - satlum_rect.x, y - satlum_rect.y);
    } else if (moving && mode == 3 && satlum_rect.contains(x, y)) {
        sat_lum->clicked(x - satlum_rect.x, y - satlum_rect.y);
    }
}

void ColorPanel::released(int x, int y)
{
    // The OK square's top-left pixel, which fillRect has filled with the current color; a corner
    // outside the panel reads as 0.
    const uint16_t ok_color = pixelAt(ok_btn.x, ok_btn.y);
    // The drags of modes 1 and 2 are tested before the plain buttons, or a cell dropped on OK
    // would close the panel instead of being cleared.
    if (mode == 1 && palette_rect.contains(x, y)) {
        // Dragged from OK onto a cell: the cell keeps the picked color.
        palette->setColor(unsigned(x - palette_rect.x), unsigned(y - palette_rect.y), ok_color);
        SignalPool::paletteChanged();
        setUserPalette(std::string());
    } else if (mode == 2 && (cancel_btn.contains(x, y) || ok_btn.contains(x, y))) {
        // Dragged from a cell onto OK or Cancel: the cell shows the palette image again.
        palette->setChanged(palette_index, false);
        SignalPool::paletteChanged();
        setUserPalette(std::string());
    } else if (mode == 2 && palette_rect.contains(x, y)) {
        // The color is the pixel under the release, so sliding to another cell picks that one, not
        // palette_index.
        const uint16_t p = pixelAt(x, y);
        setColor(SketchPainter::unpack_color(p));
        SignalPool::colorpanel_selected(p);
    } else if (cancel_btn.contains(x, y)) {
        SignalPool::colorpanel_selected(pixelAt(cancel_btn.x, cancel_btn.y));
        SignalPool::colorpanel_finished();
    } else if (ok_btn.contains(x, y)) {
        SignalPool::colorpanel_selected(ok_color);
        SignalPool::colorpanel_finished();
    } else if (dlg_btn.contains(x, y)) {
        SignalPool::colorpanel_finished();
        SignalPool::colorpanel_showDialog(SketchPainter::unpack_color(ok_color));
    }
    mode = 0;
}

void ColorPanel::setColor(const ZuColor& c)
{
    rgb_hsv.setColor(c);
    sat_num = int32_t(rgb_hsv.chroma());
    lum_num = int32_t(rgb_hsv.luminance());
    sat_lum->setColor(rgb_hsv.hue());
    fillRect(ok_btn, SketchPainter::pack_color(c));
}

void ColorPanel::setInitColor(const ZuColor& c)
{
    fillRect(cancel_btn, SketchPainter::pack_color(c));
    setColor(c);
}

void ColorPanel::setHueSatLum(int h, int s, int l)
{
    rgb_hsv.setHCL(uint32_t(h), uint32_t(s), uint32_t(l));
    const ZuColor c = rgb_hsv.getColor();
    setColor(c);
    // setColor has just overwritten both with values derived from c; putting the requested ones
    // back lets the next setHue start from them.
    sat_num = s;
    lum_num = l;
    SignalPool::colorpanel_selected(SketchPainter::pack_color(c));
}

void ColorPanel::setHue(unsigned h)
{
    setHueSatLum(int(h), sat_num, lum_num);
}

void ColorPanel::setUserPalette(const std::string& name)
{
    palette->setImage(name);
    // The palette was built with this rectangle's size and its infoImage fills width x height
    // pixels, so strip needs the same dimensions.
    const int w = std::max(palette_rect.w, 0);
    const int h = std::max(palette_rect.h, 0);
    std::vector<uint16_t> strip(size_t(w) * size_t(h), 0);
    palette->infoImage(strip.data());
    copyIn(strip.data(), w, h, palette_rect.x, palette_rect.y);
    user_palette = true;
}

void ColorPanel::fillRect(const ZuRect& r, unsigned short p)
{
    const int x0 = std::max(r.x, 0);
    const int y0 = std::max(r.y, 0);
    // Both ends are exclusive: OK at x = 190, 40 wide, fills columns 190 to 228. For a rectangle
    // beyond the right edge, the max in the fill makes the range empty instead of reversed.
    const int x1 = std::min(r.x + r.w - 1, int(width));
    const int y1 = std::min(r.y + r.h - 1, int(height));
    for (int y = y0; y < y1; ++y)
        std::fill(buf + size_t(y) * width + x0, buf + size_t(y) * width + std::max(x0, x1), p);
}

uint16_t ColorPanel::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= int(width) || y >= int(height))
        return 0;
    return buf[size_t(y) * width + size_t(x)];
}

void ColorPanel::copyIn(const uint16_t* src, int w, int h, int x, int y)
{
    // x0 - x skips source columns left of the panel. With the square at x = 10 on a panel 150
    // wide, x1 is min(181, 150) = 150, so 140 of its 171 columns are copied.
    const int x0 = std::max(x, 0);
    const int x1 = std::min(x + w, int(width));
    if (x1 <= x0)
        return;
    for (int j = std::max(y, 0); j < std::min(y + h, int(height)); ++j)
        std::copy(src + size_t(j - y) * size_t(w) + size_t(x0 - x), src + size_t(j - y) * size_t(w) + size_t(x1 - x),
                  buf + size_t(j) * width + size_t(x0));
}
