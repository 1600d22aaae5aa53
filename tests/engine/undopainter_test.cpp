#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/constants.h"
#include "engine/undopainter.h"
#include "tests/engine/stroke_test_util.h"

namespace {

// The records as letters: 'S' a segment, 'P' a pen-up.
std::string shape_of(const UndoPainter& u)
{
    std::string s;
    for (uint32_t i = 0; i < u.stroke_num; ++i)
        s += u.stroke_que[i].isPenUp() ? 'P' : 'S';
    return s;
}

ZuPen pencil(unsigned width)
{
    ZuPen p;
    p.setWidth(width);
    p.brush_method = kPencilMethod;
    p.antialias = false;
    return p;
}

void enque_segments(UndoPainter& u, int count, int tag)
{
    for (int i = 0; i < count; ++i)
        u.enque(pencil(1), tag, i, tag + 1, i);
}

} // namespace

TEST(UndoPainter, NewQueueIsEmptyWithAPaperBaseImage)
{
    UndoPainter u(32, 16);
    EXPECT_EQ(u.stroke_num, 0u);
    EXPECT_EQ(u.temp_num, 0u);
    EXPECT_EQ(u.inter_index, 0u);
    ASSERT_NE(u.stroke_que, nullptr);
    ASSERT_NE(u.temp_que, nullptr);
    EXPECT_EQ(u.orientation, 0);
    EXPECT_TRUE(PixelIs(u, 31, 15, 0xFFFE));
}

// Strokes A (3 segments) and B (2): every undo removes a stroke, every redo
// brings one back, and a step with no stroke to pass says so and stays.
TEST(UndoPainter, UndoAndRedoMoveBetweenStrokeBoundaries)
{
    UndoPainter u(32, 16);
    enque_segments(u, 3, 1);
    u.enquePenUp();
    enque_segments(u, 2, 10);
    u.enquePenUp();
    EXPECT_EQ(shape_of(u), "SSSPSSP");
    EXPECT_EQ(u.stroke_num, 7u);
    EXPECT_EQ(u.inter_index, 7u);

    std::vector<uint32_t> positions;
    std::vector<bool> stepped;
    for (int i = 0; i < 3; ++i) {
        stepped.push_back(u.setPreviousPenup(false));
        positions.push_back(u.inter_index);
    }
    EXPECT_EQ(positions, (std::vector<uint32_t>{3, 0, 0}));
    EXPECT_EQ(stepped, (std::vector<bool>{true, true, false}));

    positions.clear();
    stepped.clear();
    for (int i = 0; i < 3; ++i) {
        stepped.push_back(u.setNextPenup());
        positions.push_back(u.inter_index);
    }
    EXPECT_EQ(positions, (std::vector<uint32_t>{3, 6, 6}));
    EXPECT_EQ(stepped, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(shape_of(u), "SSSPSSP");

    // Pen-ups in a row (a tap closes a stroke with no segment) are passed
    // over both ways: no step lands between two of them.
    {
        UndoPainter v(32, 16);
        enque_segments(v, 2, 1);
        v.enquePenUp();
        v.enquePenUp();
        enque_segments(v, 1, 5);
        v.enquePenUp();
        v.enquePenUp();
        ASSERT_EQ(shape_of(v), "SSPPSPP");
        positions.clear();
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(v.setPreviousPenup(false));
            positions.push_back(v.inter_index);
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(v.setNextPenup());
            positions.push_back(v.inter_index);
        }
        EXPECT_EQ(positions, (std::vector<uint32_t>{3, 0, 2, 5}));
        EXPECT_FALSE(v.setNextPenup());
    }

    // Staying on a pen-up: only when the current record is one.
    u.inter_index = 3;
    u.setPreviousPenup(true);
    EXPECT_EQ(u.inter_index, 3u);
    u.inter_index = 5;
    u.setPreviousPenup(true);
    EXPECT_EQ(u.inter_index, 3u);

    // Undo forgets a stroke in progress.
    u.inter_index = u.stroke_num;
    enque_segments(u, 2, 20);
    u.setPreviousPenup(false);
    EXPECT_EQ(u.temp_num, 0u);
}

