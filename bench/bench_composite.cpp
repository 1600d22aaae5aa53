// Full-canvas compositing in megapixels per second, beside memcpy of the same
// bytes and pixman's matching operator on images of the same size.
//
//   updateRect/<method>/W/H   a two-layer stack (three for mask and alpha: the
//                             mask and the layer it blends in) rebuilt whole
//   updateRect/stack3/W/H     the default three-layer picture: two normal
//                             layers over the bottom one, rebuilt whole
//   rects40/<method>/W/H      sixteen 40 x 40 rectangles of the same stack,
//                             as a stroke recomposites them (normal and mask;
//                             the rate counts the rectangles' pixels)
//   method/<method>/W/H       the method's own pass over the whole canvas,
//                             reading and writing the composite in place
//   memcpy/W/H                W x H 16-bit pixels
//   pixman/<op>/W/H           pixman_image_composite32 on a8r8g8b8 images;
//                             over_masked (the peer of mask) takes an
//                             a8r8g8b8 mask, over_a8_masked (the peer of
//                             alpha) an a8 one

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/constants.h"
#include "layers/layeredpainter.h"

#ifdef QM_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Indexed by the kComp constants, so the order must follow their values. A shorter list would
// still compile and leave null pointers at the end, which join() cannot turn into strings.
const char* const kNames[kNumCompositionMethods] = {"min",    "mul", "sat",  "color",  "normal",
                                                    "max",    "mask", "alpha", "screen", "dodge"};

// Width and height pairs. register_all() makes a full set of benchmarks for each pair, and
// BM_rects40 needs both sides to be above 40.
const int kSizes[][2] = {{480, 800}, {2160, 3840}};

// Fills the layer with repeatable noise: a fixed seed gives the same pixels in each run, so runs
// can be compared. The mask clears the lowest bit of each 16-bit pixel, so a draw of 0x12345 is
// stored as 0x2344.
void scribble(SketchPainter* l, uint32_t seed)
{
    std::mt19937 rng(seed);
    for (int i = 0; i < l->width * l->height; ++i)
        l->buf[i] = uint16_t(rng() & 0xFFFE);
}

