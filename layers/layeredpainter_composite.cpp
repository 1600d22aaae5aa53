// Compositing: rebuilding a rectangle of the composite from the layers.
//
// Every method walks the same region: the rectangle's corners clamped into
// the canvas, the left edge rounded down to an even column, and whole pixel
// pairs from there, because the two-pixel methods (copy, min, max, mul,
// screen) work on the 32-bit word that holds an even and an odd pixel. The
// per-pixel methods walk the same columns so that no column is composited
// twice over a stale value.
//
// Channels are the 5-bit fields of the pixel: red 15..11, green 10..6,
// blue 5..1. Results leave bit 0 clear unless a method says otherwise.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/constants.h"
#include "core/pixel.h"
#include "layers/composite_rows.h"
#include "layers/layeredpainter.h"

namespace {

constexpr uint16_t kRed = 0xF800;
constexpr uint16_t kGreen = 0x07C0;
constexpr uint16_t kBlue = 0x003E;

// The columns and rows one rectangle covers. cols is 2n, except on a canvas
// of odd width, where the last pair would run into the next row and is cut
// to the row's end.
struct Walk {
    int x0 = 0;
    int y0 = 0;
    int y1 = -1;
    int cols = 0;
    bool empty() const { return cols <= 0 || y1 < y0; }
};

Walk walk_of(const SketchPainter& p, const ZuRect& r)
{
    Walk w;
    // Tested before the corners are clamped and the left edge rounded down to a
    // pair, which would turn an empty rectangle into one pixel pair.
    if (p.width <= 0 || p.height <= 0 || r.w <= 0 || r.h <= 0)
        return w;
    int32_t x0 = r.x, y0 = r.y;
    int32_t x1 = r.x + r.w - 1, y1 = r.y + r.h - 1;
    p.clip_to_this(&x0, &y0, 0);
    p.clip_to_this(&x1, &y1, 0);
    x0 &= ~1;
    if (x1 < x0 || y1 < y0)
        return w;
    int cols = ((x1 - x0 + 1 + 1) / 2) * 2;
    if (x0 + cols > p.width)
        cols = p.width - x0;
    w.x0 = x0;
    w.y0 = y0;
    w.y1 = y1;
    w.cols = cols;
    return w;
}

inline uint16_t min_channels(uint16_t d, uint16_t s)
{
    return uint16_t(std::min<uint16_t>(d & kRed, s & kRed) | std::min<uint16_t>(d & kGreen, s & kGreen) |
                    std::min<uint16_t>(d & kBlue, s & kBlue));
}

inline uint16_t max_channels(uint16_t d, uint16_t s)
{
    return uint16_t(std::max<uint16_t>(d & kRed, s & kRed) | std::max<uint16_t>(d & kGreen, s & kGreen) |
                    std::max<uint16_t>(d & kBlue, s & kBlue));
}

// Multiply of one word pair, one multiplication per channel for both pixels:
// A = ((d_hi << 10) | d_lo) + 0x401, B = (s_hi << 11) | s_lo. Bits 5..9 of
// A * B are the lower pixel's channel, bits 26..30 the upper one's; the upper
// one may take a carry out of the cross terms, and that carry is part of the
// result.
inline uint32_t mul_word(uint32_t d, uint32_t s)
{
    uint32_t out = 0;
    for (int k = 1; k <= 11; k += 5) {
        uint32_t a = ((((d >> (16 + k)) & 31) << 10) | ((d >> k) & 31)) + 0x401;
        uint32_t b = (((s >> (16 + k)) & 31) << 11) | ((s >> k) & 31);
        uint32_t p = a * b;
        out |= ((p >> 5) & 31) << k;
        out |= ((p >> 26) & 31) << (16 + k);
    }
    return out;
}

} // namespace

