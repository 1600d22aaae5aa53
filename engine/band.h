#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

// The band of a thick straight line, shared by the pencil and the water
// brush: runs across the minor axis, one per step along the major axis, from
// half a cap before the start to half a cap past the end. The runs of the
// caps are cut so that the band ends square to the segment.
struct Band {
    // One run: span pixels from (major, low) along the minor axis;
    // cut_low / cut_high say which of its ends a cap cut.
    struct Run {
        int64_t major, low, n;
        bool cut_low, cut_high;
    };

    bool x_major;
    int64_t d_major, d_minor;
    int32_t smaj, smin;
    int64_t span, cap;
    int64_t dm2, dn2;

    Band(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int64_t width)
    {
        const int64_t dx = std::abs(int64_t(x1) - x0), dy = std::abs(int64_t(y1) - y0);
        const int32_t sx = x1 - x0 > 0 ? 1 : -1, sy = y1 - y0 > 0 ? 1 : -1;
        x_major = dx >= dy;
        d_major = std::max(dx, dy);
        d_minor = std::min(dx, dy);
        smaj = x_major ? sx : sy;
        smin = x_major ? sy : sx;
        dm2 = 2 * d_major;
        dn2 = 2 * d_minor;
        span = cap = 0;
        start_major = x_major ? x0 : y0;
        start_minor = x_major ? y0 : x0;
        if (d_major == 0)
            return;
        const double len = std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
        span = int64_t((len / double(d_major)) * (double(width) + 0.5));
        cap = int64_t(std::ceil(double(width) * double(d_minor) / len));
    }

    bool empty() const { return d_major == 0; }

    // Calls run(r, e) for every run, first to last; e is the error term of
    // the step (the pencil shades its soft edges by it).
    template <class F>
    void forEachRun(F&& run) const
    {
        int64_t major, minor, e;
        firstStep(major, minor, e);
        // The caps cut (cap - i) * span / cap and (i - d_major) * span / cap
        // pixels at step i; the quotients are stepped along with their
        // remainders rather than divided out at every step.
        const int64_t step_q = cap != 0 ? span / cap : 0, step_r = cap != 0 ? span % cap : 0;
        int64_t start_q = span, start_r = 0; // (cap - i) * span over cap
        int64_t end_q = 0, end_r = 0;        // (i - d_major) * span over cap
        for (int64_t i = 0; i <= d_major + cap; ++i) {
            Run r{major, minor - span / 2, span, false, false};
            if (i < cap) {
                const int64_t c = start_q;
                start_q -= step_q;
                start_r -= step_r;
                if (start_r < 0) {
                    start_r += cap;
                    --start_q;
                }
                r.n = span - c;
                if (smin > 0) {
                    r.low += c;
                    r.cut_low = true;
                } else {
                    r.cut_high = true;
                }
            }
            if (i > d_major && cap != 0) {
                end_q += step_q;
                end_r += step_r;
                if (end_r >= cap) {
                    end_r -= cap;
                    ++end_q;
                }
                const int64_t c = end_q;
                r.n -= c;
                if (smin < 0) {
                    r.low += c;
                    r.cut_low = true;
                } else {
                    r.cut_high = true;
                }
            }
            run(r, e);
            major += smaj;
            e += dn2;
            if (e >= 0) {
                minor += smin;
                e -= dm2;
            }
        }
    }

    // The first run's major and minor coordinates and error term: the
    // start backed up half a cap, so that the band's ends sit across the
    // endpoints. Each later run steps e by dn2, and the minor coordinate by
    // smin (e by -dm2) where e reaches 0.
    void firstStep(int64_t& major, int64_t& minor, int64_t& e) const
    {
        major = start_major;
        minor = start_minor;
        e = -d_major;
        for (int64_t j = 0; j < cap / 2; ++j) {
            major -= smaj;
            e -= dn2;
            if (e < 0) {
                minor -= smin;
                e += dm2;
            }
        }
    }

private:
    int64_t start_major, start_minor;
};
