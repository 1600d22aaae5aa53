/*
 * Wraps a libmypaint brush and the tiled surface it paints on, and times strokes along a generated
 * path. The peer and the path are built once, so the timed loop holds only the strokes. Each
 * stroke resets the brush but not the surface, so paint from earlier iterations stays. After the
 * loop, the alpha at the path's second point decides whether the run is reported as an error.
 */
#pragma once

// libmypaint's hard round brush, the stroke peer of the painting benchmarks.

#ifdef QM_HAVE_MYPAINT

#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/benchpath.h"

extern "C" {
#include <libmypaint/mypaint-brush.h>
#include <libmypaint/mypaint-fixed-tiled-surface.h>
}

namespace bench {

class MyPaintHardRound {
public:
    // The radius setting is a natural logarithm, so width must be above zero: width 10 gives
    // radius 5, stored as about 1.609.
    MyPaintHardRound(Size s, int width, bool antialias)
    {
        fixed = mypaint_fixed_tiled_surface_new(s.w, s.h);
        surface = mypaint_fixed_tiled_surface_interface(fixed);
        brush = mypaint_brush_new();
        mypaint_brush_from_defaults(brush);
        set(MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(width / 2.0f));
        set(MYPAINT_BRUSH_SETTING_HARDNESS, 1.0f);
        set(MYPAINT_BRUSH_SETTING_OPAQUE, 1.0f);
        set(MYPAINT_BRUSH_SETTING_OPAQUE_MULTIPLY, 1.0f);
        set(MYPAINT_BRUSH_SETTING_ANTI_ALIASING, antialias ? 1.0f : 0.0f);
        set(MYPAINT_BRUSH_SETTING_DABS_PER_ACTUAL_RADIUS, 2.0f);
        set(MYPAINT_BRUSH_SETTING_DABS_PER_BASIC_RADIUS, 0.0f);
        set(MYPAINT_BRUSH_SETTING_DABS_PER_SECOND, 0.0f);
        set(MYPAINT_BRUSH_SETTING_SLOW_TRACKING, 0.0f);
        set(MYPAINT_BRUSH_SETTING_COLOR_H, 0.0f);
        set(MYPAINT_BRUSH_SETTING_COLOR_S, 0.0f);
        set(MYPAINT_BRUSH_SETTING_COLOR_V, 0.0f);
    }
    ~MyPaintHardRound()
    {
        mypaint_brush_unref(brush);
        // The surface is the interface of `fixed`, so this one unref releases both; freeing
        // `fixed` as well would release it twice.
        mypaint_surface_unref(surface);
    }
    // A copy would unref the same brush and surface a second time.
    MyPaintHardRound(const MyPaintHardRound&) = delete;
    MyPaintHardRound& operator=(const MyPaintHardRound&) = delete;

    void stroke(const std::vector<Point>& path)
    {
        mypaint_brush_reset(brush);
        mypaint_brush_new_stroke(brush);
        // The tiled surface queues dabs and renders them by the end of the atomic section, so both
        // calls belong inside the timed stroke.
        mypaint_surface_begin_atomic(surface);
        for (const Point& p : path)
            mypaint_brush_stroke_to(brush, surface, float(p.x), float(p.y), 1.0f, 0.0f, 0.0f, 0.016);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
        benchmark::DoNotOptimize(roi);
    }

    // A figure for a brush that painted nothing would be meaningless.
    bool painted(Point p)
    {
        float r, g, b, a;
        mypaint_surface_get_color(surface, float(p.x), float(p.y), 1.0f, &r, &g, &b, &a);
        return a >= 0.5f;
    }

private:
    void set(MyPaintBrushSetting s, float v) { mypaint_brush_set_base_value(brush, s, v); }

    MyPaintFixedTiledSurface* fixed = nullptr;
    MyPaintSurface* surface = nullptr;
    MyPaintBrush* brush = nullptr;
};

// Runs the peer along a path of `segments` segments at the benchmark's width,
// reporting the same painted-megapixel rate as our own strokes.
inline void run_mypaint_peer(benchmark::State& state, Size s, int width, bool antialias, int segments)
{
    MyPaintHardRound peer(s, width, antialias);
    const std::vector<Point> path = make_path(s, width, segments);
    for (auto _ : state)
        peer.stroke(path);
    // kIsRate divides by elapsed time: 500,000 pixels over 200 iterations is 100 megapixels, or 50
    // MPix/s if that took two seconds.
    state.counters["MPix/s"] = benchmark::Counter(path_area(path, width) / 1e6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    // Reading path[1] needs a path of at least two points.
    if (!peer.painted(path[1]))
        state.SkipWithError("the brush left no paint on the path");
}

} // namespace bench

#endif