// Row kernels. The composite is read and written in place (o), the layer
// only read; the two never overlap, which lets the compiler use vectors, and
// each kernel is built once more for AVX2 and chosen when the machine has it.
// Normal and mask, which do little per pixel, are built a third time for
// 32 lanes of AVX-512.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QM_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define QM_WIDE_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define QM_VECTOR_CLONES
#define QM_WIDE_CLONES
#endif

namespace qm_composite_rows {

// Each kernel writes n pixels of the composite (o) from the pixels below (d)
// and the layer. d is either o itself (compositing in place) or a distinct
// row (the bottom layer, read directly by the first method above it, which
// saves copying it first); the loops are written once for each case so that
// nothing overlaps inside a loop.

template <class Op>
inline void loop_in_place(uint16_t* __restrict o, const uint16_t* __restrict s, int n, Op op)
{
    for (int i = 0; i < n; ++i)
        o[i] = op(o[i], s[i]);
}

template <class Op>
inline void loop_apart(uint16_t* __restrict o, const uint16_t* __restrict d, const uint16_t* __restrict s, int n,
                       Op op)
{
    for (int i = 0; i < n; ++i)
        o[i] = op(d[i], s[i]);
}

template <class Op>
inline void loop(uint16_t* o, const uint16_t* d, const uint16_t* s, int n, Op op)
{
    if (o == d)
        loop_in_place(o, s, n, op);
    else
        loop_apart(o, d, s, n, op);
}

// The pixels before o reaches a 64-byte boundary. Rasters start on one, so
// from there each 64-byte vector reads and writes whole cache lines of every
// raster instead of straddling two, which on canvases larger than the cache
// costs nearly half the rate.
inline int head_before_line(const uint16_t* o, int n)
{
    const int head = int((64 - (reinterpret_cast<uintptr_t>(o) & 63)) & 63) / 2;
    return std::min(head, n);
}

template <class Op>
inline void loop_lines(uint16_t* o, const uint16_t* d, const uint16_t* s, int n, Op op)
{
    const int head = head_before_line(o, n);
    loop(o, d, s, head, op);
    loop(o + head, d + head, s + head, n - head, op);
}

QM_VECTOR_CLONES void min_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n)
{
    loop(o, d, s, n, min_channels);
}

QM_VECTOR_CLONES void max_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n)
{
    loop(o, d, s, n, max_channels);
}

// The packed product of mul_word taken apart, so that it fits 16-bit lanes:
// with a = d + 1, the lower channel is (a_lo s_lo) >> 5; the cross terms of
// the product reach 2^21, giving the upper channel its carry, exactly when
// X = a_hi s_lo + 2 a_lo s_hi reaches 2048 (the remaining a_lo s_lo is below
// 1024, too small to matter).
template <uint16_t kFlip>
inline void mul_pair16(uint16_t dl, uint16_t dh, uint16_t sl, uint16_t sh, uint16_t& ol, uint16_t& oh)
{
    dl ^= kFlip, dh ^= kFlip, sl ^= kFlip, sh ^= kFlip;
    uint16_t lo = 0, hi = 0;
    for (int k = 11; k >= 1; k -= 5) {
        uint16_t al = uint16_t(((dl >> k) & 31) + 1), ah = uint16_t(((dh >> k) & 31) + 1);
        uint16_t bl = uint16_t((sl >> k) & 31), bh = uint16_t((sh >> k) & 31);
        uint16_t x = uint16_t(uint16_t(ah * bl) + uint16_t(2 * uint16_t(al * bh)));
        lo = uint16_t(lo | uint16_t(uint16_t(al * bl) >> 5) << k);
        hi = uint16_t(hi | uint16_t(uint16_t(uint16_t(ah * bh) + (x >> 11)) >> 5) << k);
    }
    ol = uint16_t(lo ^ kFlip);
    oh = uint16_t(hi ^ kFlip);
}

