// The compositor against a plain reference: every method written per pixel and
// per channel from its formula, compared bit for bit over random stacks and
// random rectangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/rgb_hsv.h"
#include "engine/sketchpainter.h"
#include "layers/composite_rows.h"
#include "layers/layeredpainter.h"

namespace {

unsigned ch(uint16_t p, int k) { return (p >> k) & 31u; }  // k = 11, 6, 1
constexpr int kShifts[3] = {11, 6, 1};

uint16_t ref_min(uint16_t d, uint16_t s, bool max)
{
    unsigned out = 0;
    for (int k : kShifts)
        out |= (max ? std::max(ch(d, k), ch(s, k)) : std::min(ch(d, k), ch(s, k))) << k;
    return uint16_t(out);
}

// Multiply of one channel of a pixel pair; the upper pixel takes a carry when
// the cross terms of the packed product reach 2^21.
void ref_mul_channel(unsigned dl, unsigned dh, unsigned sl, unsigned sh, unsigned& lo, unsigned& hi)
{
    lo = ((dl + 1) * sl) >> 5;
    unsigned long long rest = (unsigned long long)(dh + 1) * sl * 1024 + (unsigned long long)(dl + 1) * sh * 2048 +
                              (unsigned long long)(dl + 1) * sl;
    unsigned c = rest >= (1u << 21) ? 1 : 0;
    hi = ((dh + 1) * sh + c) >> 5;
}

// Results for the pixel pair (dl, dh) / (sl, sh); has_hi false for a lone pixel.
void ref_mul(uint16_t dl, uint16_t dh, uint16_t sl, uint16_t sh, bool screen, uint16_t& ol, uint16_t& oh)
{
    unsigned rl = 0, rh = 0;
    for (int k : kShifts) {
        unsigned a = ch(dl, k), b = ch(dh, k), c = ch(sl, k), e = ch(sh, k);
        unsigned lo, hi;
        if (screen) {
            ref_mul_channel(31 - a, 31 - b, 31 - c, 31 - e, lo, hi);
            lo = 31 - lo;
            hi = 31 - hi;
        } else {
            ref_mul_channel(a, b, c, e, lo, hi);
        }
        rl |= lo << k;
        rh |= hi << k;
    }
    // Screen complements the whole word: its flag bits come out set.
    ol = uint16_t(rl | (screen ? 1 : 0));
    oh = uint16_t(rh | (screen ? 1 : 0));
}

uint16_t ref_mask(uint16_t d, uint16_t m, uint16_t u)
{
    unsigned out = 0;
    for (int k : kShifts) {
        unsigned w = ch(m, k) <= 15 ? ch(m, k) : ch(m, k) + 1;
        out |= ((w * ch(d, k) + (32 - w) * ch(u, k)) >> 5) << k;
    }
    return uint16_t(out);
}

uint16_t ref_normal(uint16_t d, uint16_t s, uint16_t key, unsigned alpha)
{
    if (s == key)
        return d;
    unsigned w = (alpha + 1) >> 3;
    unsigned out = 0;
    for (int k : kShifts)
        out |= ((ch(d, k) * (32 - w) + ch(s, k) * w) >> 5) << k;
    return uint16_t(out);
}

uint16_t ref_dodge(uint16_t d, uint16_t s)
{
    unsigned out = 0;
    for (int k : kShifts) {
        unsigned q = (ch(d, k) * 64) / (63 - 2 * ch(s, k));
        out |= std::min(q, 31u) << k;
    }
    return uint16_t(out);
}

uint16_t ref_hcl(uint16_t d, uint16_t s, bool color)
{
    RGB_HSV below, layer;
    below.setPacked(d);
    layer.setPacked(s);
    RGB_HSV out;
    out.setHCL(color ? layer.hue() : below.hue(), layer.chroma(), below.luminance());
    return out.packed();
}

// The whole of updateRect, plainly: region, bottom layer, then each layer.
void reference_update(const LayeredPainter& lp, const ZuRect& r, std::vector<uint16_t>& comp)
{
    const int W = lp.width, H = lp.height;
    if (r.w <= 0 || r.h <= 0)
        return;  // empty: nothing is composited, not even the pair its corner is clamped to
    int x0 = std::clamp(r.x, 0, W - 1), y0 = std::clamp(r.y, 0, H - 1);
    int x1 = std::clamp(r.x + r.w - 1, 0, W - 1), y1 = std::clamp(r.y + r.h - 1, 0, H - 1);
    x0 &= ~1;
    if (x1 < x0 || y1 < y0)
        return;
    int xe = std::min(x0 + 2 * ((x1 - x0 + 2) / 2), W);  // one past the last column walked

    auto at = [&](int x, int y) { return size_t(y) * W + x; };
    const auto& L = lp.layers;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x < xe; ++x)
            comp[at(x, y)] = L[0]->showing ? L[0]->buf[at(x, y)] : SketchPainter::pack_color(L[0]->paper_color);

