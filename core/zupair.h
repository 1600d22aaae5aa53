#pragma once

#include <cstdint>

// An integer point or offset in pixels.
struct ZuPair {
    int32_t x;
    int32_t y;

    ZuPair() : x(0), y(0) {}
    ZuPair(int32_t x_, int32_t y_) : x(x_), y(y_) {}
    ZuPair(const ZuPair&) = default;
    ZuPair& operator=(const ZuPair&) = default;

    ZuPair operator+(const ZuPair& o) const { return ZuPair(x + o.x, y + o.y); }
    bool operator==(const ZuPair& o) const { return x == o.x && y == o.y; }
};

// An integer rectangle: columns x .. x + w - 1, rows y .. y + h - 1.
// A width or height of zero or less is empty.
struct ZuRect {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;

    ZuRect() : x(0), y(0), w(0), h(0) {}
    ZuRect(int32_t x_, int32_t y_, int32_t w_, int32_t h_) : x(x_), y(y_), w(w_), h(h_) {}
    ZuRect(const ZuRect&) = default;
    ZuRect& operator=(const ZuRect&) = default;

    void setRect(int32_t x_, int32_t y_, int32_t w_, int32_t h_)
    {
        x = x_;
        y = y_;
        w = w_;
        h = h_;
    }
    bool contains(int32_t px, int32_t py) const
    {
        return x <= px && px < x + w && y <= py && py < y + h;
    }
    void moveBy(int32_t dx, int32_t dy)
    {
        x += dx;
        y += dy;
    }
    bool isEmpty() const { return w <= 0 || h <= 0; }

    // Not clamped: rectangles that do not overlap give a zero or negative size.
    ZuRect operator&(const ZuRect& b) const;
    // The smallest rectangle holding both; an empty one adds nothing.
    ZuRect operator|(const ZuRect& b) const;

    bool operator==(const ZuRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
