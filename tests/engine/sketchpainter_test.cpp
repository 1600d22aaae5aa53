/*
 * Checks the raster's pixel format, rectangle operations, resizing and shifting, and the bit array
 * that serves as its mask. Most raster tests build a small SketchPainter, run an operation and
 * compare buf with values worked out by hand or by formula. A new raster is filled with 0xFFFE, so
 * that value marks a pixel as untouched. The mask is static scratch that a thread's rasters share,
 * so tests look at it only after building a raster or calling useThreadScratch.
 */
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sketchpainter.h"
#include "tests/engine/raster_test_util.h"

namespace {

// Checks as many columns as want holds, so a row may be given in part. want must not be longer
// than the raster is wide, or the index runs into the next row.
void expect_row(const SketchPainter& sp, int y, const std::vector<uint16_t>& want)
{
    for (int x = 0; x < int(want.size()); ++x)
        EXPECT_TRUE(PixelIs(sp, x, y, want[x]));
}

} // namespace

// A pixel keeps the top five bits of each channel: red in bits 15 to 11, green in 10 to 6, blue in
// 5 to 1, with bit 0 left clear. For 8, 8, 8 each channel becomes 1, which gives 0x0800 + 0x0040 +
// 0x0002 = 0x0842, while 7 drops to 0.
TEST(PixelFormat, PackAndUnpack)
{
    struct Case {
        ZuColor c;
        uint16_t p;
    } packs[] = {{{255, 255, 255}, 0xFFFE}, {{0, 0, 0}, 0x0000}, {{8, 8, 8}, 0x0842}, {{255, 0, 0}, 0xF800},
                 {{0, 255, 0}, 0x07C0}, {{0, 0, 255}, 0x003E}, {{7, 7, 7}, 0x0000}};
    for (const Case& c : packs)
        EXPECT_EQ(SketchPainter::pack_color(c.c), c.p) << int(c.c.red) << "," << int(c.c.green) << "," << int(c.c.blue);
    // Unpacking fills the three lost low bits with ones, so black comes back as 7, 7, 7. Bit 0 is
    // ignored.
    EXPECT_EQ(SketchPainter::unpack_color(0x0000), ZuColor(7, 7, 7));
    EXPECT_EQ(SketchPainter::unpack_color(0xFFFE), ZuColor(255, 255, 255));
    EXPECT_EQ(SketchPainter::unpack_color(0xFFFF), ZuColor(255, 255, 255));
    EXPECT_EQ(SketchPainter::unpack_color(0xF800), ZuColor(255, 7, 7));
    // The counter is 32 bits wide because a uint16_t would wrap to 0 before reaching the limit and
    // never end the loop.
    for (uint32_t p = 0; p < 0x10000; ++p)
        ASSERT_EQ(SketchPainter::pack_color(SketchPainter::unpack_color(uint16_t(p))), p & 0xFFFE) << std::hex << p;
}

TEST(SketchPainter, NewRasterIsWhitePaperWithDefaultPen)
{
    SketchPainter sp(320, 480, 0);
    ASSERT_NE(sp.buf, nullptr);
    EXPECT_EQ(sp.width, 320);
    EXPECT_EQ(sp.height, 480);
    for (int i = 0; i < 320 * 480; ++i)
        ASSERT_EQ(sp.buf[i], 0xFFFE) << "pixel " << i;
    EXPECT_EQ(sp.paper_color, ZuColor(255, 255, 255));
    EXPECT_EQ(sp.pen.color(), ZuColor(0, 0, 0));
    EXPECT_EQ(sp.pen.paperColor(), ZuColor(255, 255, 255));
    EXPECT_EQ(sp.pen.width(), 3u);
    EXPECT_EQ(sp.pen.brush_method, kPencilMethod);
    EXPECT_EQ(sp.pen.density, 128u);
    EXPECT_EQ(sp.pen.cloud_density, 128u);
    EXPECT_TRUE(sp.pen.antialias);
    EXPECT_EQ(sp.composition_method, 0);
    EXPECT_EQ(sp.alpha, 128u);
    EXPECT_TRUE(sp.showing);
    EXPECT_EQ(sp.shift, ZuPair(0, 0));
    EXPECT_EQ(sp.infoString(), " S min. 128");
    EXPECT_EQ(SketchPainter::mask->size, 320u * 480u);
}