    for (size_t i = 1; i < L.size(); ++i) {
        const SketchPainter* l = L[i];
        if (!l->showing)
            continue;
        int m = l->composition_method;
        const SketchPainter* above = nullptr;
        if (m == kCompMask || m == kCompAlpha) {
            if (i + 1 < L.size())
                above = L[++i];
            else
                m = kCompNormal;
        }
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x < xe; ++x) {
                uint16_t& d = comp[at(x, y)];
                uint16_t s = l->buf[at(x, y)];
                switch (m) {
                case kCompMin:
                case kCompMax:
                    d = ref_min(d, s, m == kCompMax);
                    break;
                case kCompMul:
                case kCompScreen:
                    if (x % 2 == 0) {
                        bool pair = x + 1 < xe;
                        uint16_t dh = pair ? comp[at(x + 1, y)] : 0, sh = pair ? l->buf[at(x + 1, y)] : 0;
                        uint16_t ol, oh;
                        ref_mul(d, dh, s, sh, m == kCompScreen, ol, oh);
                        d = ol;
                        if (pair)
                            comp[at(x + 1, y)] = oh;
                    }
                    break;
                case kCompSat:
                case kCompColor:
                    d = ref_hcl(d, s, m == kCompColor);
                    break;
                case kCompNormal:
                    d = ref_normal(d, s, SketchPainter::pack_color(l->pen.paperColor()), l->alpha);
                    break;
                case kCompMask:
                case kCompAlpha:
                    d = ref_mask(d, s, above->buf[at(x, y)]);
                    break;
                case kCompDodge:
                    d = ref_dodge(d, s);
                    break;
                default:
                    break;
                }
            }
        }
    }
}

std::string hex(uint16_t v)
{
    char b[8];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

// Names the first few differing pixels with both values.
::testing::AssertionResult same_pixels(const std::vector<uint16_t>& want, const uint16_t* got, int W, int H)
{
    std::ostringstream out;
    int bad = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint16_t w = want[size_t(y) * W + x], g = got[size_t(y) * W + x];
            if (w != g && bad++ < 5)
                out << " pixel (" << x << ", " << y << "): expected " << hex(w) << ", got " << hex(g) << ";";
        }
    if (!bad)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels differ:" << out.str();
}

std::string describe(const LayeredPainter& lp, const ZuRect& r)
{
    std::ostringstream out;
    out << "rect (" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "), layers:";
    for (const SketchPainter* l : lp.layers)
        out << " [m" << l->composition_method << " a" << l->alpha << (l->showing ? "" : " hidden") << "]";
    return out.str();
}

class CompositeReference : public ::testing::Test {
protected:
    std::mt19937 rng{12345};

    uint16_t pixel() { return uint16_t(rng()); }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Random pixels, mixed with white, black, the layer's key and bright
    // pixels so that the special cases are hit often.
    void scribble(SketchPainter* l)
    {
        const uint16_t specials[] = {0xFFFE, 0x0000, SketchPainter::pack_color(l->pen.paperColor()), 0xFFFF, 0x0001};
        for (int i = 0; i < l->width * l->height; ++i) {
            switch (between(0, 4)) {
            case 0:
                l->buf[i] = specials[between(0, 4)];
                break;
            case 1:  // bright: the upper-pixel carry of mul and screen needs large channels
                l->buf[i] = uint16_t(between(20, 31) << 11 | between(20, 31) << 6 | between(20, 31) << 1);
                break;
            default:
                l->buf[i] = pixel();
            }
        }
    }

    ZuRect random_rect(int W, int H)
    {
        switch (between(0, 5)) {
        case 0:  // wholly outside, any side
            return ZuRect(between(-40, -10) + (between(0, 1) ? W + 50 : 0), between(-30, H + 30), between(1, 12),
                          between(1, 12));
        case 1:  // the whole canvas and more
            return ZuRect(-3, -3, W + 6, H + 6);
        default:
            return ZuRect(between(-6, W + 2), between(-6, H + 2), between(-2, W), between(-2, H));
        }
    }

