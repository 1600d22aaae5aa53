#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/zucolor.h"
#include "core/zupair.h"

class PlatformImage;

// A point and a rectangle in view units, as the platform draws them.
struct ZuPointF {
    float x = 0.0f;
    float y = 0.0f;
};

struct ZuRectF {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;

    // A negative extent (a selection dragged up or left) is still a
    // rectangle; only a zero width or height makes it empty.
    bool isEmpty() const { return w == 0.0f || h == 0.0f; }
    bool operator==(const ZuRectF& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// The canvas view without its widget: what the screen shows in 16-bit pixels,
// composed on request by the controller, the overlays the controller sets,
// and the redraw requests it makes. The Qt widget drains the requests and
// paints what this class gives. No copy of the screen is kept: the picture
// and the panels already hold every pixel of it.
class ZuView {
public:
    // Writes the screen pixels of r, which lies inside the view, into out,
    // its rows `stride` pixels apart.
    using ScreenSource = std::function<void(const ZuRect& r, uint16_t* out, size_t stride)>;

    ZuPair _size;
    // Drawn once at the next redraw, then dropped.
    std::shared_ptr<const PlatformImage> layers_img;
    ZuPointF layers_pt;
    std::optional<std::string> info_string;
    ZuPointF info_string_pt;
    std::optional<std::string> btn_info_string;
    // What a save or an export did, or why it failed ("saved: 2026-12-15 14:03"),
    // near the bottom of the view, apart from the information line.
    std::optional<std::string> notice_string;
    // The notice stands above this line (a tool panel along the bottom); 0
    // for the bottom of the view.
    float notice_bottom = 0.0f;
    ZuRectF copy_paste_rect;

    // Redraw requests since the last drain; a whole-view request is kept apart.
    std::vector<ZuRectF> dirty_rects;
    bool needs_display = false;

    // Width truncated and rounded down to even: the view moves in pixel pairs.
    ZuView(int width, int height);
    ~ZuView();
    ZuView(const ZuView&) = delete;
    ZuView& operator=(const ZuView&) = delete;

    // Drops the overlays, as for a view that was just made.
    void resetOverlays();

    ZuPair viewSize() const { return _size; }
    void setScreenSource(ScreenSource source) { screen_source = std::move(source); }
    // Whether there is a screen to show yet (the controller is set up).
    bool hasScreen() const { return screen_source && _size.x > 0 && _size.y > 0; }
    // The screen pixels of r clipped to the view, written from out[0] on
    // (the clipped rectangle's top-left corner); returns that rectangle,
    // empty when nothing was written.
    ZuRect composeScreen(const ZuRect& r, uint16_t* out, size_t stride) const;
    // The whole screen, row by row: a full-size copy, for checks and tools.
    std::vector<uint16_t> screenPixels() const;
    // The color of screen pixel (x, y); white for a point outside the view.
    ZuColor getColorAtX(int x, int y) const;

    void setNeedsDisplay();
    void setNeedsDisplayInRect(float x, float y, float w, float h);
    // Returns and forgets the pending requests; `whole` tells whether the
    // whole view was asked for.
    std::vector<ZuRectF> takeDirtyRects(bool* whole);

private:
    ScreenSource screen_source;
};
