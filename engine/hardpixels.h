#pragma once

// Pixel and soft-edge helpers shared by the hard strokes' general paths and
// their paths for shapes that lie inside the raster.

#include <cstdint>
#include <cstring>

#include "core/zupen.h"
#include "engine/band.h"

namespace hard_pixels {

// n > 0 pixels of one color. Rows here are short (a pen's width), so each
// is covered by two blocks of a power-of-two size that overlap in its
// middle, with one branch on the size class; the rows of one shape mostly
// stay in one class, where a loop's count and a tail would change from row
// to row.
inline void fill_span(uint16_t* p, int64_t n, uint16_t color)
{
    const uint64_t four = uint64_t(color) * 0x0001000100010001ull;
    const uint64_t sixteen[4] = {four, four, four, four};
    if (n >= 16) {
        if (n > 32) {
            int64_t i = 0;
            for (; i + 32 < n; i += 16)
                std::memcpy(p + i, sixteen, sizeof sixteen);
            std::memcpy(p + n - 32, sixteen, sizeof sixteen);
            std::memcpy(p + n - 16, sixteen, sizeof sixteen);
            return;
        }
        std::memcpy(p, sixteen, sizeof sixteen);
        std::memcpy(p + n - 16, sixteen, sizeof sixteen);
    } else if (n >= 8) {
        std::memcpy(p, sixteen, 16);
        std::memcpy(p + n - 8, sixteen, 16);
    } else if (n >= 4) {
        std::memcpy(p, &four, sizeof four);
        std::memcpy(p + n - 4, &four, sizeof four);
    } else {
        p[0] = color;
        p[n - 1] = color;
        p[n / 2] = color;
    }
}

// The pen color in blend_pixel's lanes.
inline uint64_t ink_lanes(const ZuPen& pen)
{
    return uint64_t(pen.red) | uint64_t(pen.green) << 21 | uint64_t(pen.blue) << 42;
}

// The pen blended into pixel v with alpha 1..256. The three channels,
// widened to 8 bits as unpack_color does, sit side by side in 21-bit lanes
// (ink_lanes): a weighted sum of two of them stays below 2^16, so one
// multiplication mixes all three. Each result is the channel's
// (keep old + alpha pen) >> 8, of which the pixel keeps the top 5 bits.
inline uint16_t blended(uint16_t v, uint64_t ink, uint32_t alpha)
{
    const uint64_t w = v;
    const uint64_t old = (((w >> 8) & 0xF8) | 7) | ((((w >> 3) & 0xF8) | 7) << 21) | ((((w << 2) & 0xF8) | 7) << 42);
    const uint64_t mix = old * (256 - alpha) + ink * alpha;
    return uint16_t(((mix >> 11) & 0x1F) << 11 | ((mix >> 32) & 0x1F) << 6 | ((mix >> 53) & 0x1F) << 1);
}

// The soft-edge quotients of a band, n / d and (256 d - n) / d rounded
// toward zero as the integer division gives them, for a fixed d > 0. The band's numerators change from one run to the next by one
// of two fixed steps (the error term moves by 2 d_minor, less 2 d_major on a
// minor step), so the floor of n / d and its remainder are carried along
// and each run adds the step's own floor and remainder: no division per run,
// and no branch the error term's pattern could mispredict.
class EdgeQuotients {
public:
    // `step` and `minor_step`: the two changes of n from one run to the next.
    EdgeQuotients(int64_t d, int64_t step, int64_t minor_step) : d_(d)
    {
        floor_divide(step, step_q_, step_r_);
        floor_divide(minor_step, minor_q_, minor_r_);
    }

    void start(int64_t n) { floor_divide(n, q_, r_); }
    void step(bool minor)
    {
        q_ += minor ? minor_q_ : step_q_;
        r_ += minor ? minor_r_ : step_r_;
        const int64_t carry = r_ >= d_ ? 1 : 0;
        q_ += carry;
        r_ -= carry * d_;
    }

    void get(int64_t& low, int64_t& high) const
    {
        low = q_ + (q_ < 0 && r_ != 0 ? 1 : 0);
        const int64_t h = r_ == 0 ? 256 - q_ : 255 - q_;
        high = h + (h < 0 && r_ != 0 ? 1 : 0);
    }

private:
    // q and r with n = q d + r, 0 <= r < d.
    void floor_divide(int64_t n, int64_t& q, int64_t& r) const
    {
        q = n / d_;
        r = n % d_;
        if (r < 0) {
            --q;
            r += d_;
        }
    }

    int64_t d_;
    int64_t q_ = 0, r_ = 0;
    int64_t step_q_, step_r_, minor_q_, minor_r_;
};

// The quotients of a band's soft ends, run after run: next() takes each
// run's error term in order. The low end's coverage is -e, or dm2 + e where
// the band steps down the minor axis, in 128ths of d_major; the two ends'
// coverage adds up to 2 d_major.
class BandShades {
public:
    explicit BandShades(const Band& b)
        : quotients_(b.d_major, sign(b) * b.dn2, sign(b) * (b.dn2 - b.dm2)), down_(b.smin < 0), dm2_(b.dm2),
          dn2_(b.dn2)
    {
    }

    void next(int64_t e, int64_t& low, int64_t& high)
    {
        if (first_)
            quotients_.start((down_ ? dm2_ + e : -e) * 128);
        else
            quotients_.step(e - last_e_ != dn2_);
        first_ = false;
        last_e_ = e;
        quotients_.get(low, high);
    }

private:
    static int64_t sign(const Band& b) { return b.smin < 0 ? 128 : -128; }

    EdgeQuotients quotients_;
    bool down_;
    int64_t dm2_, dn2_;
    bool first_ = true;
    int64_t last_e_ = 0;
};

} // namespace hard_pixels