// Call it after the timed loop, because the iteration count is still zero before it. The counter
// holds the total megapixels and kIsRate divides them by the measured time: 480 x 800 is 0.384 MP
// a round, so 1,000 rounds in half a second show as 768 MP/s.
void set_rate(benchmark::State& state, int w, int h)
{
    state.counters["MP/s"] =
        benchmark::Counter(double(w) * h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// One stack per benchmark, built outside the timed loop.
struct Stack {
    LayeredPainter lp;
    Stack(int w, int h, int method) : lp(w, h)
    {
        // The painter starts with its bottom layer, so this call provides layers[1], the one that
        // carries the method being measured.
        lp.createLayer();
        lp.layers[1]->composition_method = method;
        lp.layers[1]->alpha = 200;
        // These two methods read a third layer. BM_method indexes layers[2] for them, so the
        // condition here must cover the same methods as its switch.
        if (method == kCompMask || method == kCompAlpha)
            lp.createLayer();
        // Seeds 7, 8 and 9 make the layers differ from each other, yet stay the same for each
        // method at a given size.
        for (size_t i = 0; i < lp.layers.size(); ++i)
            scribble(lp.layers[i], uint32_t(7 + i));
        // One composite before the timing starts, so the first timed round does not pay for the
        // first pass over these buffers.
        lp.updateRect(lp.wholeCanvas());
    }
};

void BM_updateRect(benchmark::State& state, int method, int w, int h)
{
    Stack s(w, h, method);
    ZuRect all = s.lp.wholeCanvas();
    for (auto _ : state) {
        s.lp.updateRect(all);
        // Together with the clobber below, this makes the compiler treat the pixels as used, so
        // the writes cannot be dropped from the loop.
        benchmark::DoNotOptimize(s.lp.buf);
        benchmark::ClobberMemory();
    }
    set_rate(state, w, h);
}

void BM_rects40(benchmark::State& state, int method, int w, int h)
{
    Stack s(w, h, method);
    ZuRect rects[16];
    // The remainders keep each rectangle wholly on the canvas. At 480 x 800, rectangle 5 lands at
    // x = 485 % 440 = 45 and y = 1055 % 760 = 295.
    for (int i = 0; i < 16; ++i)
        rects[i] = ZuRect((i * 97) % (w - 40), (i * 211) % (h - 40), 40, 40);
    for (auto _ : state) {
        for (const ZuRect& r : rects)
            s.lp.updateRect(r);
        benchmark::DoNotOptimize(s.lp.buf);
        benchmark::ClobberMemory();
    }
    // Sixteen rectangles of 40 x 40 are 25,600 pixels a round, whatever the canvas size.
    set_rate(state, 16 * 40, 40);
}

void BM_stack3(benchmark::State& state, int w, int h)
{
    LayeredPainter lp(w, h);
    lp.createLayer();
    lp.createLayer();
    // Stack sets up only layers[1], so this picture is built by hand: all the layers get the
    // normal method and the same alpha, with the seeds that Stack uses.
    for (size_t i = 0; i < lp.layers.size(); ++i) {
        lp.layers[i]->composition_method = kCompNormal;
        lp.layers[i]->alpha = 200;
        scribble(lp.layers[i], uint32_t(7 + i));
    }
    ZuRect all = lp.wholeCanvas();
    for (auto _ : state) {
        lp.updateRect(all);
        benchmark::DoNotOptimize(lp.buf);
        benchmark::ClobberMemory();
    }
    set_rate(state, w, h);
}

void BM_method(benchmark::State& state, int method, int w, int h)
{
    Stack s(w, h, method);
    LayeredPainter& lp = s.lp;
    ZuRect all = lp.wholeCanvas();
    SketchPainter* layer = lp.layers[1];
    // The same buffer that the pass writes to, which is what makes it work in place.
    const uint16_t* below = lp.buf;
    for (auto _ : state) {
        // The same input every round: in place, screen and dodge would drift to white.
        state.PauseTiming();
        // Puts the bottom layer back into the composite while the clock is stopped, so the copy is
        // not counted in the method's rate.
        lp.update_rect_copy(lp.layers[0]->buf, all);
        state.ResumeTiming();
        switch (method) {
        case kCompMin: lp.update_rect_min(below, layer->buf, all); break;
        case kCompMul: lp.update_rect_mul(below, layer->buf, all); break;
        case kCompSat: lp.update_rect_sat(below, layer->buf, all); break;
        case kCompColor: lp.update_rect_col(below, layer->buf, all); break;
        case kCompNormal: lp.update_rect_normal(&lp, layer, all); break;
        case kCompMax: lp.update_rect_max(below, layer->buf, all); break;
        // Both names time the same call. Its third buffer exists because Stack adds a layer for
        // these two methods.
        case kCompMask:
        case kCompAlpha: lp.update_rect_mask(below, layer->buf, lp.layers[2]->buf, all); break;
        case kCompScreen: lp.update_rect_screen(below, layer->buf, all); break;
        case kCompDodge: lp.update_rect_dodge(below, layer->buf, all); break;
        }
        benchmark::DoNotOptimize(lp.buf);
        benchmark::ClobberMemory();
    }
    set_rate(state, w, h);
}

// A single layer leaves nothing to blend over it, so this shows what updateRect costs before any
// method is added.
void BM_copy(benchmark::State& state, int w, int h)
{
    LayeredPainter lp(w, h);
    scribble(lp.layers[0], 3);
    ZuRect all = lp.wholeCanvas();
    for (auto _ : state) {
        lp.updateRect(all);
        benchmark::DoNotOptimize(lp.buf);
        benchmark::ClobberMemory();
    }
    set_rate(state, w, h);
}

void BM_memcpy(benchmark::State& state, int w, int h)
{
    // Both vectors are filled on construction, so their memory has been written before the loop
    // starts.
    std::vector<uint16_t> a(size_t(w) * h, 0x1234), b(size_t(w) * h);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    set_rate(state, w, h);
}

#ifdef QM_HAVE_PIXMAN
enum class PeerMask { none, argb, a8 };

// The vectors own the pixels and the pixman images only point into them, so the vectors must not
// be resized once the images exist.
struct PixmanImages {
    std::vector<uint32_t> src, dst, msk;
    std::vector<uint8_t> msk8;
    pixman_image_t* s = nullptr;
    pixman_image_t* d = nullptr;
    pixman_image_t* m = nullptr;
    pixman_image_t* m8 = nullptr;
    // Pixman wants row strides that are multiples of four bytes, so the 8-bit mask rounds its rows
    // up: a width of 481 would take 484 bytes.
    PixmanImages(int w, int h)
        : src(size_t(w) * h), dst(size_t(w) * h), msk(size_t(w) * h), msk8(size_t((w + 3) & ~3) * h)
    {
        std::mt19937 rng(11);
        for (auto& p : src)
            p = rng();
        // The destination is made opaque, while the source keeps random alpha.
        for (auto& p : dst)
            p = rng() | 0xFF000000u;
        for (auto& p : msk)
            p = rng();
        s = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, src.data(), w * 4);
        d = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
        m = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, msk.data(), w * 4);
        for (auto& p : msk8)
            p = uint8_t(rng());
        // Pixman takes any format's pixels as a uint32_t pointer. The stride must match the
        // rounding used to size msk8.
        m8 = pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(msk8.data()), (w + 3) & ~3);
    }
    // Releases the images first; the vectors they point into are destroyed after this body.
    ~PixmanImages()
    {
        pixman_image_unref(s);
        pixman_image_unref(d);
        pixman_image_unref(m);
        pixman_image_unref(m8);
    }
};

