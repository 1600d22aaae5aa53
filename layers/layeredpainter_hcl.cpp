// Color and saturation: a pixel rebuilt from the hue, chroma and luminance of
// two others, with the same integers as RGB_HSV (hue, then setHCL) but no
// table, branch or integer division, so that the loops run in vector lanes.
//
// Every quotient is a float division of integers below 2^24, truncated. That
// is exact: when n / d is not whole it lies at least 1 / d below the next
// integer, and the division's rounding error, at most n / d * 2^-24, is
// smaller than that. (This file is built without trapping math, which lets
// the compiler compute every division in every lane and select afterwards.)

#include <cstdint>

#include "layers/composite_rows.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QM_HCL_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define QM_HCL_CLONES
#endif

namespace {

// An 8-bit value per hue sector 0..5: sectors 0..3 in the bytes of lo, 4 and
// 5 in those of hi. A shift in every lane instead of a table look-up.
constexpr uint32_t per_sector(uint32_t s0, uint32_t s1, uint32_t s2, uint32_t s3, uint32_t s4, uint32_t s5,
                              bool hi)
{
    return hi ? (s4 | s5 << 8) : (s0 | s1 << 8 | s2 << 16 | s3 << 24);
}

inline int32_t pick(uint32_t lo, uint32_t hi, int32_t sector)
{
    const int32_t a = int32_t((lo >> ((sector & 3) * 8)) & 255);
    const int32_t b = int32_t((hi >> ((sector & 1) * 8)) & 255);
    return sector < 4 ? a : b;
}

#define QM_PER_SECTOR(a, b, c, d, e, f) per_sector(a, b, c, d, e, f, false), per_sector(a, b, c, d, e, f, true)

// Sector by sector (hue 0..255 is sector 0): the luminance weight of the
// largest, smallest and middle channel, and where each goes in the pixel.
constexpr uint32_t kWeightLargest[2] = {QM_PER_SECTOR(76, 76, 150, 150, 30, 30)};
constexpr uint32_t kWeightSmallest[2] = {QM_PER_SECTOR(150, 30, 30, 76, 76, 150)};
constexpr uint32_t kWeightMiddle[2] = {QM_PER_SECTOR(30, 150, 76, 30, 150, 76)};
constexpr uint32_t kShiftLargest[2] = {QM_PER_SECTOR(11, 11, 6, 6, 1, 1)};
constexpr uint32_t kShiftSmallest[2] = {QM_PER_SECTOR(6, 1, 1, 11, 11, 6)};
constexpr uint32_t kShiftMiddle[2] = {QM_PER_SECTOR(1, 6, 11, 1, 6, 11)};

#undef QM_PER_SECTOR

inline int32_t max3(int32_t a, int32_t b, int32_t c)
{
    const int32_t m = a > b ? a : b;
    return m > c ? m : c;
}

inline int32_t min3(int32_t a, int32_t b, int32_t c)
{
    const int32_t m = a < b ? a : b;
    return m < c ? m : c;
}

inline int32_t quotient(int32_t n, int32_t d) { return int32_t(float(n) / float(d)); }

// The pixel of hue hp's hue, cp's chroma and lp's luminance. Channels are the
// 5-bit fields; RGB_HSV sees each as the top of an 8-bit channel (c << 3).
inline uint16_t hcl_mix(uint16_t hp, uint16_t cp, uint16_t lp)
{
    // Hue of hp, 0..1536, and from it the sector and the position t (0..256)
    // of the middle channel between the smallest and the largest.
    const int32_t r = hp >> 11, g = (hp >> 6) & 31, b = (hp >> 1) & 31;
    const int32_t hi = max3(r, g, b);
    const int32_t spread = hi - min3(r, g, b);
    const int32_t num = hi == r ? g - b : hi == g ? b - r : r - g;
    const int32_t base = hi == r ? 256 : hi == g ? 768 : 1280;
    const int32_t h = spread > 0 ? quotient(num * 256, spread > 0 ? spread : 1) + base : 0;
    const int32_t sector = h >> 8 < 5 ? h >> 8 : 5;
    const int32_t sector_base = 256 + 512 * (sector >> 1);
    const int32_t t = sector & 1 ? h - sector_base : sector_base - h;
    const int32_t w_large = pick(kWeightLargest[0], kWeightLargest[1], sector);
    const int32_t w_small = pick(kWeightSmallest[0], kWeightSmallest[1], sector);
    const int32_t w_mid = pick(kWeightMiddle[0], kWeightMiddle[1], sector);

    // Chroma of cp (0..248) and luminance of lp (0..248).
    const int32_t cr = cp >> 11, cg = (cp >> 6) & 31, cb = (cp >> 1) & 31;
    const int32_t c = 8 * (max3(cr, cg, cb) - min3(cr, cg, cb));
    const int32_t l = (76 * (lp >> 11) + 150 * ((lp >> 6) & 31) + 30 * ((lp >> 1) & 31)) >> 5;

    // The provisional channels on a 256 scale and their luminance L (8..256),
    // each then scaled by l / L and cut to 5 bits: l x / (8 L).
    const int32_t small = 256 - c, mid = small + ((t * c) >> 8);
    const int32_t L = (w_large * 256 + w_small * small + w_mid * mid) >> 8;
    int32_t out_large = quotient(256 * l, 8 * L);
    int32_t out_small = quotient(small * l, 8 * L);
    int32_t out_mid = quotient(mid * l, 8 * L);

    // The largest channel would pass 255 exactly when l >= L: the chroma
    // cannot be reached at this luminance and is reduced by m instead.
    const int32_t m = quotient((256 - l) * 65536, w_small * 256 + w_mid * (256 - t));
    int32_t rs = 256 - m;
    int32_t rm = rs + ((t * m) >> 8);
    rs = rs < 0 ? 0 : rs > 255 ? 255 : rs;
    rm = rm < 0 ? 0 : rm > 255 ? 255 : rm;
    const bool reduce = l >= L;
    out_large = reduce ? 31 : out_large;
    out_small = reduce ? rs >> 3 : out_small;
    out_mid = reduce ? rm >> 3 : out_mid;

    return uint16_t(out_large << pick(kShiftLargest[0], kShiftLargest[1], sector) |
                    out_small << pick(kShiftSmallest[0], kShiftSmallest[1], sector) |
                    out_mid << pick(kShiftMiddle[0], kShiftMiddle[1], sector));
}

} // namespace

namespace qm_composite_rows {

// Both take the chroma from the layer and the luminance from below; the hue
// comes from the layer for color and from below for saturation.
template <bool kLayerHue>
[[gnu::always_inline]] inline void hcl_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n)
{
    if (o == d) {
        uint16_t* __restrict io = o;
        const uint16_t* __restrict is = s;
        for (int i = 0; i < n; ++i)
            io[i] = hcl_mix(kLayerHue ? is[i] : io[i], is[i], io[i]);
    } else {
        uint16_t* __restrict ao = o;
        const uint16_t* __restrict ad = d;
        const uint16_t* __restrict as = s;
        for (int i = 0; i < n; ++i)
            ao[i] = hcl_mix(kLayerHue ? as[i] : ad[i], as[i], ad[i]);
    }
}

QM_HCL_CLONES void color_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n)
{
    hcl_row<true>(o, d, s, n);
}

QM_HCL_CLONES void saturation_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n)
{
    hcl_row<false>(o, d, s, n);
}

} // namespace qm_composite_rows