// The stroke and cloud scratch is made when a thread first asks, before it
// has any raster, and every thread has its own.
TEST(SketchPainter, SharedBuffersExistOnceAThreadAsksAndAreItsOwn)
{
    SketchPainter::useThreadScratch();
    ASSERT_NE(SketchPainter::cloud_on, nullptr);
    EXPECT_EQ(SketchPainter::cloud_on->size, 40000u);
    for (uint32_t i = 0; i < 40000; i += 997)
        EXPECT_FALSE(SketchPainter::cloud_on->get(i));
    EXPECT_NE(SketchPainter::cloud_work, nullptr);
    EXPECT_NE(SketchPainter::mask, nullptr);
    const ZuBitArray* here = SketchPainter::mask;
    const ZuBitArray* there = nullptr;
    std::thread other([&there] {
        SketchPainter::useThreadScratch();
        there = SketchPainter::mask;
    });
    // The join must come before there is read. Only addresses are compared, since the other
    // thread's scratch may be gone by now.
    other.join();
    EXPECT_NE(there, nullptr);
    EXPECT_NE(there, here);
}

TEST(SketchPainter, PaperColorIsQuantisedFillIsNot)
{
    SketchPainter sp(16, 4, 0);
    sp.setPaperColor(ZuColor(100, 150, 200));
    // Quantising packs and unpacks each channel: 100 / 8 = 12 and 12 * 8 + 7 = 103; likewise 150
    // gives 151 and 200 gives 207.
    EXPECT_EQ(sp.paper_color, ZuColor(103, 151, 207));
    EXPECT_EQ(sp.pen.paperColor(), ZuColor(103, 151, 207));
    EXPECT_TRUE(PixelIs(sp, 0, 0, 0xFFFE)); // no pixel changes

    SketchPainter fresh(16, 4, 0);
    // Set after the raster is built, so the clear bit at the end can only come from fill, which
    // empties the mask along with painting.
    SketchPainter::mask->set(5, true);
    fresh.fill(ZuColor(100, 150, 200));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_TRUE(PixelIs(fresh, x, y, 0x64B2));
    EXPECT_EQ(fresh.paper_color, ZuColor(255, 255, 255));
    EXPECT_EQ(fresh.pen.paperColor(), ZuColor(100, 150, 200));
    EXPECT_FALSE(SketchPainter::mask->get(5));
}

TEST(SketchPainter, SetSizeKeepsTopLeftAndPadsWithPaper)
{
    SketchPainter sp(320, 480, 0);
    // Neighbouring pixels differ, so a row copied with the wrong width would show. The shift keeps
    // bit 0 clear.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 320; ++x)
            sp.buf[x + y * 320] = uint16_t((x * 7 + y * 13) << 1);
    sp.setPaperColor(ZuColor(0, 0, 255));
    sp.shift = ZuPair(3, 4);
    sp.setSize(480, 320, 1);
    ASSERT_EQ(sp.width, 480);
    ASSERT_EQ(sp.height, 320);
    EXPECT_EQ(sp.orientation, 1);
    EXPECT_EQ(sp.shift, ZuPair(0, 0));
    EXPECT_EQ(SketchPainter::mask->size, 480u * 320u);
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 480; ++x) {
            // The new raster is wider and shorter: columns 0 to 319 keep their pixels, columns 320
            // to 479 take the blue paper, and old rows 320 to 479 are dropped.
            uint16_t want = x < 320 ? uint16_t((x * 7 + y * 13) << 1) : SketchPainter::pack_color(ZuColor(0, 0, 255));
            ASSERT_TRUE(PixelIs(sp, x, y, want));
        }
    }
}

