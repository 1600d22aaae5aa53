#pragma once

#include <cstdint>
#include <string>

#include "core/zupair.h"
#include "core/zucolor.h"
#include "core/zupen.h"
#include "engine/clipboard.h"
#include "engine/zubitarray.h"
#include "platform/platformimage.h"

struct Band;

// Half-extents of a disc of radius half_width on the pixel grid, one entry per
// row offset k < half_width: table[k] = ceil(s), alphas[k] = coverage of that
// row's outermost pixel in 0..256, where s = sqrt(r^2 - k^2).
struct PenShape {
    double half_width = 0.0;
    uint8_t* table = nullptr;
    // 256 (a whole square root) must fit, so these are wider than the table.
    uint16_t* alphas = nullptr;

    static constexpr int kEntries = 25;

    PenShape();
    ~PenShape();
    PenShape(const PenShape&) = delete;
    PenShape& operator=(const PenShape&) = delete;

    void setHalfWidth(double r);
};

// One paintable raster of 16-bit pixels with its pen and layer settings.
class SketchPainter {
public:
    uint16_t* buf = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t orientation = 0;
    ZuPen pen;
    ZuColor paper_color;
    int32_t composition_method = 0;
    uint32_t alpha = 128;
    bool showing = true;
    PenShape shape;
    ZuPair shift;
    // Whether the raster is painted with paper when it is made or sized (see
    // the constructor that takes it).
    enum class Contents { Paper, Unset };
    Contents contents = Contents::Paper;

    // Counts the calls that may change pixels: every member that writes the
    // raster adds one before it writes, so a painter that remembers what it
    // left can tell that nothing has changed it since. Code that writes
    // `buf` directly in the middle of a stroke must clear the mask, as every
    // stroke boundary does.
    uint64_t pixel_writes = 0;

    // Where the last wide hard segment ended, and what its end disc left
    // there: pen-colored solid pixels and marked soft edges. A next segment
    // starting there with the same pen, the same mask generation and no
    // write in between finds the disc still drawn.
    struct EndDisc {
        const ZuBitArray* mask = nullptr;
        uint64_t generation = 0;
        const uint16_t* buf = nullptr;
        uint64_t writes = 0;
        int32_t x = 0, y = 0;
        uint32_t pen_width = 0;
        uint16_t color = 0;
        bool antialias = false;
        // False where the mask is shorter than the raster.
        bool valid = false;

        // Whether the disc `sp` would draw at (at_x, at_y) now is this one,
        // still in place.
        bool repeatedAt(const SketchPainter& sp, int32_t at_x, int32_t at_y) const;
    };
    EndDisc end_disc;

    // Shared by every raster: one stroke, one cloud segment, one clipboard at
    // a time. The stroke and cloud scratch is each thread's own, so a picture
    // replayed on another thread (a time-lapse) never touches the memory of
    // the stroke being painted.
    static thread_local ZuBitArray* mask;
    static QoClipboard clipboard;
    static thread_local ZuBitArray* cloud_on;
    static thread_local uint32_t* cloud_work;
    // Gives this thread its own scratch the first time it needs one.
    static void useThreadScratch();
    static constexpr int kCloudGrid = 200;
    // For tests of low memory: when not negative, raster allocations succeed
    // this many more times and then fail as if memory had run out.
    static inline int64_t allocations_left_for_testing = -1;

    SketchPainter(int32_t width, int32_t height, int32_t orientation);
    // A raster whose pixels mean nothing until a whole one is copied into it
    // (the stack's snapshots) is never painted with paper when it is made or
    // sized: its memory stays untouched, and out of the resident set, until
    // a stroke needs it.
    SketchPainter(int32_t width, int32_t height, int32_t orientation, Contents contents);
    ~SketchPainter();
    SketchPainter(const SketchPainter&) = delete;
    SketchPainter& operator=(const SketchPainter&) = delete;

