#include "engine/sketchpainter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "engine/zuimageutil.h"

namespace {

// A thread's stroke and cloud scratch, made when the thread first needs it
// and freed when the thread ends.
struct Scratch {
    ZuBitArray mask;
    ZuBitArray cloud_on{SketchPainter::kCloudGrid * SketchPainter::kCloudGrid};
    std::unique_ptr<uint32_t[]> cloud_work{new uint32_t[SketchPainter::kCloudGrid * SketchPainter::kCloudGrid]()};
};
thread_local std::unique_ptr<Scratch> scratch;

} // namespace

// Plain pointers with nothing to run when a thread starts, so that reading
// them in the per-pixel loops costs what reading a global does; they are set
// where a thread first makes, sizes or clears a raster.
thread_local ZuBitArray* SketchPainter::mask = nullptr;
QoClipboard SketchPainter::clipboard;
thread_local ZuBitArray* SketchPainter::cloud_on = nullptr;
thread_local uint32_t* SketchPainter::cloud_work = nullptr;

void SketchPainter::useThreadScratch()
{
    if (mask)
        return;
    scratch = std::make_unique<Scratch>();
    mask = &scratch->mask;
    cloud_on = &scratch->cloud_on;
    cloud_work = scratch->cloud_work.get();
}

namespace {

// Pixel indices are int32 (x + y * width), so a raster must stay below 2^31 pixels.
constexpr int64_t kMaxPixels = int64_t(1) << 30;

// Rasters start on a cache line, all of them alike, so that the compositor's
// widest vectors read and write whole lines of every raster at once.
constexpr std::align_val_t kPixelAlignment{64};

#if defined(__linux__)
// Advice for the whole pages inside a block only: the allocator keeps its
// own records next to it.
void advise_inner_pages(void* p, size_t bytes, int advice)
{
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}
#endif

// A large raster is written whole soon after it is made (painted with paper
// or read from the store); in 2 MB pages that costs a few hundred faults
// instead of thousands, which is most of the time a big picture takes to
// come up. Only a hint: the kernel may decline it.
void ask_for_large_pages(void* p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kLarge = size_t(4) << 20;
    if (bytes >= kLarge)
        advise_inner_pages(p, bytes, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// A buffer of w x h pixels, or null when the size is empty or cannot be had.
// `failed` tells the two apart. It is given back with free_pixels.
uint16_t* allocate_pixels(int32_t w, int32_t h, bool& failed)
{
    failed = false;
    if (w <= 0 || h <= 0)
        return nullptr;
    int64_t n = int64_t(w) * int64_t(h);
    int64_t& left = SketchPainter::allocations_left_for_testing;
    if (left == 0) {
        failed = true;
        return nullptr;
    }
    if (left > 0)
        --left;
    uint16_t* p = n <= kMaxPixels ? new (kPixelAlignment, std::nothrow) uint16_t[size_t(n)] : nullptr;
    failed = p == nullptr;
    if (p)
        ask_for_large_pages(p, size_t(n) * sizeof(uint16_t));
    return p;
}

void free_pixels(uint16_t* p)
{
    ::operator delete[](p, kPixelAlignment);
}

void release_pages(void* p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_DONTNEED)
    advise_inner_pages(p, bytes, MADV_DONTNEED);
#else
    (void)p;
    (void)bytes;
#endif
}

} // namespace

void SketchPainter::discardPixels()
{
    ++pixel_writes;
    if (buf)
        release_pages(buf, size_t(width) * size_t(height) * sizeof(uint16_t));
}

PenShape::PenShape() : table(new uint8_t[kEntries]()), alphas(new uint16_t[kEntries]()) {}

PenShape::~PenShape()
{
    delete[] table;
    delete[] alphas;
}

SketchPainter::SketchPainter(int32_t w, int32_t h, int32_t o)
{
    paper_color = ZuColor(255, 255, 255);
    initialize(w, h, o);
}

SketchPainter::SketchPainter(int32_t w, int32_t h, int32_t o, Contents c) : contents(c)
{
    paper_color = ZuColor(255, 255, 255);
    initialize(w, h, o);
}

SketchPainter::~SketchPainter()
{
    free_pixels(buf);
}

void SketchPainter::initialize(int32_t w, int32_t h, int32_t o)
{
    ++pixel_writes;
    free_pixels(buf);
    bool failed = false;
    buf = allocate_pixels(w, h, failed);
    if (buf) {
        width = w;
        height = h;
    } else {
        // An empty raster instead of a null buffer of some size: every
        // operation sees 0 x 0 and has nothing to do.
        width = 0;
        height = 0;
        if (failed)
            std::printf("SketchPainter::buf : memory alloc. error\n");
    }
    orientation = o;

    useThreadScratch();
    if (!mask->fill(false, uint32_t(width) * uint32_t(height)))
        std::printf("SketchPainter::mask : memory alloc. error\n");

    paper_color = ZuColor(255, 255, 255);
    pen.setColor(ZuColor(0, 0, 0));
    pen.setWidth(3);
    pen.brush_method = kPencilMethod;
    pen.density = 128;
    pen.cloud_density = 128;
    pen.setPaperColor(paper_color);
    pen.antialias = true;
    composition_method = kCompMin;
    alpha = 128;
    if (contents == Contents::Paper)
        fill(pen.paperColor());
    showing = true;
    shift = ZuPair(0, 0);
}

void SketchPainter::setSize(int32_t w, int32_t h, int32_t o)
{
    ++pixel_writes;
    useThreadScratch();
    if (buf && w == width && h == height) {
        // The same size keeps the raster as it is: no second buffer is
        // needed, so this cannot fail for want of memory.
        orientation = o;
        mask->fill(false, uint32_t(width) * uint32_t(height));
        shift = ZuPair(0, 0);
        return;
    }
    bool failed = false;
    uint16_t* nbuf = allocate_pixels(w, h, failed);
    if (nbuf && contents == Contents::Paper) {
        std::fill(nbuf, nbuf + size_t(w) * size_t(h), pack_color(pen.paperColor()));
        if (buf) {
            int32_t cw = std::min(width, w);
            int32_t ch = std::min(height, h);
            for (int32_t y = 0; y < ch; ++y)
                std::memcpy(nbuf + size_t(y) * size_t(w), buf + size_t(y) * size_t(width), size_t(cw) * sizeof(uint16_t));
        }
    } else if (!nbuf) {
        w = 0;
        h = 0;
        if (failed)
            std::printf("SketchPainter::buf : memory alloc. error\n");
    }
    free_pixels(buf);
    buf = nbuf;
    width = w;
    height = h;
    orientation = o;
    mask->fill(false, uint32_t(width) * uint32_t(height));
    shift = ZuPair(0, 0);
}

void SketchPainter::setPen(const ZuPen& p)
{
    pen = p;
    shape.setHalfWidth(pen.width() * 0.5 - 0.5);
}

void SketchPainter::setPaperColor(ZuColor c)
{
    paper_color = unpack_color(pack_color(c));
    pen.setPaperColor(paper_color);
}

void SketchPainter::fill(const ZuColor& c)
{
    ++pixel_writes;
    pen.setPaperColor(c);
    if (buf)
        std::fill(buf, buf + size_t(width) * size_t(height), pack_color(c));
    clearMask();
}

void SketchPainter::clearMask()
{
    useThreadScratch();
    mask->fill(false);
}

void SketchPainter::clip_to_this(int32_t* x, int32_t* y, int32_t margin) const
{
    if (*x < margin)
        *x = margin;
    else if (*x >= width - margin)
        *x = width - margin - 1;
    if (*y < margin)
        *y = margin;
    else if (*y >= height - margin)
        *y = height - margin - 1;
}

namespace {

// The inclusive span lo .. hi of [a, a + n - 1] with both ends clamped into
// 0 .. limit - 1 (so a range wholly outside still touches the nearest edge).
void clamp_corners(int32_t a, int32_t n, int32_t limit, int32_t& lo, int32_t& hi)
{
    int64_t first = a;
    int64_t last = int64_t(a) + int64_t(n) - 1;
    lo = int32_t(std::clamp<int64_t>(first, 0, limit - 1));
    hi = int32_t(std::clamp<int64_t>(last, 0, limit - 1));
}

} // namespace

void SketchPainter::fillRect32(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t v)
{
    ++pixel_writes;
    if (!showing || !buf)
        return;
    int32_t left, right, top, bottom;
    clamp_corners(x, w, width, left, right);
    clamp_corners(y, h, height, top, bottom);
    // An empty width leaves the right corner left of the left one: no pixel,
    // not even a leading odd column.
    if (left > right)
        return;
    const uint16_t lo = uint16_t(v), hi = uint16_t(v >> 16);
    for (int32_t row = top; row <= bottom; ++row) {
        uint16_t* p = buf + size_t(row) * size_t(width);
        int32_t col = left;
        if (col & 1)
            p[col++] = hi;
        // Pairs from an even column as one word; the low half lands in the even column.
        for (; col + 1 <= right; col += 2)
            std::memcpy(p + col, &v, sizeof v);
        if (col == right)
            p[col] = lo;
    }
}

void SketchPainter::invertRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    ++pixel_writes;
    if (!showing || !buf)
        return;
    int32_t left, right, top, bottom;
    clamp_corners(x, w, width, left, right);
    clamp_corners(y, h, height, top, bottom);
    // An empty width leaves the right corner left of the left one: no pixel,
    // not even a leading odd column.
    if (left > right)
        return;
    for (int32_t row = top; row <= bottom; ++row) {
        uint16_t* p = buf + size_t(row) * size_t(width);
        int32_t col = left;
        if (col & 1) {
            p[col] = uint16_t(~p[col]);
            ++col;
        }
        for (; col + 1 <= right; col += 2) {
            uint32_t word;
            std::memcpy(&word, p + col, sizeof word);
            word = ~word;
            std::memcpy(p + col, &word, sizeof word);
        }
        if (col == right)
            p[col] = uint16_t(~p[col]);
    }
}