template <uint32_t kFlip>
inline void mul_pairs(uint16_t* __restrict o, const uint16_t* __restrict d, const uint16_t* __restrict s, int pairs)
{
    for (int k = 0; k < pairs; ++k)
        mul_pair16<uint16_t(kFlip)>(d[2 * k], d[2 * k + 1], s[2 * k], s[2 * k + 1], o[2 * k], o[2 * k + 1]);
}

template <uint32_t kFlip>
inline void mul_pairs_in_place(uint16_t* __restrict o, const uint16_t* __restrict s, int pairs)
{
    for (int k = 0; k < pairs; ++k)
        mul_pair16<uint16_t(kFlip)>(o[2 * k], o[2 * k + 1], s[2 * k], s[2 * k + 1], o[2 * k], o[2 * k + 1]);
}

// n pixels; a lone last pixel (odd-width canvas) is the lower pixel of a
// pair whose upper pixel is missing, and its result does not depend on it.
template <uint32_t kFlip>
inline void mul_any(uint16_t* o, const uint16_t* d, const uint16_t* s, int n)
{
    if (o == d)
        mul_pairs_in_place<kFlip>(o, s, n / 2);
    else
        mul_pairs<kFlip>(o, d, s, n / 2);
    if (n & 1)
        o[n - 1] = uint16_t(kFlip ^ mul_word((kFlip ^ d[n - 1]) & 0xFFFF, (kFlip ^ s[n - 1]) & 0xFFFF));
}

QM_VECTOR_CLONES void mul_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n)
{
    mul_any<0>(o, d, s, n);
}

// Multiply of the complements, complemented again: the flag bits come out 1.
QM_VECTOR_CLONES void screen_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n)
{
    mul_any<0xFFFFFFFFu>(o, d, s, n);
}

// Per channel, w d + (32 - w) u cut to 5 bits is u + floor(w (d - u) / 32),
// with w the mask's channel (0..15, 17..32: white keeps all below). The
// increment is only needed modulo 32, since the channel it lands in ends in
// 0..31 and its carry is masked off; with the difference taken in place, one
// multiplication leaves it at most a shift away from its place:
//   red    bits 11..15 of (d - u) w, once shifted up by 6;
//   green  bits 11..15 of 64 (d - u) w, shifted down by 5;
//   blue   bits 6..10 of 2 (d - u) w, shifted down by 5.
inline uint16_t mask_pixel(uint16_t dp, uint16_t mp, uint16_t up)
{
    const uint16_t mr = mp >> 11, mg = (mp >> 6) & 31, mb = (mp >> 1) & 31;
    const uint16_t wr = uint16_t(mr + (mr > 15)), wg = uint16_t(mg + (mg > 15)), wb = uint16_t(mb + (mb > 15));
    const uint16_t dr = uint16_t((dp >> 11) - (up >> 11));
    const uint16_t r = uint16_t((up & kRed) + (uint16_t(dr * wr) << 6 & kRed));
    const uint16_t dg = uint16_t((dp & kGreen) - (up & kGreen));
    const uint16_t g = uint16_t((up & kGreen) + (uint16_t(dg * wg) >> 5 & kGreen)) & kGreen;
    const uint16_t db = uint16_t((dp & kBlue) - (up & kBlue));
    const uint16_t b = uint16_t((up & kBlue) + (uint16_t(db * wb) >> 5 & kBlue)) & kBlue;
    return uint16_t(r | g | b);
}

inline void mask_in_place(uint16_t* __restrict o, const uint16_t* __restrict m, const uint16_t* __restrict u, int n)
{
    for (int i = 0; i < n; ++i)
        o[i] = mask_pixel(o[i], m[i], u[i]);
}

inline void mask_apart(uint16_t* __restrict o, const uint16_t* __restrict d, const uint16_t* __restrict m,
                       const uint16_t* __restrict u, int n)
{
    for (int i = 0; i < n; ++i)
        o[i] = mask_pixel(d[i], m[i], u[i]);
}

inline void mask_any(uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n)
{
    if (o == d)
        mask_in_place(o, m, u, n);
    else
        mask_apart(o, d, m, u, n);
}

