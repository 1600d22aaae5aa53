#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/sketchpainter.h"
#include "tests/engine/stroke_test_util.h"

namespace {

// A raster whose every pixel tells where it is (bit 0 clear).
void fill_positions(SketchPainter& sp)
{
    for (int y = 0; y < sp.height; ++y)
        for (int x = 0; x < sp.width; ++x)
            sp.buf[x + y * sp.width] = uint16_t((x << 8 | y) << 1);
}

} // namespace

TEST(Clipboard, CopyThenPasteInPlaceChangesNothing)
{
    SketchPainter sp(64, 80, 0);
    fill_positions(sp);
    const std::vector<uint16_t> before = pixels_of(sp);
    ZuRect r(10, 20, 30, 40);
    sp.copyClipboard(r);
    QoClipboard& cb = SketchPainter::clipboard;
    EXPECT_EQ(cb.rect(), ZuRect(10, 20, 30, 40));
    EXPECT_EQ(cb.source, &sp);
    EXPECT_FALSE(cb.floating);
    ASSERT_NE(cb.buf, nullptr);
    EXPECT_EQ(cb.buf[0], before[10 + 20 * 64]);
    EXPECT_EQ(cb.buf[29 + 39 * 30], before[39 + 59 * 64]);

    cb.floating = true;
    ZuPair at(10, 20);
    sp.pasteClipboard(at);
    EXPECT_FALSE(cb.floating);
    EXPECT_TRUE(SamePixels(sp.buf, before, 64));
    // Pasting does not use the block up.
    sp.pasteClipboard(at);
    EXPECT_TRUE(SamePixels(sp.buf, before, 64));
}

// Where a 30 x 40 block lands: at negative positions the part before the
// raster is dropped; at the right or bottom edge the last column or row of the
// raster is left alone as well.
TEST(Clipboard, PasteKeepsInsideTheRaster)
{
    struct Case {
        ZuPair at;
        int first_col, last_col, first_row, last_row; // raster columns and rows written
    };
    const int W = 64, H = 80;
    const Case cases[] = {
        {{-5, -5}, 0, 24, 0, 34},
        {{W - 10, 0}, W - 10, W - 2, 0, 39},
        {{0, H - 10}, 0, 29, H - 10, H - 2},
        {{W - 30, H - 40}, W - 30, W - 2, H - 40, H - 2}, // touches both far edges
        {{W - 31, H - 41}, W - 31, W - 2, H - 41, H - 2},
        {{-29, -39}, 0, 0, 0, 0},
        {{W - 1, 0}, 0, -1, 0, -1},  // nothing: only the last column was left
        {{-30, 0}, 0, -1, 0, -1},    // wholly left of the raster
        {{5000, -5000}, 0, -1, 0, -1},
        {{INT32_MIN, INT32_MAX}, 0, -1, 0, -1},
        {{INT32_MAX, INT32_MIN}, 0, -1, 0, -1},
    };
    SketchPainter src(30, 40, 0);
    fill_positions(src);
    ZuRect block(0, 0, 30, 40);
    src.copyClipboard(block);

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "paste at " << c.at.x << "," << c.at.y);
        SketchPainter sp(W, H, 0);
        ZuPair at = c.at;
        sp.pasteClipboard(at);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const bool written = x >= c.first_col && x <= c.last_col && y >= c.first_row && y <= c.last_row;
                const uint16_t want =
                    written ? src.buf[(int64_t(x) - c.at.x) + (int64_t(y) - c.at.y) * 30] : uint16_t(0xFFFE);
                ASSERT_TRUE(PixelIs(sp, x, y, want));
            }
        }
    }
}

// A selection reaching past the raster keeps its size; the part off the
// raster is the paper color of the raster's pen.
TEST(Clipboard, CopyOffTheRasterFillsWithPaper)
{
    SketchPainter sp(16, 12, 0);
    fill_positions(sp);
    sp.pen.setPaperColor(ZuColor(255, 0, 0));
    for (ZuRect r : {ZuRect(-3, -2, 8, 6), ZuRect(10, 8, 10, 10), ZuRect(-5, 3, 30, 2), ZuRect(100, 100, 3, 3),
                     ZuRect(-4, -4, 24, 20)}) {
        SCOPED_TRACE(testing::Message() << "copy " << r.x << "," << r.y << " " << r.w << "x" << r.h);
        sp.copyClipboard(r);
        QoClipboard& cb = SketchPainter::clipboard;
        ASSERT_EQ(cb.rect(), r);
        ASSERT_NE(cb.buf, nullptr);
        for (int j = 0; j < r.h; ++j) {
            for (int i = 0; i < r.w; ++i) {
                const int x = r.x + i, y = r.y + j;
                const bool on = x >= 0 && x < 16 && y >= 0 && y < 12;
                ASSERT_EQ(cb.buf[i + j * r.w], on ? sp.buf[x + y * 16] : 0xF800) << "block " << i << "," << j;
            }
        }
    }
}

TEST(Clipboard, EmptyBlocksAndAllocationFailure)
{
    QoClipboard& cb = SketchPainter::clipboard;
    SketchPainter sp(16, 16, 0);
    fill_positions(sp);
    const std::vector<uint16_t> before = pixels_of(sp);

    // No block (never copied, or an empty selection): pasting does nothing.
    for (ZuRect r : {ZuRect(2, 2, 0, 5), ZuRect(2, 2, 5, -1), ZuRect(0, 0, -3, -3)}) {
        sp.copyClipboard(r);
        EXPECT_EQ(cb.buf, nullptr);
        EXPECT_EQ(cb.width, 0);
        EXPECT_EQ(cb.height, 0);
        cb.floating = true;
        ZuPair at(0, 0);
        sp.pasteClipboard(at);
        EXPECT_TRUE(cb.floating); // untouched, as nothing was there to paste
        EXPECT_TRUE(SamePixels(sp.buf, before, 16));
    }

    testing::internal::CaptureStdout();
    EXPECT_EQ(cb.resize(1 << 16, 1 << 16), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "QoClipboard::buf : memory alloc. error\n");
    ZuPair at(0, 0);
    sp.pasteClipboard(at);
    EXPECT_TRUE(SamePixels(sp.buf, before, 16));

    // An empty raster copies paper and takes no paste.
    SketchPainter none(0, 0, 0);
    ZuRect r(0, 0, 2, 2);
    none.copyClipboard(r);
    ASSERT_NE(cb.buf, nullptr);
    EXPECT_EQ(cb.buf[3], 0xFFFE);
    none.pasteClipboard(at);
}