void SketchPainter::copyWithShift(uint16_t* src, ZuPair& s)
{
    ++pixel_writes;
    if (!buf || !src)
        return;
    // Callers stay within -width .. width; a wider offset still wraps correctly.
    const int32_t sx = int32_t(((int64_t(s.x) % width) + width) % width);
    const int32_t sy = int32_t(((int64_t(s.y) % height) + height) % height);
    const size_t n = size_t(width) * size_t(height);

    // A copy onto itself would read rows it has already overwritten.
    std::vector<uint16_t> own;
    if (src == buf) {
        own.assign(src, src + n);
        src = own.data();
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint16_t* from = src + size_t((y + sy) % height) * size_t(width);
        uint16_t* to = buf + size_t(y) * size_t(width);
        std::memcpy(to, from + sx, size_t(width - sx) * sizeof(uint16_t));
        std::memcpy(to + (width - sx), from, size_t(sx) * sizeof(uint16_t));
    }
    shift.x = int32_t((int64_t(sx) + shift.x) % width);
    shift.y = int32_t((int64_t(sy) + shift.y) % height);
}

PlatformImage SketchPainter::getUIImage(const ZuRect& r)
{
    int64_t x0 = r.x, y0 = r.y, x1 = int64_t(r.x) + r.w, y1 = int64_t(r.y) + r.h;
    if (int64_t(r.w) * int64_t(r.h) == 0) {
        x0 = y0 = 0;
        x1 = width;
        y1 = height;
    }
    // Only pixels of this raster can be shown; the rest of the rectangle is cut off.
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, width);
    y1 = std::min<int64_t>(y1, height);
    if (!buf || x1 <= x0 || y1 <= y0)
        return PlatformImage();
    return ZuImageUtil::uint16toUIImage(buf, width, int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

std::string SketchPainter::infoString() const
{
    static const char* const kLabels[kNumCompositionMethods] = {
        " min.", " mul.", " sat.", " color", " normal", " max.", "mask", " alpha", " screen", " dodge",
    };
    std::string s = showing ? " S" : " H";
    if (composition_method >= 0 && composition_method < kNumCompositionMethods)
        s += kLabels[composition_method];
    char number[16];
    std::snprintf(number, sizeof number, " %3u", unsigned(alpha));
    return s + number;
}