    void check_stack(LayeredPainter& lp, int rects)
    {
        const int W = lp.width, H = lp.height;
        for (int k = 0; k < rects; ++k) {
            // Stale composite content shows any pixel the method skipped or redid.
            for (int i = 0; i < W * H; ++i)
                lp.buf[i] = pixel();
            std::vector<uint16_t> want(lp.buf, lp.buf + W * H);
            ZuRect r = random_rect(W, H);
            reference_update(lp, r, want);
            lp.updateRect(r);
            ASSERT_TRUE(same_pixels(want, lp.buf, W, H)) << describe(lp, r);
        }
    }
};

// Each method alone over a random bottom layer, including the carries of
// mul and screen and the flag bits of every input.
TEST_F(CompositeReference, EveryMethodMatchesItsFormulaBitForBit)
{
    for (int method = 0; method < kNumCompositionMethods; ++method) {
        SCOPED_TRACE("method " + std::to_string(method));
        LayeredPainter lp(48, 14);
        lp.createLayer();
        lp.createLayer();
        lp.layers[1]->composition_method = method;
        lp.layers[1]->alpha = unsigned(between(0, 255));
        lp.layers[1]->setPaperColor(ZuColor(between(0, 255), between(0, 255), between(0, 255)));
        lp.layers[2]->composition_method = kCompNormal;
        for (SketchPainter* l : lp.layers)
            scribble(l);
        check_stack(lp, 60);
    }
}

// Whole random stacks: hidden layers, a hidden bottom, mask layers at the top
// or under hidden layers, unknown codes.
TEST_F(CompositeReference, RandomStacksMatchTheReference)
{
    const int sizes[][2] = {{32, 10}, {16, 16}, {64, 6}, {30, 7}};
    for (int round = 0; round < 120; ++round) {
        const int* size = sizes[round % 4];
        LayeredPainter lp(size[0], size[1]);
        int count = between(1, 5);
        while (lp.numOfLayers() < count)
            lp.createLayer();
        for (SketchPainter* l : lp.layers) {
            int m = between(0, 11);
            l->composition_method = m == 10 ? -1 : m == 11 ? 42 : m;
            l->alpha = unsigned(between(0, 255));
            l->showing = between(0, 4) != 0;
            l->setPaperColor(ZuColor(between(0, 255), between(0, 255), between(0, 255)));
            scribble(l);
        }
        check_stack(lp, 8);
    }
}

// A canvas of odd width: the last pair would run into the next row, so the
// walk stops at the row's end (and ASan watches the last row).
TEST_F(CompositeReference, OddWidthStaysInsideEachRow)
{
    for (int method = 0; method < kNumCompositionMethods; ++method) {
        SCOPED_TRACE("method " + std::to_string(method));
        LayeredPainter lp(15, 6);
        lp.createLayer();
        lp.createLayer();
        lp.layers[1]->composition_method = method;
        for (SketchPainter* l : lp.layers)
            scribble(l);
        check_stack(lp, 20);
    }
}

// A partial update of a fully composited canvas changes nothing: no column
// of the widened region may be composited over its own earlier result.
TEST_F(CompositeReference, PartialUpdateEqualsFullUpdate)
{
    for (int round = 0; round < 60; ++round) {
        LayeredPainter lp(32, 8);
        lp.createLayer();
        lp.createLayer();
        for (SketchPainter* l : lp.layers) {
            l->composition_method = between(0, 9);
            scribble(l);
        }
        lp.layers[0]->showing = round % 2 == 0;
        lp.updateRect(lp.wholeCanvas());
        std::vector<uint16_t> full(lp.buf, lp.buf + 32 * 8);
        ZuRect r(between(-2, 31), between(-2, 7), between(1, 9), between(1, 5));
        lp.updateRect(r);
        ASSERT_TRUE(same_pixels(full, lp.buf, 32, 8)) << describe(lp, r);
    }
}

// ---------------------------------------------------------------------------
// Every input, where that is affordable: the fast kernels are exact only if
// no combination of channels escapes them.