// Even columns take the low half of the 32-bit value, 0x0000 here, and odd columns the high half,
// 0xFFFF. The column on the raster decides, so a fill from column 1 begins with 0xFFFF.
TEST(SketchPainter, FillRect32WritesTheTwoPixelPatternByColumn)
{
    struct Case {
        ZuRect r;
        std::vector<uint16_t> row; // row 0, columns 0..5
    } cases[] = {
        {{0, 0, 4, 1}, {0x0000, 0xFFFF, 0x0000, 0xFFFF, 0xFFFE, 0xFFFE}},
        {{1, 0, 3, 1}, {0xFFFE, 0xFFFF, 0x0000, 0xFFFF, 0xFFFE, 0xFFFE}},
        {{1, 0, 4, 1}, {0xFFFE, 0xFFFF, 0x0000, 0xFFFF, 0x0000, 0xFFFE}},
        {{3, 0, 1, 1}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFF, 0xFFFE, 0xFFFE}},
        {{2, 0, 1, 1}, {0xFFFE, 0xFFFE, 0x0000, 0xFFFE, 0xFFFE, 0xFFFE}},
        {{2, 0, 0, 1}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}},
        // Empty from an odd column: the right corner lies left of the left one.
        {{3, 0, 0, 1}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}},
        {{5, 0, -2, 1}, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rect " << c.r.x << "," << c.r.y << " " << c.r.w << "x" << c.r.h);
        SketchPainter sp(16, 2, 0);
        sp.fillRect32(c.r, 0xFFFF0000u);
        expect_row(sp, 0, c.row);
        EXPECT_TRUE(PixelIs(sp, 1, 1, 0xFFFE));
    }
}

TEST(SketchPainter, RectanglesAreClippedToTheRaster)
{
    SketchPainter sp(16, 16, 0);
    sp.fillRect16(ZuRect(-5, -5, 10, 10), 0x1234);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_TRUE(PixelIs(sp, x, y, x <= 4 && y <= 4 ? 0x1234 : 0xFFFE));

    // Far outside, with sizes that overflow when added: the corners clamp to
    // the nearest edge, so only the edge pixel is touched.
    SketchPainter far(16, 16, 0);
    far.fillRect16(ZuRect(2147483600, 2147483600, 1000, 1000), 0x0002);
    far.invertRect(-2147483647, 5, -2147483647, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint16_t want = 0xFFFE;
            if (x == 15 && y == 15)
                want = 0x0002;
            // Inverting flips bit 0 as well, so untouched paper 0xFFFE turns into 0x0001.
            if (x == 0 && y == 5)
                want = 0x0001;
            ASSERT_TRUE(PixelIs(far, x, y, want));
        }
}

TEST(SketchPainter, InvertRectFlipsEachPixelOnceAndTwiceRestores)
{
    SketchPainter sp(16, 2, 0);
    for (int x = 0; x < 16; ++x)
        sp.buf[x] = uint16_t(x * 0x1111);
    std::vector<uint16_t> before(sp.buf, sp.buf + 32);
    sp.invertRect(3, 0, 6, 1);
    // The operator ~ promotes to int, so the cast brings the flipped value back to 16 bits.
    for (int x = 0; x < 16; ++x)
        ASSERT_TRUE(PixelIs(sp, x, 0, x >= 3 && x <= 8 ? uint16_t(~before[x]) : before[x]));
    EXPECT_TRUE(PixelIs(sp, 3, 1, 0xFFFE));
    sp.invertRect(ZuRect(3, 0, 6, 1));
    EXPECT_EQ(std::vector<uint16_t>(sp.buf, sp.buf + 32), before);

    // Empty rectangles invert nothing, whichever column they start on.
    for (ZuRect r : {ZuRect(3, 0, 0, 1), ZuRect(4, 0, 0, 1), ZuRect(7, 0, -3, 2), ZuRect(5, 1, 4, 0)}) {
        sp.invertRect(r);
        EXPECT_EQ(std::vector<uint16_t>(sp.buf, sp.buf + 32), before) << "rect " << r.x << "," << r.y << " " << r.w
                                                                      << "x" << r.h;
    }
}

TEST(SketchPainter, HiddenRasterIgnoresRectOperations)
{
    SketchPainter sp(16, 16, 0);
    sp.setShowing(false);
    // This fill and the inversion after it cannot cancel out: were both to paint, 0xFFFE would
    // become 0x0000 and then 0xFFFF, which still differs from the paper.
    sp.fillRect16(ZuRect(0, 0, 16, 16), 0x0000);
    sp.invertRect(0, 0, 16, 16);
    sp.drawLine(0, 0, 15, 15);
    sp.drawPoint(8, 8);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(sp.buf[i], 0xFFFE) << "pixel " << i;
}