    void initialize(int32_t width, int32_t height, int32_t orientation);
    void setSize(int32_t width, int32_t height, int32_t orientation);
    uint16_t* frameBuffer() { return buf; }
    // Gives the memory of the pixels back to the system while the raster
    // stays allocated: they read as anything (zeros, mostly) until the
    // raster is written whole again. For a raster that can be made anew,
    // while memory is short for a moment.
    void discardPixels();
    void setOrientation(int32_t o) { orientation = o; }

    // Pen and settings
    void setPen(const ZuPen& p);
    void setPenColor(const ZuColor& c) { pen.setColor(c); }
    void setPenMethod(int m) { pen.brush_method = m; }
    int penMethod() const { return pen.brush_method; }
    void setPenDensity(unsigned d) { pen.density = d; }
    void setCloudDensity(unsigned d) { pen.cloud_density = d; }
    void setAntialias(bool b) { pen.antialias = b; }
    void setShowing(bool b) { showing = b; }
    void setPaperColor(ZuColor c);

    // Pixel operations
    void fill(const ZuColor& c);
    void fillRect32(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t v);
    void fillRect32(const ZuRect& r, uint32_t v) { fillRect32(r.x, r.y, r.w, r.h, v); }
    void fillRect16(const ZuRect& r, uint16_t c) { fillRect32(r, uint32_t(c) * 65537u); }
    void invertRect(int32_t x, int32_t y, int32_t w, int32_t h);
    void invertRect(const ZuRect& r) { invertRect(r.x, r.y, r.w, r.h); }
    static void clearMask();
    int32_t get_index(int32_t x, int32_t y) const { return x + y * width; }
    void clip_to_this(int32_t* x, int32_t* y, int32_t margin) const;
    void copyWithShift(uint16_t* src, ZuPair& s);
    PlatformImage getUIImage(const ZuRect& r);
    std::string infoString() const;

    static uint16_t pack_color(const ZuColor& c)
    {
        return uint16_t((c.red >> 3) << 11 | (c.green >> 3) << 6 | (c.blue >> 3) << 1);
    }
    static ZuColor unpack_color(uint16_t p)
    {
        return ZuColor(((p >> 8) & 0xF8) | 7, ((p >> 3) & 0xF8) | 7, ((p << 2) & 0xF8) | 7);
    }

    // Strokes: the entry points dispatch on the pen method.
    void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void drawPoint(int32_t x, int32_t y);

    // Hard strokes (pencil, eraser)
    EndDisc end_disc_at(int32_t x, int32_t y) const;
    void draw_point(int32_t x, int32_t y, uint32_t alpha);
    void draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool antialias);
    void draw_diamond_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool antialias);
    void draw_diamond(int32_t x, int32_t y, bool antialias);
    void draw_circle(int32_t x, int32_t y, bool antialias);
    // The fast paths of draw_line's band and of draw_circle, for shapes that
    // lie wholly inside the raster; false (and nothing drawn) otherwise.
    bool draw_band_inside(const Band& band, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool antialias);
    bool draw_circle_inside(int32_t x, int32_t y, bool antialias);

    // Brush
    void draw_water_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, unsigned density);
    void draw_water_circle(int32_t x, int32_t y, unsigned density);
    static uint16_t blend(const uint32_t& old, uint32_t& result, const uint32_t& add, const unsigned& d,
                          uint16_t rT, uint16_t gT, uint16_t bT);

    // Cloud
    void draw_cloud_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool antialias);
    void draw_cloud_short_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool antialias);
    void set_cloud_flag(int32_t ax, int32_t ay, int32_t dx, int32_t dy, int32_t sx, int32_t sy);
    void disperse_rect(int32_t x, int32_t y, int32_t w, int32_t h);
    void disperse_h_rect(int32_t x, int32_t y, int32_t w, int32_t h);

    // Clipboard
    void copyClipboard(ZuRect& r);
    void pasteClipboard(ZuPair& p);
};