// Multiply and screen depend, per channel, on the four 5-bit values of a pixel
// pair; all 2^20 combinations, three to a pair (one per channel).
TEST(CompositeExhaustive, MulAndScreenForEveryChannelQuadruple)
{
    const int W = 1024, H = 512;
    for (int method : {kCompMul, kCompScreen}) {
        LayeredPainter lp(W, H);
        lp.createLayer();
        lp.layers[1]->composition_method = method;
        SketchPainter* below = lp.layers[0];
        SketchPainter* layer = lp.layers[1];
        for (unsigned pass = 0; pass < 2; ++pass) {
            for (unsigned pair = 0; pair < unsigned(W * H / 2); ++pair) {
                unsigned dl = 0, dh = 0, sl = 0, sh = 0;
                for (int c = 0; c < 3; ++c) {
                    unsigned q = ((pass * unsigned(W * H / 2) + pair) * 3 + unsigned(c)) & 0xFFFFF;
                    int k = kShifts[c];
                    dl |= (q & 31) << k;
                    dh |= ((q >> 5) & 31) << k;
                    sl |= ((q >> 10) & 31) << k;
                    sh |= ((q >> 15) & 31) << k;
                }
                // Flag bits set on some inputs: they must not matter.
                below->buf[2 * pair] = uint16_t(dl | (pair & 1));
                below->buf[2 * pair + 1] = uint16_t(dh | ((pair >> 1) & 1));
                layer->buf[2 * pair] = uint16_t(sl | ((pair >> 2) & 1));
                layer->buf[2 * pair + 1] = uint16_t(sh | ((pair >> 3) & 1));
            }
            lp.updateRect(lp.wholeCanvas());
            for (unsigned pair = 0; pair < unsigned(W * H / 2); ++pair) {
                uint16_t ol, oh;
                ref_mul(below->buf[2 * pair], below->buf[2 * pair + 1], layer->buf[2 * pair],
                        layer->buf[2 * pair + 1], method == kCompScreen, ol, oh);
                if (lp.buf[2 * pair] != ol || lp.buf[2 * pair + 1] != oh)
                    FAIL() << "method " << method << ": below " << hex(below->buf[2 * pair]) << " "
                           << hex(below->buf[2 * pair + 1]) << ", layer " << hex(layer->buf[2 * pair]) << " "
                           << hex(layer->buf[2 * pair + 1]) << ": expected " << hex(ol) << " " << hex(oh)
                           << ", got " << hex(lp.buf[2 * pair]) << " " << hex(lp.buf[2 * pair + 1]);
            }
        }
    }
}

// Color takes hue and chroma from the layer and only the luminance from
// below: every layer pixel over one pixel of each luminance there is.
// Saturation takes only the chroma from the layer (a multiple of 8): every
// pixel below under a layer of each chroma.
TEST(CompositeExhaustive, ColorAndSaturationAgreeWithTheColorModelEverywhere)
{
    const int W = 256, H = 128;  // one pixel for each of the 32768 colors
    std::mt19937 rng(7);
    std::vector<std::vector<uint16_t>> by_luminance(256), by_chroma(32);
    for (unsigned i = 0; i < 32768; ++i) {
        RGB_HSV c;
        c.setPacked(uint16_t(i << 1));
        by_luminance[c.luminance()].push_back(uint16_t(i << 1));
        by_chroma[c.chroma() / 8].push_back(uint16_t(i << 1));
    }
    auto any_of_them = [&rng](const std::vector<uint16_t>& v) {
        return uint16_t(v[rng() % v.size()] | (rng() & 1));
    };

    LayeredPainter lp(W, H);
    lp.createLayer();
    SketchPainter* below = lp.layers[0];
    SketchPainter* layer = lp.layers[1];

    layer->composition_method = kCompColor;
    for (int i = 0; i < W * H; ++i)
        layer->buf[i] = uint16_t(i << 1 | (i >> 3 & 1));
    for (const auto& group : by_luminance) {
        if (group.empty())
            continue;
        uint16_t d = any_of_them(group);
        std::fill_n(below->buf, W * H, d);
        lp.updateRect(lp.wholeCanvas());
        for (int i = 0; i < W * H; ++i)
            if (lp.buf[i] != ref_hcl(d, layer->buf[i], true))
                FAIL() << "color: below " << hex(d) << ", layer " << hex(layer->buf[i]) << ": expected "
                       << hex(ref_hcl(d, layer->buf[i], true)) << ", got " << hex(lp.buf[i]);
    }

    layer->composition_method = kCompSat;
    for (int i = 0; i < W * H; ++i)
        below->buf[i] = uint16_t(i << 1 | (i >> 5 & 1));
    for (const auto& group : by_chroma) {
        if (group.empty())
            continue;
        uint16_t s = any_of_them(group);
        std::fill_n(layer->buf, W * H, s);
        lp.updateRect(lp.wholeCanvas());
        for (int i = 0; i < W * H; ++i)
            if (lp.buf[i] != ref_hcl(below->buf[i], s, false))
                FAIL() << "saturation: below " << hex(below->buf[i]) << ", layer " << hex(s) << ": expected "
                       << hex(ref_hcl(below->buf[i], s, false)) << ", got " << hex(lp.buf[i]);
    }
}