QM_WIDE_CLONES void mask_row_portable(uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n)
{
    const int head = head_before_line(o, n);
    mask_any(o, d, m, u, head);
    mask_any(o + head, d + head, m + head, u + head, n - head);
}

// The same sum as update_over16, in 16 bits. Per channel, d (32 - w) + s w
// cut to 5 bits is d + floor(w (s - d) / 32): below plus a signed increment,
// which one multiplication finds already in (or one shift from) the channel's
// place in the pixel:
//   red    (s - d) * 64 w: bits 11..15 of the product are the increment in
//          place (modulo 2^16, which is all a 16-bit lane keeps);
//   green  the difference in place is 64 (s - d): the high half of its
//          product with 32 w is the increment, shifted up to bit 6;
//   blue   the difference in place is 2 (s - d): its product with w shifted
//          down by 5, bit 0 cleared, is the increment in place.
// Below's fields plus the three increments is the blended pixel: every
// channel's sum lies in 0..31, so the borrows of negative increments cancel.
QM_WIDE_CLONES void normal_row_portable(uint16_t* o, const uint16_t* d, const uint16_t* s, int n, uint16_t wt,
                                         uint16_t key)
{
    const int16_t w_red = int16_t(wt << 6), w_green = int16_t(wt << 5), w_blue = int16_t(wt);
    loop_lines(o, d, s, n, [=](uint16_t dp, uint16_t sp) {
        const int16_t dr = int16_t((sp >> 11) - (dp >> 11));
        const uint16_t inc_r = uint16_t((dr * w_red) & 0xF800);
        const int16_t dg = int16_t((sp & kGreen) - (dp & kGreen));
        const uint16_t inc_g = uint16_t(int16_t((int32_t(dg) * w_green) >> 16) << 6);
        const int16_t db = int16_t((sp & kBlue) - (dp & kBlue));
        const uint16_t inc_b = uint16_t(int16_t(int16_t(db * w_blue) >> 5) & ~1);
        const uint16_t blended = uint16_t((dp & 0xFFFE) + inc_r + inc_g + inc_b);
        return sp == key ? dp : blended;
    });
}

// Reading ahead pays from a few rows on, even in the last-level cache; the
// composite is written around the cache only when the run is larger than it
// (every raster of it 8 MB or more) and is not also read.
constexpr int kFetchedRun = 1 << 12;
constexpr int kStreamedRun = 1 << 22;

inline Stores stores_for(const uint16_t* o, const uint16_t* d, int n)
{
    if (n < kFetchedRun)
        return Stores::cached;
    return o != d && n >= kStreamedRun ? Stores::streamed : Stores::fetched;
}

void normal_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n, uint16_t wt, uint16_t key)
{
    if (wide_rows_available())
        normal_row_wide(o, d, s, n, wt, key, stores_for(o, d, n));
    else
        normal_row_portable(o, d, s, n, wt, key);
}

void mask_row(uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n)
{
    if (wide_rows_available())
        mask_row_wide(o, d, m, u, n, stores_for(o, d, n));
    else
        mask_row_portable(o, d, m, u, n);
}

// (d * 64) / (63 - 2 s) in single precision is exact after truncation: the
// numerator is below 2^11 and a quotient that is not whole lies at least
// 1/63 away from the next integer, far beyond the rounding error.
QM_VECTOR_CLONES void dodge_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n)
{
    loop(o, d, s, n, [](uint16_t dp, uint16_t sp) {
        int out = 0;
        for (int k = 11; k >= 1; k -= 5) {
            float q = float(((dp >> k) & 31) * 64) / float(63 - 2 * ((sp >> k) & 31));
            out |= std::min(int(q), 31) << k;
        }
        return uint16_t(out);
    });
}

} // namespace qm_composite_rows

