#pragma once

#include <cstdint>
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

// The canvas view without its widget: the 16-bit screen buffer the controller
// composes, the overlays the controller sets, and the redraw requests it makes.
// The Qt widget drains the requests and paints what this class holds.
class ZuView {
public:
    ZuPair _size;
    std::vector<uint16_t> buf;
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

    // Width truncated and rounded down to even, as the buffer needs pixel pairs.
    ZuView(int width, int height);
    ~ZuView();
    ZuView(const ZuView&) = delete;
    ZuView& operator=(const ZuView&) = delete;

    // Drops the overlays, as for a view that was just made.
    void resetOverlays();

    ZuPair viewSize() const { return _size; }
    void setBufferSize(unsigned n);
    uint16_t* buffer() { return buf.empty() ? nullptr : buf.data(); }
    const uint16_t* buffer() const { return buf.empty() ? nullptr : buf.data(); }
    // The color of screen pixel (x, y); white for a point outside the buffer.
    ZuColor getColorAtX(int x, int y) const;

    void setNeedsDisplay();
    void setNeedsDisplayInRect(float x, float y, float w, float h);
    // Returns and forgets the pending requests; `whole` tells whether the
    // whole view was asked for.
    std::vector<ZuRectF> takeDirtyRects(bool* whole);
};