TEST(UndoPainter, DrawingAfterUndoDropsTheUndoneRecords)
{
    UndoPainter u(32, 16);
    enque_segments(u, 3, 1);
    u.enquePenUp();
    enque_segments(u, 2, 10);
    u.enquePenUp();
    u.setPreviousPenup(false);
    ASSERT_EQ(u.inter_index, 3u);

    u.enque(pencil(1), 7, 7, 8, 8);
    EXPECT_EQ(shape_of(u), "SSSP");
    EXPECT_EQ(u.stroke_num, 4u);
    EXPECT_EQ(u.inter_index, 4u);
    EXPECT_EQ(u.temp_num, 1u);
    EXPECT_EQ(u.temp_que[0].x0, 7);
    EXPECT_EQ(u.temp_que[0].y1, 8);
}

TEST(UndoPainter, ScrubPositionIsAFractionOfTheHistory)
{
    UndoPainter u(32, 16);
    enque_segments(u, 3, 1);
    u.enquePenUp();
    enque_segments(u, 2, 10);
    u.enquePenUp();
    std::vector<uint16_t> dest(32 * 16);
    const std::pair<unsigned, uint32_t> cases[] = {{32768, 3}, {65536, 7}, {0, 0}, {65535, 6}, {9362, 0}, {9363, 1}};
    for (auto [t, n] : cases) {
        u.getBuffer(dest.data(), t);
        EXPECT_EQ(u.inter_index, n) << "t " << t;
    }
    // Beyond the whole history is the whole history.
    u.getBuffer(dest.data(), 1u << 20);
    EXPECT_EQ(u.inter_index, 7u);
    u.setPreviousPenup(false);
    EXPECT_EQ(u.inter_index, 3u);
}

// A stroke longer than the queue keeps its first 512 segments and no pen-up;
// committing it folds the whole older history into the base image.
TEST(UndoPainter, OverlongStrokeFoldsEverythingBefore)
{
    UndoPainter u(64, 48);
    SketchPainter layer(64, 48, 0);
    std::vector<std::vector<uint16_t>> states;
    for (int s = 0; s < 20; ++s) { // 20 strokes of 4 segments and a pen-up: 100 records
        for (int i = 0; i < 4; ++i) {
            ZuPen p = pencil(1 + (s * 7 + i) % 12);
            layer.setPen(p);
            layer.drawLine(s * 3, i * 10, 63 - s * 2, 47 - i * 9);
            u.enque(p, s * 3, i * 10, 63 - s * 2, 47 - i * 9);
        }
        SketchPainter::clearMask();
        u.enquePenUp();
    }
    ASSERT_EQ(u.stroke_num, 100u);
    const std::vector<uint16_t> after_100 = pixels_of(layer);

    for (int i = 0; i < 600; ++i)
        u.enque(pencil(1), i % 64, 0, i % 64, 47);
    EXPECT_EQ(u.temp_num, 512u);
    EXPECT_EQ(u.temp_que[511].x0, 511 % 64);
    u.enquePenUp();
    EXPECT_EQ(u.stroke_num, 512u);
    EXPECT_EQ(u.inter_index, 512u);
    EXPECT_EQ(shape_of(u), std::string(512, 'S'));
    // All 100 older records are now in the base image.
    EXPECT_TRUE(SamePixels(u.buf, after_100, 64));
}

// Committing 11 records onto 510 folds 9 and runs on to the end of the
// stroke it is in; the pen-up after it starts the history.
TEST(UndoPainter, FoldStopsAtAStrokeBoundary)
{
    UndoPainter u(32, 16);
    enque_segments(u, 5, 1);
    u.enquePenUp();
    enque_segments(u, 4, 2);
    u.enquePenUp();
    while (u.stroke_num < 510) {
        enque_segments(u, std::min<int>(9, 509 - int(u.stroke_num)), 3);
        u.enquePenUp();
    }
    ASSERT_EQ(u.stroke_num, 510u);
    ASSERT_EQ(shape_of(u).substr(0, 11), "SSSSSPSSSSP");

    enque_segments(u, 10, 4);
    u.enquePenUp();
    EXPECT_EQ(u.stroke_num, 511u);
    EXPECT_EQ(u.inter_index, 511u);
    EXPECT_TRUE(u.stroke_que[0].isPenUp());
    EXPECT_EQ(shape_of(u).substr(499), "P" + std::string(10, 'S') + "P");
}

