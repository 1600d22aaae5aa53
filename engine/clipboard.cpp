#include "engine/clipboard.h"

#include <cstdio>
#include <new>

QoClipboard::~QoClipboard()
{
    delete[] buf;
}

uint16_t* QoClipboard::resize(int32_t w, int32_t h)
{
    delete[] buf;
    buf = nullptr;
    // An empty or negative size holds nothing rather than asking for a huge block.
    if (w <= 0 || h <= 0) {
        width = 0;
        height = 0;
        return nullptr;
    }
    width = w;
    height = h;
    // Pixel indices are 32-bit, so a block above 2^30 pixels counts as failed.
    const size_t n = size_t(w) * size_t(h);
    buf = n <= (size_t(1) << 30) ? new (std::nothrow) uint16_t[n] : nullptr;
    if (!buf) {
        std::printf("QoClipboard::buf : memory alloc. error\n");
        width = 0;
        height = 0;
    }
    return buf;
}