void LayeredPainter::updateRect(const ZuRect& r)
{
    // An empty rectangle changed nothing; a floating block would otherwise be
    // placed again over the layers above it.
    if (layers.empty() || r.w <= 0 || r.h <= 0)
        return;
    SketchPainter* bottom = layers[0];
    // The bottom layer is not copied up front: the first method above it reads
    // it directly, which spares one pass over the region. below_raster is where
    // the pixels under the next layer are until then.
    SketchPainter* below_raster = this;
    if (bottom->showing) {
        below_raster = bottom;
    } else {
        // The same pair-widened region as the methods above it read, so that no
        // column is left holding an earlier composite.
        Walk w = walk_of(*this, r);
        if (!w.empty()) {
            uint16_t paper = pack_color(bottom->paper_color);
            for (int y = w.y0; y <= w.y1; ++y)
                std::fill_n(buf + get_index(w.x0, y), w.cols, paper);
        }
    }
    auto settle = [&] {
        if (below_raster != this)
            update_rect_copy(below_raster->buf, r);
        below_raster = this;
    };
    if (shows_clipboard && clipboard.source == bottom && clipboard.floating) {
        settle();
        update_rect_clipboard();
    }

    const int count = numOfLayers();
    for (int i = 1; i < count; ++i) {
        SketchPainter* layer = layers[i];
        if (!layer->showing)
            continue;
        const uint16_t* below = below_raster->buf;
        switch (layer->composition_method) {
        case kCompMin:
            update_rect_min(below, layer->buf, r);
            break;
        case kCompMul:
            update_rect_mul(below, layer->buf, r);
            break;
        case kCompSat:
            update_rect_sat(below, layer->buf, r);
            break;
        case kCompColor:
            update_rect_col(below, layer->buf, r);
            break;
        case kCompNormal:
            update_rect_normal(below_raster, layer, r);
            break;
        case kCompMax:
            update_rect_max(below, layer->buf, r);
            break;
        case kCompMask:
        case kCompAlpha:
            if (i + 1 < count) {
                // The layer above is consumed here, whatever its own flags say.
                update_rect_mask(below, layer->buf, layers[i + 1]->buf, r);
                ++i;
            } else {
                update_rect_normal(below_raster, layer, r);
            }
            break;
        case kCompScreen:
            update_rect_screen(below, layer->buf, r);
            break;
        case kCompDodge:
            update_rect_dodge(below, layer->buf, r);
            break;
        default:
            settle();
            break;
        }
        below_raster = this;
        if (shows_clipboard && clipboard.source == layers[i])
            update_rect_clipboard();
    }
    settle();
}

void LayeredPainter::update_rect_copy(const uint16_t* src, const ZuRect& r)
{
    Walk w = walk_of(*this, r);
    if (w.empty())
        return;
    for (int y = w.y0; y <= w.y1; ++y) {
        int32_t at = get_index(w.x0, y);
        if (src + at != buf + at)
            std::memcpy(buf + at, src + at, size_t(w.cols) * sizeof(uint16_t));
    }
}

namespace {

// Runs a row kernel over the walked region: kernel(composite row, pixels
// below, offset of the row's first pixel, count).
template <class Kernel>
void each_row(LayeredPainter& lp, const uint16_t* below, const ZuRect& r, Kernel kernel)
{
    Walk w = walk_of(lp, r);
    if (w.empty())
        return;
    // Whole rows of an even width follow each other without a gap and keep
    // their pixel pairs: one run, with no per-row start and end.
    if (w.cols == lp.width && w.cols % 2 == 0) {
        int32_t at = lp.get_index(0, w.y0);
        kernel(lp.buf + at, below + at, at, w.cols * (w.y1 - w.y0 + 1));
        return;
    }
    for (int y = w.y0; y <= w.y1; ++y) {
        int32_t at = lp.get_index(w.x0, y);
        kernel(lp.buf + at, below + at, at, w.cols);
    }
}

} // namespace