// ---------------------------------------------------------------------------
// The row kernels alone, over runs that start and end anywhere: pieces of 1
// to 95 pixels, so that every start within a cache line and every length of
// the vector loops' leftovers come up, in place (below is the composite
// itself) and apart.

// Runs row(o, d, at, n) over the whole of below in pieces; out receives the
// result. In place, out starts as a copy of below and d is out.
template <class Row>
void by_pieces(std::vector<uint16_t>& out, const std::vector<uint16_t>& below, bool in_place, Row row)
{
    const int total = int(below.size());
    out = in_place ? below : std::vector<uint16_t>(below.size(), 0x5A5A);
    for (int at = 0, k = 0; at < total; ++k) {
        const int n = std::min(1 + (k * 37) % 95, total - at);
        row(out.data() + at, (in_place ? out.data() : below.data()) + at, at, n);
        at += n;
    }
}

// Names the first pixel where got differs from want(i), with its inputs.
template <class Want, class Inputs>
::testing::AssertionResult row_matches(const std::vector<uint16_t>& got, Want want, Inputs inputs)
{
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want(i))
            return ::testing::AssertionFailure() << "pixel " << i << " (" << inputs(i) << "): expected "
                                                 << hex(want(i)) << ", got " << hex(got[i]);
    return ::testing::AssertionSuccess();
}

// Every 16-bit value once, in a scattered order (an odd multiplier permutes them).
std::vector<uint16_t> scattered(size_t n, unsigned salt)
{
    std::vector<uint16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint16_t(unsigned(i) * 40503u + salt);
    return v;
}

// Normal and mask have a portable kernel and an AVX-512 one, which reads
// ahead and may write around the cache; the entry point picks one by the
// machine and the run's length. Each is checked on its own (the wide ones are
// the portable ones again on a machine without AVX-512).
using qm_composite_rows::Stores;

struct NormalKernel {
    const char* name;
    void (*row)(uint16_t*, const uint16_t*, const uint16_t*, int, uint16_t, uint16_t);
};

const NormalKernel kNormalKernels[] = {
    {"normal_row", qm_composite_rows::normal_row},
    {"portable", qm_composite_rows::normal_row_portable},
    {"wide cached",
     [](uint16_t* o, const uint16_t* d, const uint16_t* s, int n, uint16_t wt, uint16_t key) {
         qm_composite_rows::normal_row_wide(o, d, s, n, wt, key, Stores::cached);
     }},
    {"wide fetched",
     [](uint16_t* o, const uint16_t* d, const uint16_t* s, int n, uint16_t wt, uint16_t key) {
         qm_composite_rows::normal_row_wide(o, d, s, n, wt, key, Stores::fetched);
     }},
    {"wide streamed",
     [](uint16_t* o, const uint16_t* d, const uint16_t* s, int n, uint16_t wt, uint16_t key) {
         qm_composite_rows::normal_row_wide(o, d, s, n, wt, key, Stores::streamed);
     }},
};

struct MaskKernel {
    const char* name;
    void (*row)(uint16_t*, const uint16_t*, const uint16_t*, const uint16_t*, int);
};

const MaskKernel kMaskKernels[] = {
    {"mask_row", qm_composite_rows::mask_row},
    {"portable", qm_composite_rows::mask_row_portable},
    {"wide cached",
     [](uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n) {
         qm_composite_rows::mask_row_wide(o, d, m, u, n, Stores::cached);
     }},
    {"wide fetched",
     [](uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n) {
         qm_composite_rows::mask_row_wide(o, d, m, u, n, Stores::fetched);
     }},
    {"wide streamed",
     [](uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n) {
         qm_composite_rows::mask_row_wide(o, d, m, u, n, Stores::streamed);
     }},
};