void BM_pixman(benchmark::State& state, pixman_op_t op, PeerMask mask, int w, int h)
{
    PixmanImages im(w, h);
    // A null mask makes pixman composite without one.
    pixman_image_t* m = mask == PeerMask::argb ? im.m : mask == PeerMask::a8 ? im.m8 : nullptr;
    for (auto _ : state) {
        pixman_image_composite32(op, im.s, m, im.d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::DoNotOptimize(im.dst.data());
        benchmark::ClobberMemory();
    }
    set_rate(state, w, h);
}
#endif

std::string join(std::string a, const std::string& b, const std::string& c = "")
{
    a += b;
    a += c;
    return a;
}

int register_all()
{
    for (const auto& sz : kSizes) {
        const int w = sz[0], h = sz[1];
        // For the first size this gives "/480/800", so a full name reads "memcpy/480/800".
        const std::string tail = join("/", std::to_string(w), join("/", std::to_string(h)));
        benchmark::RegisterBenchmark(join("memcpy", tail).c_str(), BM_memcpy, w, h);
        benchmark::RegisterBenchmark(join("updateRect/copy", tail).c_str(), BM_copy, w, h);
        benchmark::RegisterBenchmark(join("updateRect/stack3", tail).c_str(), BM_stack3, w, h);
        for (int m : {kCompNormal, kCompMask})
            benchmark::RegisterBenchmark(join("rects40/", kNames[m], tail).c_str(), BM_rects40, m, w, h);
        for (int m = 0; m < kNumCompositionMethods; ++m) {
            benchmark::RegisterBenchmark(join("updateRect/", kNames[m], tail).c_str(), BM_updateRect,
                                         m, w, h);
            benchmark::RegisterBenchmark(join("method/", kNames[m], tail).c_str(), BM_method, m, w, h);
        }
#ifdef QM_HAVE_PIXMAN
        struct Peer {
            const char* name;
            pixman_op_t op;
            PeerMask mask;
        };
        const PeerMask none = PeerMask::none;
        // After src, the peer of the plain copy, the rows follow the order of kNames, from darken
        // for min to color_dodge for dodge.
        const Peer peers[] = {
            {"src", PIXMAN_OP_SRC, none},
            {"darken", PIXMAN_OP_DARKEN, none},
            {"multiply", PIXMAN_OP_MULTIPLY, none},
            {"hsl_saturation", PIXMAN_OP_HSL_SATURATION, none},
            {"hsl_color", PIXMAN_OP_HSL_COLOR, none},
            {"over", PIXMAN_OP_OVER, none},
            {"lighten", PIXMAN_OP_LIGHTEN, none},
            {"over_masked", PIXMAN_OP_OVER, PeerMask::argb},
            {"over_a8_masked", PIXMAN_OP_OVER, PeerMask::a8},
            {"screen", PIXMAN_OP_SCREEN, none},
            {"color_dodge", PIXMAN_OP_COLOR_DODGE, none},
        };
        for (const Peer& p : peers)
            benchmark::RegisterBenchmark(join("pixman/", p.name, tail).c_str(), BM_pixman, p.op, p.mask,
                                         w, h);
#endif
    }
    return 0;
}

// Initializing this constant runs the registration before main, which needs the benchmarks to be
// in place. The return value itself carries nothing.
const int registered = register_all();

} // namespace

BENCHMARK_MAIN();