void LayeredPainter::update_rect_min(const uint16_t* below, const uint16_t* layer, const ZuRect& r)
{
    each_row(*this, below, r, [layer](uint16_t* o, const uint16_t* d, int32_t at, int n) {
        qm_composite_rows::min_row(o, d, layer + at, n);
    });
}

void LayeredPainter::update_rect_max(const uint16_t* below, const uint16_t* layer, const ZuRect& r)
{
    each_row(*this, below, r, [layer](uint16_t* o, const uint16_t* d, int32_t at, int n) {
        qm_composite_rows::max_row(o, d, layer + at, n);
    });
}

void LayeredPainter::update_rect_mul(const uint16_t* below, const uint16_t* layer, const ZuRect& r)
{
    each_row(*this, below, r, [layer](uint16_t* o, const uint16_t* d, int32_t at, int n) {
        qm_composite_rows::mul_row(o, d, layer + at, n);
    });
}

void LayeredPainter::update_rect_screen(const uint16_t* below, const uint16_t* layer, const ZuRect& r)
{
    each_row(*this, below, r, [layer](uint16_t* o, const uint16_t* d, int32_t at, int n) {
        qm_composite_rows::screen_row(o, d, layer + at, n);
    });
}

// Hue and chroma from the layer, luminance from below. No transparent key:
// white (chroma 0) turns what lies below grey.
void LayeredPainter::update_rect_col(const uint16_t* below, const uint16_t* layer, const ZuRect& r)
{
    each_row(*this, below, r, [layer](uint16_t* o, const uint16_t* d, int32_t at, int n) {
        qm_composite_rows::color_row(o, d, layer + at, n);
    });
}

// Chroma from the layer, hue and luminance from below.
void LayeredPainter::update_rect_sat(const uint16_t* below, const uint16_t* layer, const ZuRect& r)
{
    each_row(*this, below, r, [layer](uint16_t* o, const uint16_t* d, int32_t at, int n) {
        qm_composite_rows::saturation_row(o, d, layer + at, n);
    });
}

void LayeredPainter::update_rect_dodge(const uint16_t* below, const uint16_t* layer, const ZuRect& r)
{
    each_row(*this, below, r, [layer](uint16_t* o, const uint16_t* d, int32_t at, int n) {
        qm_composite_rows::dodge_row(o, d, layer + at, n);
    });
}

void LayeredPainter::update_rect_mask(const uint16_t* below, const uint16_t* mask_layer, const uint16_t* above,
                                      const ZuRect& r)
{
    each_row(*this, below, r, [mask_layer, above](uint16_t* o, const uint16_t* d, int32_t at, int n) {
        qm_composite_rows::mask_row(o, d, mask_layer + at, above + at, n);
    });
}

uint16_t LayeredPainter::update_over16(uint16_t d, uint16_t s, uint16_t t, unsigned w)
{
    if (s == t)
        return d;
    uint32_t v = pixel_to_spread(d) * (32 - w) + pixel_to_spread(s) * w;
    return spread_to_pixel32(v);
}

void LayeredPainter::update_rect_normal(SketchPainter* below, SketchPainter* layer, const ZuRect& r)
{
    // An opacity past 255 is not something callers pass; keep the weight whole.
    const uint16_t wt = uint16_t(std::min<uint32_t>((layer->alpha + 1) >> 3, 32));
    const uint16_t key = pack_color(layer->pen.paperColor());
    const uint16_t* s = layer->buf;
    each_row(*this, below->buf, r, [s, wt, key](uint16_t* o, const uint16_t* d, int32_t at, int n) {
        qm_composite_rows::normal_row(o, d, s + at, n, wt, key);
    });
}

void LayeredPainter::update_rect_clipboard()
{
    if (!clipboard.floating)
        return;
    ZuPair at(clipboard.x, clipboard.y);
    SketchPainter::pasteClipboard(at);
    // The paste ends floating; the block is still being placed.
    clipboard.floating = true;
}