// Every layer pixel (flag bit included) at every weight, with a key that
// occurs once; then a key that occurs at every third pixel, beside pixels
// that differ from it only in the flag bit, which must blend.
TEST(CompositeRows, NormalForEveryLayerPixelWeightAndKey)
{
    std::vector<uint16_t> every(65536), out;
    for (unsigned i = 0; i < 65536; ++i)
        every[i] = uint16_t(i);
    const std::vector<uint16_t> below = scattered(65536, 12345);
    const std::vector<uint16_t> below_short(below.begin(), below.begin() + 6001);
    std::vector<uint16_t> keyed(6001);
    for (uint16_t wt = 0; wt <= 32; ++wt) {
        const unsigned alpha = wt ? 8u * wt - 1 : 0;  // what update_rect_normal turns into wt
        const uint16_t key = uint16_t(wt * 2053u);
        for (size_t i = 0; i < keyed.size(); ++i)
            keyed[i] = i % 3 == 0 ? key : i % 3 == 1 ? uint16_t(key ^ 1) : uint16_t(i * 7919u);

        const std::pair<const std::vector<uint16_t>*, const std::vector<uint16_t>*> runs[] = {{&every, &below},
                                                                                           {&keyed, &below_short}};
        for (const NormalKernel& kernel : kNormalKernels)
            for (int run = 0; run < 2; ++run) {
                const std::vector<uint16_t>& layer = *runs[run].first;
                const std::vector<uint16_t>& d = *runs[run].second;
                const bool in_place = (wt + unsigned(run)) % 2 == 0;
                by_pieces(out, d, in_place, [&](uint16_t* o, const uint16_t* dd, int at, int n) {
                    kernel.row(o, dd, layer.data() + at, n, wt, key);
                });
                ASSERT_TRUE(row_matches(
                    out, [&](size_t i) { return ref_normal(d[i], layer[i], key, alpha); },
                    [&](size_t i) {
                        return std::string(kernel.name) + ": below " + hex(d[i]) + ", layer " + hex(layer[i]) +
                               ", weight " + std::to_string(wt) + ", key " + hex(key) +
                               (in_place ? ", in place" : ", apart");
                    }));
            }
    }
}

// Each channel of the result depends on that channel of below, mask and
// above alone: every one of the 2^15 triples, in each channel, with the
// flag bits of all three inputs set and clear.
TEST(CompositeRows, MaskForEveryChannelTriple)
{
    const size_t N = 32768 * 2;
    std::vector<uint16_t> below(N), mask(N), above(N), out;
    for (unsigned i = 0; i < N; ++i) {
        const unsigned q[3] = {i & 0x7FFF, (i ^ 0x5555) & 0x7FFF, (i * 3) & 0x7FFF};
        unsigned d = 0, m = 0, u = 0;
        for (int c = 0; c < 3; ++c) {
            m |= (q[c] & 31) << kShifts[c];
            d |= ((q[c] >> 5) & 31) << kShifts[c];
            u |= ((q[c] >> 10) & 31) << kShifts[c];
        }
        const unsigned flags = i >> 13;  // all eight mixes over the run
        below[i] = uint16_t(d | (flags & 1));
        mask[i] = uint16_t(m | ((flags >> 1) & 1));
        above[i] = uint16_t(u | ((flags >> 2) & 1));
    }
    for (const MaskKernel& kernel : kMaskKernels)
        for (bool in_place : {true, false}) {
            by_pieces(out, below, in_place, [&](uint16_t* o, const uint16_t* d, int at, int n) {
                kernel.row(o, d, mask.data() + at, above.data() + at, n);
            });
            ASSERT_TRUE(row_matches(
                out, [&](size_t i) { return ref_mask(below[i], mask[i], above[i]); },
                [&](size_t i) {
                    return std::string(kernel.name) + ": below " + hex(below[i]) + ", mask " + hex(mask[i]) +
                           ", above " + hex(above[i]) + (in_place ? ", in place" : ", apart");
                }));
        }
}

// Color and saturation written in place as well as apart, over every layer
// pixel (the exhaustive test above goes through updateRect, which composites
// the bottom layer apart).
TEST(CompositeRows, ColorAndSaturationInPlaceAndApart)
{
    std::vector<uint16_t> layer(65536), out;
    for (unsigned i = 0; i < 65536; ++i)
        layer[i] = uint16_t(i);
    const std::vector<uint16_t> below = scattered(65536, 777);
    for (bool color : {true, false})
        for (bool in_place : {true, false}) {
            by_pieces(out, below, in_place, [&](uint16_t* o, const uint16_t* d, int at, int n) {
                if (color)
                    qm_composite_rows::color_row(o, d, layer.data() + at, n);
                else
                    qm_composite_rows::saturation_row(o, d, layer.data() + at, n);
            });
            ASSERT_TRUE(row_matches(
                out, [&](size_t i) { return ref_hcl(below[i], layer[i], color); },
                [&](size_t i) {
                    return std::string(color ? "color" : "saturation") + ": below " + hex(below[i]) + ", layer " +
                           hex(layer[i]) + (in_place ? ", in place" : ", apart");
                }));
        }
}

// ---------------------------------------------------------------------------
// Worked examples

