/*
 * Computes the union and intersection of pixel rectangles from their edges.
 */
#include "core/zupair.h"

#include <algorithm>

ZuRect ZuRect::operator|(const ZuRect& b) const
{
    // Without this, an empty rectangle's position could still stretch the result.
    if (isEmpty())
        return b;
    if (b.isEmpty())
        return *this;
    const int32_t nx = std::min(x, b.x), ny = std::min(y, b.y);
    return ZuRect(nx, ny, std::max(x + w, b.x + b.w) - nx, std::max(y + h, b.y + b.h) - ny);
}

ZuRect ZuRect::operator&(const ZuRect& b) const
{
    int32_t nx = std::max(x, b.x);
    int32_t ny = std::max(y, b.y);
    // Columns 0..3 and 6..7 give min(3, 7) - 6 + 1 = -2, the gap as a negative width.
    int32_t nw = std::min(x + w - 1, b.x + b.w - 1) - nx + 1;
    int32_t nh = std::min(y + h - 1, b.y + b.h - 1) - ny + 1;
    return ZuRect(nx, ny, nw, nh);
}
