// Pencil strokes in painted megapixels per second, beside libmypaint's hard
// round brush painting the same path at the same widths on a surface of the
// same size.
//
// Arguments: pen width, antialias (0/1), raster size (0: 480 x 800, 1: 2160 x 3840).
// "Painted" is the nominal band area, segment length x width, the same for both.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/sketchpainter.h"

#ifdef QM_HAVE_MYPAINT
extern "C" {
#include <libmypaint/mypaint-brush.h>
#include <libmypaint/mypaint-fixed-tiled-surface.h>
}
#endif

namespace {

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{480, 800}, {2160, 3840}};

struct Point {
    int x, y;
};

// A finger-like stroke: a random walk of segments 8..48 pixels long that
// turns gradually and stays a pen width away from the edges.
std::vector<Point> make_path(Size s, int margin, int segments)
{
    std::mt19937 rng(12345);
    std::vector<Point> path;
    double x = s.w / 2.0, y = s.h / 2.0, angle = 0.3;
    path.push_back({int(x), int(y)});
    for (int i = 0; i < segments; ++i) {
        angle += (int(rng() % 121) - 60) / 100.0;
        double len = 8 + rng() % 41;
        double nx = x + len * std::cos(angle), ny = y + len * std::sin(angle);
        if (nx < margin || nx >= s.w - margin || ny < margin || ny >= s.h - margin) {
            angle += 3.14159265;
            nx = x + len * std::cos(angle);
            ny = y + len * std::sin(angle);
            nx = std::fmin(std::fmax(nx, margin), s.w - margin - 1);
            ny = std::fmin(std::fmax(ny, margin), s.h - margin - 1);
        }
        x = nx;
        y = ny;
        path.push_back({int(x), int(y)});
    }
    return path;
}

double path_area(const std::vector<Point>& path, int width)
{
    double length = 0;
    for (size_t i = 1; i < path.size(); ++i)
        length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    return length * width;
}

constexpr int kSegments = 400;

void BM_Pencil(benchmark::State& state)
{
    const int width = int(state.range(0));
    const bool aa = state.range(1) != 0;
    const Size s = kSizes[state.range(2)];
    SketchPainter sp(s.w, s.h, 0);
    ZuPen pen = sp.pen;
    pen.setWidth(unsigned(width));
    pen.antialias = aa;
    pen.brush_method = kPencilMethod;
    sp.setPen(pen);
    const std::vector<Point> path = make_path(s, width, kSegments);
    int stroke = 0;
    for (auto _ : state) {
        sp.setPenColor(ZuColor(stroke * 37, stroke * 91, stroke * 13)); // each stroke changes pixels
        ++stroke;
        for (size_t i = 1; i < path.size(); ++i)
            sp.drawLine(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y);
        SketchPainter::clearMask(); // pen-up
        benchmark::DoNotOptimize(sp.buf[0]);
    }
    state.counters["MPix/s"] = benchmark::Counter(path_area(path, width) / 1e6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

#ifdef QM_HAVE_MYPAINT
void BM_MyPaintHardRound(benchmark::State& state)
{
    const int width = int(state.range(0));
    const bool aa = state.range(1) != 0;
    const Size s = kSizes[state.range(2)];
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(s.w, s.h);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    MyPaintBrush* brush = mypaint_brush_new();
    mypaint_brush_from_defaults(brush);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(width / 2.0f));
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_HARDNESS, 1.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_OPAQUE, 1.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_OPAQUE_MULTIPLY, 1.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_ANTI_ALIASING, aa ? 1.0f : 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_ACTUAL_RADIUS, 2.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_BASIC_RADIUS, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_SECOND, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_SLOW_TRACKING, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_H, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_S, 0.0f);
    mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_V, 0.0f);
    const std::vector<Point> path = make_path(s, width, kSegments);
    for (auto _ : state) {
        mypaint_brush_reset(brush);
        mypaint_brush_new_stroke(brush);
        mypaint_surface_begin_atomic(surface);
        for (const Point& p : path)
            mypaint_brush_stroke_to(brush, surface, float(p.x), float(p.y), 1.0f, 0.0f, 0.0f, 0.016);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(surface, &roi);
        benchmark::DoNotOptimize(roi);
    }
    state.counters["MPix/s"] = benchmark::Counter(path_area(path, width) / 1e6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    // A figure for a brush that painted nothing would be meaningless.
    float r, g, b, a;
    mypaint_surface_get_color(surface, float(path[1].x), float(path[1].y), 1.0f, &r, &g, &b, &a);
    if (a < 0.5f)
        state.SkipWithError("the brush left no paint on the path");
    mypaint_brush_unref(brush);
    mypaint_surface_unref(surface);
}
#endif

void pencil_args(benchmark::internal::Benchmark* b)
{
    for (int size : {0, 1})
        for (int aa : {0, 1})
            for (int width : {1, 3, 6, 10, 25, 50})
                b->Args({width, aa, size});
    b->ArgNames({"width", "aa", "size"});
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_Pencil)->Apply(pencil_args);
#ifdef QM_HAVE_MYPAINT
BENCHMARK(BM_MyPaintHardRound)->Apply(pencil_args);
#endif

BENCHMARK_MAIN();