// A history of exactly the queue's size keeps every stroke; one record more
// folds the oldest stroke into the base image.
TEST(UndoPainter, QueueFilledToItsSizeKeepsTheFirstStroke)
{
    const struct {
        uint32_t total;
        bool first_kept;
    } cases[] = {{UndoPainter::kQueueSize, true}, {UndoPainter::kQueueSize + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        UndoPainter u(32, 16);
        std::vector<uint16_t> blank(u.buf, u.buf + 32 * 16);
        enque_segments(u, 3, 1); // the first stroke: 4 records with its pen-up
        u.enquePenUp();
        while (u.stroke_num + 10 <= c.total - 10) {
            enque_segments(u, 9, 3);
            u.enquePenUp();
        }
        // The last stroke brings the records to exactly the total.
        enque_segments(u, int(c.total - u.stroke_num - 1), 4);
        u.enquePenUp();
        if (c.first_kept) {
            ASSERT_EQ(u.stroke_num, c.total);
            EXPECT_EQ(shape_of(u).substr(0, 4), "SSSP");
            EXPECT_EQ(u.stroke_que[0].x0, 1);
            // Undone to the start, the picture is the blank base again.
            std::vector<uint16_t> start(32 * 16);
            u.getBuffer(start.data(), 0);
            EXPECT_EQ(start, blank);
        } else {
            // Its three segments are in the base image; its pen-up stays.
            EXPECT_EQ(u.stroke_num, c.total - 3);
            EXPECT_TRUE(u.stroke_que[0].isPenUp());
            EXPECT_EQ(u.stroke_que[1].x0, 3);
            EXPECT_NE(std::vector<uint16_t>(u.buf, u.buf + 32 * 16), blank);
        }
    }
}

TEST(UndoPainter, ChangePainterTakesTheRasterAndEmptiesTheHistory)
{
    UndoPainter u(32, 16);
    SketchPainter layer(32, 16, 0);
    enque_segments(u, 3, 1);
    u.enquePenUp();
    layer.fillRect16(ZuRect(3, 3, 8, 8), 0x1234);
    u.changePainter(&layer);
    EXPECT_EQ(u.stroke_num, 0u);
    EXPECT_EQ(u.temp_num, 0u);
    EXPECT_EQ(u.inter_index, 0u);
    EXPECT_TRUE(SamePixels(u.buf, pixels_of(layer), 32));
    u.setPreviousPenup(false);
    u.setNextPenup();
    u.setPreviousPenup(true);
    EXPECT_EQ(u.inter_index, 0u);
    EXPECT_EQ(u.stroke_num, 0u);

    std::vector<uint16_t> dest(32 * 16);
    u.getBufferForInterIndex(dest.data());
    EXPECT_EQ(dest, pixels_of(layer));
}

namespace {

// Draws random strokes on a layer the way the layer stack does (each segment
// drawn, then recorded; the mask cleared and the stroke committed at pen-up)
// and keeps the picture after every stroke.
class History {
public:
    static constexpr int W = 64, H = 48;

    History() : undo(W, H), layer(W, H, 0), rng(20261215)
    {
        // Some structure for the clouds to blur.
        for (int i = 0; i < 12; ++i)
            layer.fillRect16(ZuRect(int(rng() % W), int(rng() % H), 1 + int(rng() % 30), 1 + int(rng() % 20)),
                             uint16_t(rng() & 0xFFFE));
        undo.changePainter(&layer);
        pictures.push_back(pixels_of(layer));
    }

    ZuPen random_pen()
    {
        // Pencil, eraser, brush and cloud alike; the cloud one of its three kinds.
        static const int methods[] = {kPencilMethod, kEraserMethod, kBrushMethod, kCloudWeakMethod};
        ZuPen p;
        p.brush_method = methods[rng() % 4];
        if (p.brush_method == kCloudWeakMethod)
            p.brush_method += int(rng() % 3);
        p.setWidth(1 + rng() % 50);
        p.setColor(ZuColor(int(rng() & 255), int(rng() & 255), int(rng() & 255)));
        p.setPaperColor(ZuColor(int(rng() & 255), int(rng() & 255), int(rng() & 255)));
        p.density = rng() % 257;
        p.cloud_density = rng() % 256;
        p.antialias = rng() % 2;
        return p;
    }

    int coordinate(int limit)
    {
        // Now and then on the edge, where the clipping rules matter.
        switch (rng() % 8) {
        case 0: return 0;
        case 1: return limit - 1;
        default: return int(rng() % uint32_t(limit));
        }
    }

    void draw_stroke()
    {
        layer.setPen(random_pen());
        const int segments = 1 + int(rng() % 16);
        int x = coordinate(W), y = coordinate(H);
        for (int i = 0; i < segments; ++i) {
            int nx = std::clamp(x + int(rng() % 41) - 20, 0, W - 1), ny = std::clamp(y + int(rng() % 31) - 15, 0, H - 1);
            layer.drawLine(x, y, nx, ny);
            undo.enque(layer.pen, x, y, nx, ny);
            x = nx;
            y = ny;
        }
        SketchPainter::clearMask();
        undo.enquePenUp();
        pictures.push_back(pixels_of(layer));
        records += segments + 1;
    }

    // Strokes whose every segment lies before position n, counting a stroke as
    // done when its closing pen-up is the record at n.
    int strokes_before(uint32_t n) const
    {
        int count = 0;
        for (uint32_t j = 1; j < n; ++j)
            count += undo.stroke_que[j].isPenUp() && !undo.stroke_que[j - 1].isPenUp();
        if (n > 0 && n < undo.stroke_num && undo.stroke_que[n].isPenUp() && !undo.stroke_que[n - 1].isPenUp())
            ++count;
        return count;
    }

    // The picture the state at position n must show: folded strokes are in
    // the base image, the others count from the records.
    const std::vector<uint16_t>& expected(uint32_t n) const
    {
        const int folded = int(pictures.size()) - 1 - strokes_before(undo.stroke_num);
        return pictures.at(size_t(folded + strokes_before(n)));
    }

    std::vector<uint32_t> boundaries() const
    {
        std::vector<uint32_t> b{0};
        for (uint32_t j = 0; j < undo.stroke_num; ++j)
            if (undo.stroke_que[j].isPenUp())
                b.push_back(j + 1);
        if (b.back() != undo.stroke_num)
            b.push_back(undo.stroke_num);
        return b;
    }

    UndoPainter undo;
    SketchPainter layer;
    std::mt19937 rng;
    std::vector<std::vector<uint16_t>> pictures; // after 0, 1, 2, ... strokes
    int records = 0;
};

} // namespace

// Every state undo, redo and the scrub can reach shows exactly the picture
// the layer had then, also after the history has folded several times.
TEST(UndoPainter, EveryStateRebuildsThePictureDrawnThen)
{
    History h;
    std::vector<uint16_t> out(History::W * History::H);

    // Fill the queue more than twice over; the fold must never change the picture.
    int folds = 0;
    while (h.records < 2 * 512 + 200) {
        const uint32_t before = h.undo.stroke_num;
        h.draw_stroke();
        if (h.undo.stroke_num <= before) {
            if (folds++ % 24 == 0) {
                h.undo.getBufferForInterIndex(out.data());
                ASSERT_TRUE(SamePixels(out.data(), h.pictures.back(), History::W)) << "after fold " << folds;
            }
        }
    }
    ASSERT_GT(folds, 20);

    // The scrub at every stroke boundary.
    for (uint32_t n : h.boundaries()) {
        const uint32_t num = h.undo.stroke_num;
        const unsigned t = unsigned((uint64_t(n) * 65536 + num - 1) / num);
        h.undo.getBuffer(out.data(), t);
        ASSERT_EQ(h.undo.inter_index, n);
        ASSERT_TRUE(SamePixels(out.data(), h.expected(n), History::W)) << "scrub to " << n;
    }
    h.undo.getBuffer(h.layer.buf, 65536);

    // Random undo and redo, then drawing from wherever that left us, twice.
    for (int round = 0; round < 2; ++round) {
        for (int step = 0; step < 25; ++step) {
            const uint32_t r = h.rng() % 5;
            if (r < 2)
                h.undo.setPreviousPenup(false);
            else if (r == 2)
                h.undo.setPreviousPenup(true);
            else
                h.undo.setNextPenup();
            h.undo.getBufferForInterIndex(h.layer.buf);
            ASSERT_TRUE(SamePixels(h.layer.buf, h.expected(h.undo.inter_index), History::W))
                << "round " << round << " step " << step << " at " << h.undo.inter_index << " of "
                << h.undo.stroke_num;
        }
        // New strokes replace whatever was undone.
        h.pictures.resize(size_t(h.pictures.size() - 1 - h.strokes_before(h.undo.stroke_num) +
                                 h.strokes_before(h.undo.inter_index) + 1));
        for (int i = 0; i < 6; ++i)
            h.draw_stroke();
        h.undo.getBufferForInterIndex(out.data());
        ASSERT_TRUE(SamePixels(out.data(), h.pictures.back(), History::W));
    }
}
