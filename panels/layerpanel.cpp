#include "panels/layerpanel.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "core/signalpool.h"
#include "platform/offscreenpicture.h"

LayerPanel::LayerPanel(int n)
    : _size(0, 0), num_of_layers(0), current(0), show(false), top_left_point(0, 0), editing(0)
{
    setNumOfLayers(n);
    attachToHub();
}

void LayerPanel::attachToHub()
{
    SignalPool::LayerRows& slot = SignalPool::layerpanel;
    slot.owner = this;
    slot.showing = [this](int i, bool b) { setShowing(i, b); };
    slot.composition = [this](int i, int m) { setComposition(i, m); };
    slot.alpha = [this](int i, int a) { setAlpha(i, a); };
    slot.count = [this](int n) { setNumOfLayers(n); };
    slot.current = [this](int i) { current = i; };
}

LayerPanel::~LayerPanel()
{
    // The program keeps its panel to the end; one that goes away (in tests)
    // must not leave the hub pointing at it.
    if (SignalPool::layerpanel.owner == this)
        SignalPool::layerpanel = {};
}

void LayerPanel::setNumOfLayers(int n)
{
    // A negative count would ask the arrays for billions of entries.
    const size_t rows = size_t(std::max(n, 0));
    num_of_layers = uint32_t(rows);
    showing_rects.resize(rows, ZuRect());
    composition_rects.resize(rows, ZuRect());
    alpha_rects.resize(rows, ZuRect());
    tab_rects.resize(rows, ZuRect());
    showings.resize(rows, false);
    compositions.resize(rows, 0);
    alphas.resize(rows, 0);
    if (n <= 0)
        return;

    _size = ZuPair(kWidth, kRowHeight * n);
    ZuRect showing(0, 0, kShowingWidth, kRowHeight);
    ZuRect composition(kShowingWidth, 0, kCompositionWidth, kRowHeight);
    ZuRect alpha(kShowingWidth + kCompositionWidth, 0, kAlphaWidth, kRowHeight);
    ZuRect tab(kShowingWidth + kCompositionWidth + kAlphaWidth, 0, kTabWidth, kRowHeight);
    // The top layer comes first.
    for (int i = n - 1; i >= 0; --i) {
        showing_rects[size_t(i)] = showing;
        composition_rects[size_t(i)] = composition;
        alpha_rects[size_t(i)] = alpha;
        tab_rects[size_t(i)] = tab;
        showing.moveBy(0, kRowHeight);
        composition.moveBy(0, kRowHeight);
        alpha.moveBy(0, kRowHeight);
        tab.moveBy(0, kRowHeight);
    }
}

void LayerPanel::setShowing(int i, bool b)
{
    if (i >= 0 && uint32_t(i) < num_of_layers)
        showings[size_t(i)] = b;
}

void LayerPanel::setComposition(int i, int m)
{
    if (i >= 0 && uint32_t(i) < num_of_layers)
        compositions[size_t(i)] = m;
}

void LayerPanel::setAlpha(int i, int a)
{
    if (i >= 0 && uint32_t(i) < num_of_layers)
        alphas[size_t(i)] = a;
}

ZuRect LayerPanel::rect() const
{
    if (!show)
        return ZuRect(0, 0, 0, 0);
    return ZuRect(top_left_point.x, top_left_point.y, _size.x, _size.y);
}

int LayerPanel::layerNum(int y) const
{
    for (uint32_t i = 0; i < num_of_layers; ++i) {
        if (showing_rects[i].y <= y)
            return int(i);
    }
    return int(num_of_layers);
}

int LayerPanel::typeNum(int x) const
{
    // Every row has the same columns; these are row 0's bounds, also when there is no row.
    if (x < kShowingWidth)
        return 0;
    if (x < kShowingWidth + kCompositionWidth)
        return 1;
    if (x < kShowingWidth + kCompositionWidth + kAlphaWidth)
        return 2;
    return 3;
}

std::string LayerPanel::compositionString(int m)
{
    static const char* const kLetters[] = {"_", "*", "S", "C", "N", "^", "M", "A", "/", "D"};
    static std::string last;
    if (m >= 0 && m < int(std::size(kLetters)))
        last = kLetters[m];
    return last;
}

void LayerPanel::drawImage(OffscreenPicture& picture)
{
    const int w = _size.x;
    const int h = _size.y;

    picture.setBlendMode(OffscreenPicture::kBlendNormal);
    picture.setFillColor(1.0, 1.0, 1.0, 0.7);
    picture.fillRect(ZuRect(0, 0, w, h));

    // XOR of opaque red over the 70 % white leaves the row red at 30 % coverage.
    if (current >= 0 && uint32_t(current) < num_of_layers) {
        const size_t c = size_t(current);
        picture.setBlendMode(OffscreenPicture::kBlendXor);
        picture.setFillColor(1.0, 0.0, 0.0, 1.0);
        picture.fillRect(showing_rects[c]);
        picture.fillRect(composition_rects[c]);
        picture.fillRect(alpha_rects[c]);
        picture.fillRect(tab_rects[c]);
    }

    picture.setBlendMode(OffscreenPicture::kBlendNormal);
    for (uint32_t i = 0; i < num_of_layers; ++i) {
        drawLabel(picture, showings[i] ? "S" : "H", showing_rects[i]);
        drawLabel(picture, compositionString(compositions[i]), composition_rects[i]);
        drawLabel(picture, std::to_string(alphas[i]), alpha_rects[i]);
        drawLabel(picture, "@", tab_rects[i]);
    }
}

void LayerPanel::drawLabel(OffscreenPicture& picture, const std::string& text, const ZuRect& cell)
{
    // A dark plate as wide as the text and a little more, never wider than
    // its cell (less a pixel at its left, top and bottom, so neighbouring
    // plates stay apart), with the text light and centred on it: it reads on
    // the light rows, the red one and whatever shows through them.
    // A text too wide for its cell (the handle's "@") is set a little smaller.
    constexpr double kFontSize = 12.0;
    constexpr int kPad = 2;
    double size = kFontSize;
    double advance = picture.stringWidth(text, size);
    const double room = cell.w - 1 - 2;
    if (advance > room && advance > 0.0) {
        size *= room / advance;
        advance = picture.stringWidth(text, size);
    }
    const int w = std::min(int(advance + 0.999) + 2 * kPad, cell.w - 1);
    const ZuRect plate(cell.x + 1, cell.y + 1, w, cell.h - 2);
    picture.setFillColor(0.1, 0.1, 0.1, 0.88);
    picture.fillRoundedRect(plate, 3.0);
    picture.drawString(text, plate.x + (plate.w - advance) / 2.0, cell.y + (kFontSize - size) / 2.0, size,
                       ZuColor(250, 250, 250));
}

PlatformImage LayerPanel::getImage()
{
    OffscreenPicture picture(_size.x, _size.y);
    if (picture.isNull())
        return PlatformImage();
    drawImage(picture);
    return picture.makeImage();
}