struct PairCase {
    const char* name;
    int method;
    uint16_t below_lo, below_hi;  // composite (bottom layer) pixels at columns 0, 1
    uint16_t layer_lo, layer_hi;
    uint16_t want_lo, want_hi;
};

uint16_t rgb5(unsigned r, unsigned g, unsigned b) { return uint16_t(r << 11 | g << 6 | b << 1); }

class CompositeExample : public ::testing::TestWithParam<PairCase> {};

TEST_P(CompositeExample, GivesTheStatedPixels)
{
    const PairCase& c = GetParam();
    LayeredPainter lp(16, 2);
    lp.createLayer();
    lp.layers[0]->buf[0] = c.below_lo;
    lp.layers[0]->buf[1] = c.below_hi;
    lp.layers[1]->composition_method = c.method;
    lp.layers[1]->alpha = 127;
    lp.layers[1]->buf[0] = c.layer_lo;
    lp.layers[1]->buf[1] = c.layer_hi;
    lp.updateRect(0, 0, 2, 1);
    EXPECT_EQ(hex(lp.buf[0]), hex(c.want_lo));
    EXPECT_EQ(hex(lp.buf[1]), hex(c.want_hi));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, CompositeExample,
    ::testing::Values(
        PairCase{"NormalHalfRedOverBlack", kCompNormal, 0, 0, 0xF800, 0xFFFE, 0x7800, 0},
        PairCase{"MinWhiteKeepsBelow", kCompMin, 0x1234, 0xABCC, 0xFFFE, 0xFFFE, 0x1234, 0xABCC},
        PairCase{"MulWhiteOverWhite", kCompMul, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE},
        PairCase{"MulBlackAndHalf", kCompMul, 0, rgb5(15, 15, 15), 0xFFFE, 0xFFFE, 0, rgb5(15, 15, 15)},
        // d_hi 10, s_hi 29 and large lower pixels: the carry gives 10, not 9.
        PairCase{"MulUpperCarry", kCompMul, rgb5(31, 31, 31), rgb5(10, 10, 10), rgb5(31, 31, 31),
                 rgb5(29, 29, 29), rgb5(31, 31, 31), rgb5(10, 10, 10)},
        PairCase{"ScreenBlackStaysBlack", kCompScreen, 0, 0, 0, 0, 0x0001, 0x0001},
        PairCase{"ScreenWithWhiteIsWhite", kCompScreen, rgb5(3, 20, 9), 0xFFFE, 0xFFFE, rgb5(7, 0, 30), 0xFFFF,
                 0xFFFF},
        PairCase{"DodgeFullLayer", kCompDodge, rgb5(1, 0, 17), rgb5(31, 31, 31), 0xFFFE, 0xFFFE,
                 rgb5(31, 0, 31), 0xFFFE},
        PairCase{"DodgeEmptyLayer", kCompDodge, rgb5(31, 31, 31), rgb5(5, 0, 9), 0, 0, rgb5(31, 31, 31),
                 rgb5(5, 0, 9)},
        PairCase{"UnknownCodeLeavesBelow", 17, 0x1234, 0x4320, 0, 0, 0x1234, 0x4320}),
    [](const ::testing::TestParamInfo<PairCase>& i) { return std::string(i.param.name); });

// A layer over a screen result: the screen's flag bits are set, and an
// all-white min layer must still leave every column as it was.
TEST(CompositeMinMax, FlagBitsOfTheCompositeDoNotDecideTheChannels)
{
    LayeredPainter lp(16, 1);
    lp.createLayer();
    lp.createLayer();
    for (int x = 0; x < 16; ++x)
        lp.layers[0]->buf[x] = rgb5(x, 31 - x, 2 * x % 32);
    lp.layers[1]->composition_method = kCompScreen;
    lp.layers[1]->fill(ZuColor(0, 0, 0));
    lp.layers[2]->composition_method = kCompMin;
    lp.updateRect(lp.wholeCanvas());
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(hex(lp.buf[x]), hex(rgb5(x, 31 - x, 2 * x % 32))) << "column " << x;

    // max with black likewise keeps everything, and clears the flags.
    lp.layers[2]->composition_method = kCompMax;
    lp.layers[2]->fill(ZuColor(0, 0, 0));
    lp.updateRect(lp.wholeCanvas());
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(hex(lp.buf[x]), hex(rgb5(x, 31 - x, 2 * x % 32))) << "column " << x;
}

