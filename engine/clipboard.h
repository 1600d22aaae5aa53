#pragma once

#include <cstdint>

#include "core/zupair.h"

class SketchPainter;

// The single clipboard block: pixels copied from a layer, and where they sit
// while the user places them.
class QoClipboard {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint16_t* buf = nullptr;
    SketchPainter* source = nullptr;
    bool floating = false;

    QoClipboard() = default;
    ~QoClipboard();
    QoClipboard(const QoClipboard&) = delete;
    QoClipboard& operator=(const QoClipboard&) = delete;

    // Contents unset; buf is null (with a notice) when allocation fails.
    uint16_t* resize(int32_t w, int32_t h);
    ZuRect rect() const { return ZuRect(x, y, width, height); }
};