TEST(SketchPainter, CopyWithShiftWrapsAroundAndAccumulates)
{
    const int w = 16, h = 4;
    SketchPainter src(w, h, 0);
    for (int i = 0; i < w * h; ++i)
        src.buf[i] = uint16_t(i << 1);
    struct Case {
        ZuPair s;
        int sx, sy; // expected effective shift
    } cases[] = {{{1, 0}, 1, 0}, {{-16, 0}, 0, 0}, {{2, 1}, 2, 1}, {{-3, -1}, 13, 3}, {{16, 4}, 0, 0}, {{5, 0}, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.s.x << "," << c.s.y);
        SketchPainter dst(w, h, 0);
        // Starting at the last column and row makes small shifts wrap when added. For -3, -1 the
        // effective shift is 13, 3, and the stored one becomes 12, 2.
        dst.shift = ZuPair(15, 3);
        ZuPair s = c.s;
        dst.copyWithShift(src.buf, s);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_TRUE(PixelIs(dst, x, y, src.buf[(x + c.sx) % w + ((y + c.sy) % h) * w]));
        EXPECT_EQ(dst.shift, ZuPair((15 + c.sx) % w, (3 + c.sy) % h));
    }

    // Shifting a raster onto itself gives the same result as from a copy.
    SketchPainter self(w, h, 0);
    for (int i = 0; i < w * h; ++i)
        self.buf[i] = uint16_t(i << 1);
    ZuPair s(3, 1);
    // Source and target are the same memory, so pixels still to be read must not be lost to
    // earlier writes. src holds the same picture unchanged for the comparison.
    self.copyWithShift(self.buf, s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_TRUE(PixelIs(self, x, y, src.buf[(x + 3) % w + ((y + 1) % h) * w]));
}

// The text is S for shown or H for hidden, the method's name, and alpha right-aligned to three
// places, so 5 has three spaces before it and 128 has one.
TEST(SketchPainter, InfoStringNamesVisibilityMethodAndOpacity)
{
    struct Case {
        bool showing;
        int method;
        uint32_t alpha;
        const char* text;
    } cases[] = {
        {true, 4, 128, " S normal 128"}, {false, 6, 5, " Hmask   5"},   {true, 0, 0, " S min.   0"},
        {true, 1, 10, " S mul.  10"},    {true, 2, 256, " S sat. 256"},  {true, 3, 1, " S color   1"},
        {true, 5, 99, " S max.  99"},    {true, 7, 128, " S alpha 128"}, {true, 8, 64, " S screen  64"},
        {true, 9, 255, " S dodge 255"},
    };
    SketchPainter sp(16, 1, 0);
    for (const Case& c : cases) {
        sp.showing = c.showing;
        sp.composition_method = c.method;
        sp.alpha = c.alpha;
        EXPECT_EQ(sp.infoString(), c.text);
    }
}

// Clamps both coordinates in place to the range from margin to size - 1 - margin. With width 16,
// height 8 and margin 2, the point 14, 6 becomes 13, 5.
TEST(SketchPainter, ClipToThisClampsIntoTheMargin)
{
    SketchPainter sp(16, 8, 0);
    struct Case {
        int x, y, margin, wx, wy;
    } cases[] = {
        {-3, -3, 0, 0, 0}, {16, 8, 0, 15, 7}, {5, 5, 0, 5, 5}, {0, 0, 2, 2, 2}, {14, 6, 2, 13, 5}, {13, 5, 2, 13, 5},
    };
    for (const Case& c : cases) {
        int32_t x = c.x, y = c.y;
        sp.clip_to_this(&x, &y, c.margin);
        EXPECT_EQ(x, c.wx) << c.x << "," << c.y << " margin " << c.margin;
        EXPECT_EQ(y, c.wy) << c.x << "," << c.y << " margin " << c.margin;
    }
}

TEST(SketchPainter, EmptyRasterDoesNothingAnywhere)
{
    // Sizes that cannot be allocated leave a 0 x 0 raster with a notice; zero
    // or negative sizes give the same empty raster quietly.
    testing::internal::CaptureStdout();
    SketchPainter huge(1 << 16, 1 << 16, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "SketchPainter::buf : memory alloc. error\n");

    SketchPainter zero(0, 10, 0);
    SketchPainter negative(-16, -16, 0);
    for (SketchPainter* sp : {&huge, &zero, &negative}) {
        EXPECT_EQ(sp->buf, nullptr);
        EXPECT_EQ(sp->width, 0);
        EXPECT_EQ(sp->height, 0);
        sp->fill(ZuColor(1, 2, 3));
        sp->fillRect16(ZuRect(0, 0, 4, 4), 0);
        sp->invertRect(0, 0, 4, 4);
        sp->drawLine(0, 0, 10, 10);
        sp->drawPoint(3, 3);
        sp->draw_point(0, 0, 256);
        sp->draw_line(0, 0, 5, 9, true);
        sp->draw_diamond_line(0, 0, 5, 9, true);
        sp->draw_diamond(0, 0, true);
        sp->draw_circle(0, 0, true);
        uint16_t other[4] = {};
        ZuPair s(1, 1);
        sp->copyWithShift(other, s);
        EXPECT_TRUE(sp->getUIImage(ZuRect()).isNull());
    }

    // An empty raster can be given a size again.
    zero.setSize(16, 2, 0);
    ASSERT_NE(zero.buf, nullptr);
    // The new area takes the colour given to fill while the raster was empty. Each channel is
    // below 8, so 1, 2, 3 packs to 0x0000, not the default 0xFFFE.
    EXPECT_TRUE(PixelIs(zero, 15, 1, SketchPainter::pack_color(ZuColor(1, 2, 3))));

    testing::internal::CaptureStdout();
    // A failed resize does not keep the old picture: the raster becomes empty, as if built with
    // that size.
    zero.setSize(1 << 16, 1 << 16, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SketchPainter::buf : memory alloc. error\n");
    EXPECT_EQ(zero.buf, nullptr);
    EXPECT_EQ(zero.width, 0);
}

// Ranges set whole words where they can and stop at the array's end; a
// fill clears everything set since the last one, however it was set.
TEST(ZuBitArray, RangesAndClaimsAreClearedByTheNextFill)
{
    // Chosen around the 32-bit words: within one word (3 + 29), across a boundary (31 + 2), whole
    // words (32 + 64), empty (150 + 0), and past the end (180 + 50, cut at bit 200).
    struct Range {
        uint32_t first, n;
    } ranges[] = {{0, 1},   {3, 29},   {31, 2},  {40, 64},  {130, 70}, {180, 50},
                  {150, 0}, {31, 33},  {32, 64}, {1, 127},  {63, 66},  {192, 8}};
    ZuBitArray bits(200);
    for (const Range& r : ranges) {
        SCOPED_TRACE(testing::Message() << "range " << r.first << " + " << r.n);
        bits.setRange(r.first, r.n);
        for (uint32_t i = 0; i < 200; ++i)
            ASSERT_EQ(bits.get(i), i >= r.first && i < r.first + r.n && i < 200) << i;
        EXPECT_EQ(bits.data[200 / 32], bits.data[200 / 32] & ((1u << (200 % 32)) - 1)) << "spare bits stay clear";
        bits.fill(false);
        for (uint32_t i = 0; i < 200; ++i)
            ASSERT_FALSE(bits.get(i)) << i;
    }
    EXPECT_FALSE(bits.testAndSet(77));
    EXPECT_TRUE(bits.testAndSet(77));
    bits.set(5, true);
    // A remembered generation stays equal while set only adds bits, so a change tells that a bit
    // seen as set may be clear again.
    const uint64_t before = bits.generation();
    bits.fill(false);
    EXPECT_FALSE(bits.get(77));
    EXPECT_FALSE(bits.get(5));
    EXPECT_NE(bits.generation(), before) << "a fill starts a new generation";
    const uint64_t filled = bits.generation();
    bits.set(9, true);
    EXPECT_EQ(bits.generation(), filled) << "setting bits keeps it";
    bits.set(9, false);
    EXPECT_NE(bits.generation(), filled) << "clearing one does not";
}

// The setters a painter uses inside a span it has covered: every start
// within a word and every length up to 64, at the array's start and at its
// very end (where the write past a row's second word lands in the spare
// storage), on bits some of which are set already. The fill afterwards
// shows that covering widened the span a fill clears.
TEST(ZuBitArray, CoveredRangesSetExactlyTheirBitsAndReportWhatTheyWere)
{
    for (const uint32_t size : {1u, 31u, 32u, 33u, 64u, 65u, 95u, 96u, 97u, 160u}) {
        ZuBitArray bits(size);
        for (uint32_t first = 0; first < size; ++first) {
            // Skips starts 40 to 89 of the 160-bit array. Starts 0 to 39 already take in each of
            // the 32 places within a word, and with lengths up to 64 a skipped start could not
            // reach the end.
            if (first >= 40 && first + 70 < size)
                continue; // the middle of a long array adds nothing new
            for (uint32_t n = 1; n <= 64 && first + n <= size; ++n) {
                SCOPED_TRACE(testing::Message() << "size " << size << ", bits " << first << " + " << n);
                // Every third bit set beforehand, so that either end may be set or clear.
                std::vector<bool> expected(size);
                for (uint32_t i = 0; i < size; i += 3) {
                    bits.set(i, true);
                    expected[i] = true;
                }
                const uint32_t last = first + n - 1;
                // The covered setters count on this call having been made first. It takes the last
                // bit itself, not one past it, hence the - 1 above.
                bits.cover(first, last);
                // Each setter in turn: plain, reporting the ends, reporting every bit.
                switch (n % 3) {
                case 0: {
                    // Bit 0 is the old first bit and bit 1 the old last bit. For bits 3 to 5 only
                    // bit 3 was set, so the result is 1; for bits 4 to 6 it is bit 6, so the
                    // result is 2.
                    const uint32_t was = bits.setRangeCoveredEnds(first, n);
                    ASSERT_EQ(was & 1, expected[first] ? 1u : 0u) << "first bit";
                    ASSERT_EQ(was >> 1, expected[last] ? 1u : 0u) << "last bit";
                    break;
                }
                case 1: {
                    // Old bit first + j comes back as bit j, with zeros from bit n up: for bits 2
                    // to 5 only bit 3 was set, giving 2. Length 64 falls in this case and uses the
                    // full width.
                    const uint64_t was = bits.setRangeCoveredOld(first, n);
                    for (uint32_t j = 0; j < 64; ++j)
                        ASSERT_EQ((was >> j) & 1, j < n && expected[first + j] ? 1u : 0u) << "old bit " << j;
                    break;
                }
                default:
                    bits.setRangeCovered(first, n);
                }
                for (uint32_t i = first; i <= last; ++i)
                    expected[i] = true;
                for (uint32_t i = 0; i < size; ++i)
                    ASSERT_EQ(bits.get(i), expected[i]) << "bit " << i;
                // The two words after the tail word are storage that a setter may write to, but
                // they must stay zero: for size 160 they are words 6 and 7.
                for (uint32_t w = size / 32 + 1; w < size / 32 + 3; ++w)
                    ASSERT_EQ(bits.data[w], 0u) << "spare word " << w;
                const uint32_t tail = bits.data[size / 32];
                ASSERT_EQ(size % 32 != 0 ? tail >> (size % 32) : tail, 0u) << "bits past the end";
                bits.fill(false);
                for (uint32_t i = 0; i < size; ++i)
                    ASSERT_FALSE(bits.get(i)) << "bit " << i << " after the fill";
            }
        }
    }
    ZuBitArray bits(100);
    bits.cover(10, 20);
    EXPECT_FALSE(bits.testAndSetCovered(15, true));
    EXPECT_TRUE(bits.testAndSetCovered(15, true));
    EXPECT_FALSE(bits.testAndSetCovered(16, false)) << "off claims nothing";
    EXPECT_FALSE(bits.get(16));
    bits.fill(false);
    EXPECT_FALSE(bits.get(15));
}

TEST(ZuBitArray, StorageHasOneSpareWordAndBitsAreIndependent)
{
    ZuBitArray empty;
    ASSERT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_FALSE(empty.get(31)); // the spare word is there even for no bits

    ZuBitArray bits(64);
    EXPECT_EQ(bits.size, 64u);
    EXPECT_EQ(bits.data[2], 0u); // 64 / 32 + 1 words, all clear
    bits.set(0, true);
    bits.set(33, true);
    EXPECT_EQ(bits.data[0], 1u);
    EXPECT_EQ(bits.data[1], 2u);
    // Bit 33 is bit 1 of byte 4, so the byte reads 2. This view holds where the low byte of a word
    // is stored first.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(bits.data)[4], 2u); // bit i in byte i / 8
    bits.set(0, false);
    EXPECT_FALSE(bits.get(0));
    EXPECT_TRUE(bits.get(33));

    bits.fill(true);
    EXPECT_TRUE(bits.get(63));
    // Filling with true sets whole words, the spare one included, unlike setRange, which stops at
    // the size.
    EXPECT_EQ(bits.data[2], 0xFFFFFFFFu);
    // Given a count, fill also resizes the array. The bits were ones just before, so the loop
    // below proves the clearing.
    EXPECT_TRUE(bits.fill(false, 100));
    EXPECT_EQ(bits.size, 100u);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_FALSE(bits.get(i)) << i;
}