TEST(CompositeRegion, ARectangleOutsideTheCanvasTouchesOnlyTheCornerPair)
{
    LayeredPainter lp(16, 4);
    lp.layers[0]->fill(ZuColor(0, 0, 0));
    std::fill_n(lp.buf, 64, uint16_t(0x5554));
    lp.updateRect(-20, -20, 5, 5);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(lp.buf[i], (i < 2 ? 0 : 0x5554)) << "pixel (" << i % 16 << ", " << i / 16 << ")";
}

TEST(CompositeBottom, HiddenBottomShowsItsPaperUnderANormalLayer)
{
    LayeredPainter lp(16, 2);
    lp.createLayer();
    lp.layers[0]->setPaperColor(ZuColor(0, 0, 255));
    lp.layers[0]->showing = false;
    SketchPainter* top = lp.layers[1];
    top->composition_method = kCompNormal;
    top->alpha = 255;
    top->buf[3] = rgb5(31, 0, 0);
    lp.updateRect(lp.wholeCanvas());
    EXPECT_EQ(hex(lp.buf[3]), hex(rgb5(31, 0, 0)));
    EXPECT_EQ(hex(lp.buf[4]), hex(rgb5(0, 0, 31)));
}

// The mask rules: the layer above a mask is consumed whatever its flags say,
// a hidden mask lets that layer composite by its own method, and a mask on
// top composites as a normal layer.
TEST(CompositeMask, MaskLayersAndTheLayerAboveThem)
{
    LayeredPainter lp(16, 1);
    lp.createLayer();
    lp.createLayer();
    lp.layers[0]->fill(ZuColor(255, 255, 255));
    SketchPainter* mask = lp.layers[1];
    SketchPainter* above = lp.layers[2];
    mask->composition_method = kCompMask;
    mask->fill(ZuColor(0, 0, 0));  // black: the layer above shows fully
    mask->buf[1] = 0xFFFE;         // white: what lies below stays
    above->composition_method = kCompMin;
    above->fill(ZuColor(255, 0, 0));
    above->showing = false;

    lp.updateRect(lp.wholeCanvas());
    EXPECT_EQ(hex(lp.buf[0]), hex(rgb5(31, 0, 0))) << "hidden layer above a mask still shows through it";
    EXPECT_EQ(hex(lp.buf[1]), hex(0xFFFE));

    mask->showing = false;
    above->showing = true;
    above->composition_method = kCompMul;
    lp.updateRect(lp.wholeCanvas());
    EXPECT_EQ(hex(lp.buf[1]), hex(rgb5(31, 0, 0))) << "hidden mask: the layer above multiplies";

    // Mask on top: normal with the layer's opacity; black over white at alpha 255.
    lp.deleteLayer(2);
    mask->showing = true;
    mask->alpha = 255;
    mask->setPaperColor(ZuColor(255, 255, 255));  // fill made black its key
    lp.updateRect(lp.wholeCanvas());
    EXPECT_EQ(hex(lp.buf[0]), hex(0x0000));
    EXPECT_EQ(hex(lp.buf[1]), hex(0xFFFE)) << "white is the mask layer's paper: transparent";
}

TEST(CompositeClipboard, FloatingBlockShowsAboveItsLayerOnly)
{
    LayeredPainter lp(16, 4);
    lp.createLayer();
    lp.layers[0]->fill(ZuColor(0, 0, 0));
    ZuRect from(0, 0, 2, 2);
    lp.copyClipboard(from, 0);  // a black 2 x 2 block from the bottom layer
    SketchPainter::clipboard.x = 6;
    SketchPainter::clipboard.y = 1;
    SketchPainter::clipboard.floating = true;
    lp.layers[0]->fill(ZuColor(255, 255, 255));
    lp.layers[1]->composition_method = kCompMax;
    lp.layers[1]->fill(ZuColor(0, 0, 0));
    lp.layers[1]->buf[7 + 16] = rgb5(0, 31, 0);

    std::vector<uint16_t> bottom(lp.layers[0]->buf, lp.layers[0]->buf + 64);
    lp.updateRect(lp.wholeCanvas());
    EXPECT_TRUE(SketchPainter::clipboard.floating);
    EXPECT_EQ(hex(lp.buf[6 + 16]), hex(0));
    EXPECT_EQ(hex(lp.buf[7 + 16]), hex(rgb5(0, 31, 0))) << "the layer above is composited over the block";
    EXPECT_EQ(hex(lp.buf[8 + 16]), hex(0xFFFE));
    EXPECT_TRUE(std::equal(bottom.begin(), bottom.end(), lp.layers[0]->buf)) << "the layer itself is untouched";

    SketchPainter::clipboard.floating = false;
    SketchPainter::clipboard.source = nullptr;
}

} // namespace
