#pragma once

// The stroke path every painting benchmark draws, and the sizes it runs at.

#include <cmath>
#include <random>
#include <vector>

namespace bench {

struct Size {
    int w, h;
};
// The default screen and a large canvas.
constexpr Size kSizes[] = {{480, 800}, {2160, 3840}};

struct Point {
    int x, y;
};

// A finger-like stroke: segments 8..48 pixels long that turn gradually and
// stay `margin` pixels away from the edges.
inline std::vector<Point> make_path(Size s, int margin, int segments, unsigned seed = 12345)
{
    std::mt19937 rng(seed);
    std::vector<Point> path;
    double x = s.w / 2.0, y = s.h / 2.0, angle = 0.3;
    path.push_back({int(x), int(y)});
    for (int i = 0; i < segments; ++i) {
        angle += (int(rng() % 121) - 60) / 100.0;
        const double len = 8 + rng() % 41;
        double nx = x + len * std::cos(angle), ny = y + len * std::sin(angle);
        if (nx < margin || nx >= s.w - margin || ny < margin || ny >= s.h - margin) {
            angle += 3.14159265;
            nx = std::fmin(std::fmax(x + len * std::cos(angle), margin), s.w - margin - 1);
            ny = std::fmin(std::fmax(y + len * std::sin(angle), margin), s.h - margin - 1);
        }
        x = nx;
        y = ny;
        path.push_back({int(x), int(y)});
    }
    return path;
}

// "Painted" pixels: the nominal band area, segment length x width, counted
// the same way for us and for the peers.
inline double path_area(const std::vector<Point>& path, int width)
{
    double length = 0;
    for (size_t i = 1; i < path.size(); ++i)
        length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
    return length * width;
}

} // namespace bench
