/*
 * Checks how a stored picture or working state is rebuilt from a key-value source, and that a
 * damaged one is refused without touching the caller's output. A test builds an in-memory
 * TableEntrySource with picture(), adds addPens() when a working state is wanted, may alter or
 * erase entries, and then reads the result at a chosen canvas size. Expected pixels are recomputed
 * with tag() and packedPaper(), so a shifted, cropped or padded raster can be judged pixel by
 * pixel. CountingSource records how the same table is accessed. Pixels left for later need their
 * source again when placeLayerPixels() runs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "controller/persist_keys.h"
#include "controller/persist_penblock.h"
#include "controller/persist_state.h"

using persist::layerKey;
using persist::TableEntrySource;

namespace {

// Pixel values that tell their own coordinates apart (bit 0 clear, as stored).
uint16_t tag(int x, int y)
{
    // The step of 1021 per row exceeds 37 * x for x up to 27, so no two coordinates of the small
    // pictures used here share a value. For example (0, 0) gives 10, (1, 0) gives 84 and (0, 1)
    // gives 2052.
    return uint16_t((x * 37 + y * 1021 + 5) << 1);
}

// Lays the tags out row after row without padding, low byte first, two bytes per pixel. The tag
// 2052 (0x0804) of pixel (0, 1) becomes the bytes 04 08, and a 4 x 4 raster takes 32 bytes.
std::vector<uint8_t> rasterBlock(int w, int h)
{
    std::vector<uint8_t> b;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            b.push_back(uint8_t(tag(x, y)));
            b.push_back(uint8_t(tag(x, y) >> 8));
        }
    return b;
}

// Builds a valid picture without pens or a current layer index, which readPicture() does not need.
// Tests start from this good table and spoil single entries, so a refusal can be traced to the
// entry changed.
TableEntrySource picture(int n, int w, int h)
{
    TableEntrySource s;
    s.integers[persist::kNumOfLayersKey] = n;
    s.integers[persist::kImageWidthKey] = w;
    s.integers[persist::kImageHeightKey] = h;
    for (int i = 0; i < n; ++i) {
        // Method, alpha and green depend on the layer number, so settings read from the wrong
        // layer show up. Alpha stays within 255 up to layer 55.
        s.integers[layerKey(persist::kCompositionMethodKeyI, i)] = i % 10;
        s.integers[layerKey(persist::kPaperAlphaKeyI, i)] = 200 + i;
        s.integers[layerKey(persist::kPaperRedKeyI, i)] = 255;
        s.integers[layerKey(persist::kPaperGreenKeyI, i)] = 16 * i;
        s.integers[layerKey(persist::kPaperBlueKeyI, i)] = 8;
        s.blocks[layerKey(persist::kPixelsKeyI, i)] = rasterBlock(w, h);
    }
    return s;
}

// Completes a picture to a working state. Each pen gets its own colour, width and brush method, so
// two pens swapped in reading cannot pass. The current layer is 1, so the picture needs at least
// two layers for the index to name one.
void addPens(TableEntrySource& s)
{
    const char* keys[] = {persist::kPencilKey, persist::kBrushKey, persist::kEraserKey, persist::kCloudKey};
    for (int k = 0; k < 4; ++k) {
        ZuPen p(ZuColor(k, 2 * k, 3 * k), unsigned(5 + k));
        p.brush_method = k;
        const auto b = persist::encodePenBlock(p);
        s.blocks[keys[k]] = std::vector<uint8_t>(b.begin(), b.end());
    }
    s.integers[persist::kCurrentLayerIndexKey] = 1;
}

// Packs a colour the way padding pixels are expected: five bits each of red, green and blue from
// the top, bit 0 clear. Paper (255, 16, 8) gives 31 << 11 | 2 << 6 | 1 << 1 = 0xF882.
uint16_t packedPaper(const ZuColor& c)
{
    return uint16_t((c.red >> 3) << 11 | (c.green >> 3) << 6 | (c.blue >> 3) << 1);
}

} // namespace

TEST(StoredPicture, SameSizeReadsEveryLayerAndSetting)
{
    // Width and height differ, so a reader that swaps them or uses the wrong row length puts tags
    // in the wrong places.
    TableEntrySource s = picture(3, 6, 4);
    persist::StoredPicture p;
    const auto r = persist::readPicture(s, 6, 4, &p);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(p.width, 6);
    EXPECT_EQ(p.height, 4);
    ASSERT_EQ(p.layers.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& L = p.layers[size_t(i)];
        EXPECT_EQ(L.composition_method, i);
        EXPECT_EQ(L.alpha, uint32_t(200 + i));
        EXPECT_EQ(L.paper_color, ZuColor(255, 16 * i, 8));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(L.pixels[size_t(y * 6 + x)], tag(x, y)) << "layer " << i << " (" << x << ", " << y << ")";
    }
}

// A picture of another size keeps its top-left corner; the rest is paper.
TEST(StoredPicture, OtherSizeIsCroppedOrPaddedTopLeft)
{
    // w x h is the stored size and cw x ch the canvas. The cases crop both ways, pad both ways,
    // and mix the two: 8 x 2 into 4 x 6 loses columns 4 to 7 and gains rows 2 to 5 of paper.
    struct Case {
        int w, h, cw, ch;
    } cases[] = {{6, 4, 4, 2}, {4, 2, 6, 4}, {8, 2, 4, 6}, {2, 8, 6, 4}, {1, 1, 4, 4}};
    for (const Case& c : cases) {
        TableEntrySource s = picture(2, c.w, c.h);
        persist::StoredPicture p;
        const auto r = persist::readPicture(s, c.cw, c.ch, &p);
        ASSERT_TRUE(r.ok) << r.error;
        for (size_t i = 0; i < 2; ++i) {
            const auto& L = p.layers[i];
            ASSERT_EQ(L.pixels.size(), size_t(c.cw * c.ch));
            // The paper is taken from the layer just read, so each layer is padded with its own
            // colour. The tags stay below 0x8000 while red 255 sets the top bit, so paper cannot
            // be mistaken for a stored pixel.
            const uint16_t paper = packedPaper(L.paper_color);
            for (int y = 0; y < c.ch; ++y)
                for (int x = 0; x < c.cw; ++x) {
                    const uint16_t want = (x < c.w && y < c.h) ? tag(x, y) : paper;
                    ASSERT_EQ(L.pixels[size_t(y * c.cw + x)], want)
                        << c.w << "x" << c.h << " into " << c.cw << "x" << c.ch << ", layer " << i << " at (" << x
                        << ", " << y << ")";
                }
        }
    }
}

TEST(StoredPicture, OpacityAndPaperOutsideTheirRangeAreClampedAndMethodsKept)
{
    TableEntrySource s = picture(1, 2, 2);
    // Unlike alpha and paper, the method has no clamping in the reader: 42 must come back
    // unchanged, though picture() itself writes only 0 to 9.
    s.integers[layerKey(persist::kCompositionMethodKeyI, 0)] = 42;
    s.integers[layerKey(persist::kPaperAlphaKeyI, 0)] = 1000;
    s.integers[layerKey(persist::kPaperRedKeyI, 0)] = -7;
    s.integers[layerKey(persist::kPaperGreenKeyI, 0)] = 300;
    s.integers.erase(layerKey(persist::kPaperBlueKeyI, 0));  // absent reads 0
    persist::StoredPicture p;
    ASSERT_TRUE(persist::readPicture(s, 2, 2, &p).ok);
    EXPECT_EQ(p.layers[0].composition_method, 42);
    EXPECT_EQ(p.layers[0].alpha, 255u);
    EXPECT_EQ(p.layers[0].paper_color, ZuColor(0, 255, 0));
}

TEST(StoredPicture, DamagedPicturesAreRefusedWholeAndLeaveTheOutputAlone)
{
    // Each spoil function damages one aspect of a good picture of three 4 x 4 layers; cw and ch
    // are the canvas it is read for. The lambdas capture nothing, which lets them convert to a
    // plain function pointer.
    struct Case {
        const char* what;
        void (*spoil)(TableEntrySource&);
        int cw, ch;
    } cases[] = {
        {"no layer count", [](TableEntrySource& s) { s.integers.erase(persist::kNumOfLayersKey); }, 4, 4},
        {"zero layers", [](TableEntrySource& s) { s.integers[persist::kNumOfLayersKey] = 0; }, 4, 4},
        {"negative layers", [](TableEntrySource& s) { s.integers[persist::kNumOfLayersKey] = -3; }, 4, 4},
        {"16385 layers", [](TableEntrySource& s) { s.integers[persist::kNumOfLayersKey] = 16385; }, 4, 4},
        {"more layers than stored", [](TableEntrySource& s) { s.integers[persist::kNumOfLayersKey] = 4; }, 4, 4},
        {"zero width", [](TableEntrySource& s) { s.integers[persist::kImageWidthKey] = 0; }, 4, 4},
        {"negative width", [](TableEntrySource& s) { s.integers[persist::kImageWidthKey] = -4; }, 4, 4},
        {"width 16385", [](TableEntrySource& s) { s.integers[persist::kImageWidthKey] = 16385; }, 4, 4},
        {"no height", [](TableEntrySource& s) { s.integers.erase(persist::kImageHeightKey); }, 4, 4},
        {"height 1<<40", [](TableEntrySource& s) { s.integers[persist::kImageHeightKey] = int64_t(1) << 40; }, 4, 4},
        {"size larger than the rasters",
         [](TableEntrySource& s) {
             // At 6 x 4 a layer needs 48 bytes, but the stored blocks hold 32.
             s.integers[persist::kImageWidthKey] = 6;
         },
         4, 4},
        {"raster one byte short",
         [](TableEntrySource& s) { s.blocks[layerKey(persist::kPixelsKeyI, 2)].pop_back(); }, 4, 4},
        {"raster empty", [](TableEntrySource& s) { s.blocks[layerKey(persist::kPixelsKeyI, 1)].clear(); }, 4, 4},
        {"raster missing", [](TableEntrySource& s) { s.blocks.erase(layerKey(persist::kPixelsKeyI, 0)); }, 4, 4},
        {"no canvas", [](TableEntrySource&) {}, 0, 4},
        // 16384 layers of a 256 x 256 canvas need 2 GiB.
        {"beyond memory",
         [](TableEntrySource& s) { s.integers[persist::kNumOfLayersKey] = 16384; }, 256, 256},
    };
    // Checked alike whether the pixels are read now or left for later.
    for (const persist::ReadPixels mode : {persist::ReadPixels::Now, persist::ReadPixels::Later})
        for (const Case& c : cases) {
            const char* when = mode == persist::ReadPixels::Now ? " (now)" : " (later)";
            // The table is rebuilt for every case and mode, so one case's damage never carries
            // over to the next.
            TableEntrySource s = picture(3, 4, 4);
            c.spoil(s);
            persist::StoredPicture p;
            // A marker no case stores as a width: if it is still there after the refusal, the
            // reader has not written to the output before finishing its checks.
            p.width = 77;
            const auto r = persist::readPicture(s, c.cw, c.ch, &p, persist::ReadSize::Canvas, mode);
            EXPECT_FALSE(r.ok) << c.what << when;
            EXPECT_FALSE(r.error.empty()) << c.what << when;
            EXPECT_EQ(p.width, 77) << c.what << when;
            EXPECT_TRUE(p.layers.empty()) << c.what << when;
        }
}

namespace {

// A table that counts how its blocks are reached, and can lose one.
class CountingSource : public TableEntrySource {
public:
    // Calls of bytes(), length() and read() respectively. They count attempts, including those
    // that fail.
    int whole = 0, measured = 0, read_into = 0;
    bool bytes(const std::string& key, const uint8_t** data, size_t* length) override
    {
        ++whole;
        return TableEntrySource::bytes(key, data, length);
    }
    bool length(const std::string& key, size_t* length) override
    {
        ++measured;
        // The table is searched directly, since going through bytes() would also raise the count
        // of whole reads and hide the difference the tests look for.
        auto it = blocks.find(key);
        if (it == blocks.end())
            return false;
        *length = it->second.size();
        return true;
    }
    bool read(const std::string& key, uint8_t* dst, size_t n) override
    {
        ++read_into;
        // The qualified name calls the base version without virtual dispatch; a plain read() here
        // would call this override again without end.
        return EntrySource::read(key, dst, n);
    }
};

} // namespace

// Pixels left in the source are only measured by the check, then placed one
// layer at a time: straight into the raster at the picture's own size, else
// cropped or padded as when read at once, with the same pixels either way.
TEST(StoredPicture, PixelsReadLaterArePlacedAsWhenReadAtOnce)
{
    // straight is true only where picture and canvas have the same size, the one case in which a
    // block can go into the raster without an intermediate copy.
    struct Case {
        int w, h, cw, ch;
        bool straight;
    } cases[] = {{6, 4, 6, 4, true}, {6, 4, 4, 2, false}, {4, 2, 6, 4, false}, {1, 1, 3, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.cw << "x" << c.ch);
        CountingSource s;
        // Assigns only the table part. The cast is needed because the derived class's own
        // assignment hides the base's, and it leaves the counters alone.
        static_cast<TableEntrySource&>(s) = picture(3, c.w, c.h);
        persist::StoredPicture now, later;
        ASSERT_TRUE(persist::readPicture(s, c.cw, c.ch, &now).ok);
        // The immediate read has already used the source, so these two start again for the
        // deferred check. read_into is not reset.
        s.whole = s.measured = 0;
        ASSERT_TRUE(persist::readPicture(s, c.cw, c.ch, &later, persist::ReadSize::Canvas, persist::ReadPixels::Later).ok);
        EXPECT_EQ(s.whole, 0) << "no block is read by the check";
        EXPECT_EQ(s.measured, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(later.layers[size_t(i)].pixels.empty());
            EXPECT_EQ(later.layers[size_t(i)].paper_color, now.layers[size_t(i)].paper_color);
            // 0xDEAD has bit 0 set, which neither the tags nor the paper have, so a pixel that
            // placing leaves unwritten cannot match the expected raster.
            std::vector<uint16_t> raster(size_t(c.cw * c.ch), 0xDEAD);
            std::string why;
            ASSERT_TRUE(persist::placeLayerPixels(s, later, i, raster.data(), c.cw, c.ch, &why)) << why;
            EXPECT_EQ(raster, now.layers[size_t(i)].pixels) << "layer " << i;
        }
        // This total also covers the immediate read above, so 3 leaves room for just one direct
        // read per layer placed.
        EXPECT_EQ(s.read_into, c.straight ? 3 : 0);
    }

    // A block gone between the check and the placing is told, not guessed.
    CountingSource s;
    static_cast<TableEntrySource&>(s) = picture(2, 4, 4);
    persist::StoredPicture later;
    ASSERT_TRUE(persist::readPicture(s, 4, 4, &later, persist::ReadSize::Canvas, persist::ReadPixels::Later).ok);
    // The check has passed by now, so only the placing of layer 1 can notice the loss. Layer 0
    // must still be placed.
    s.blocks.erase(layerKey(persist::kPixelsKeyI, 1));
    std::vector<uint16_t> raster(16);
    std::string why;
    EXPECT_TRUE(persist::placeLayerPixels(s, later, 0, raster.data(), 4, 4, &why));
    EXPECT_FALSE(persist::placeLayerPixels(s, later, 1, raster.data(), 4, 4, &why));
    EXPECT_NE(why.find("Layer 1"), std::string::npos) << why;
}

// The budget holds the copy being read and the stack's layers it goes into,
// and is checked before any block is read: at a 480 x 800 canvas 699 layers
// fit twice in 1 GiB, 700 do not (one copy of 1,398 would have).
TEST(StoredPicture, LayerCountIsBudgetedForBothCopiesBeforeAnyBlockIsRead)
{
    // A layer at this canvas takes 480 * 800 * 2 = 768,000 bytes. Twice 699 layers make
    // 1,073,664,000 bytes, just under 1 GiB (1,073,741,824); twice 700 make 1,075,200,000.
    for (const auto& [n, fits] : {std::pair{699, true}, std::pair{700, false}, std::pair{1398, false}}) {
        TableEntrySource s;
        s.integers[persist::kNumOfLayersKey] = n;
        // The stored picture is a single pixel, so a budget reckoned from its own size would let
        // all three counts through. Only the canvas size makes 700 too many.
        s.integers[persist::kImageWidthKey] = 1;
        s.integers[persist::kImageHeightKey] = 1;
        persist::StoredPicture p;
        const auto r = persist::readPicture(s, 480, 800, &p);
        EXPECT_FALSE(r.ok);
        // No blocks are stored: a count within the budget fails on the first one.
        const char* says = fits ? "Layer 0 of the picture has no pixels" : "do not fit in memory";
        // Each count is refused, so the message is what tells whether the budget or the missing
        // block stopped the read.
        EXPECT_NE(r.error.find(says), std::string::npos) << n << ": " << r.error;
    }
}

TEST(StoredPicture, LongerRasterBlockReadsItsStatedSize)
{
    TableEntrySource s = picture(1, 2, 2);
    // A 2 x 2 raster needs 8 bytes; the other 92 are filler that must not reach the pixels.
    s.blocks[layerKey(persist::kPixelsKeyI, 0)].resize(100, 0xAB);
    persist::StoredPicture p;
    ASSERT_TRUE(persist::readPicture(s, 2, 2, &p).ok);
    EXPECT_EQ(p.layers[0].pixels, (std::vector<uint16_t>{tag(0, 0), tag(1, 0), tag(0, 1), tag(1, 1)}));
}

TEST(StoredWorkingState, ReadsPensAndCurrentLayerBesideThePicture)
{
    TableEntrySource s = picture(2, 4, 4);
    addPens(s);
    persist::StoredState st;
    const auto r = persist::readWorkingState(s, 4, 4, &st);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(st.picture.layers.size(), 2u);
    EXPECT_EQ(st.current_index, 1);
    // Same order as the keys in addPens(), so index k stands for the same pen in both.
    const ZuPen* pens[] = {&st.pencil_pen, &st.brush_pen, &st.eraser_pen, &st.cloud_pen};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(pens[k]->color(), ZuColor(k, 2 * k, 3 * k));
        EXPECT_EQ(pens[k]->width(), unsigned(5 + k));
        EXPECT_EQ(pens[k]->brush_method, k);
    }
}

TEST(StoredWorkingState, MissingOrShortPenRefusesTheWholeState)
{
    for (const char* key : {persist::kPencilKey, persist::kBrushKey, persist::kEraserKey, persist::kCloudKey}) {
        // Variant 0 removes the block, 1 cuts it to 27 bytes and 2 leaves it empty. Blocks of 28
        // bytes, as earlier states hold, still load, so 27 is the longest length that is too
        // short.
        for (int variant = 0; variant < 3; ++variant) {
            TableEntrySource s = picture(2, 4, 4);
            addPens(s);
            if (variant == 0)
                s.blocks.erase(key);
            else if (variant == 1)
                s.blocks[key].resize(27);
            else
                s.blocks[key].clear();
            persist::StoredState st;
            st.current_index = 99;
            const auto r = persist::readWorkingState(s, 4, 4, &st);
            EXPECT_FALSE(r.ok) << key << " variant " << variant;
            EXPECT_FALSE(r.error.empty());
            EXPECT_EQ(st.current_index, 99);
            // The picture in this table is good, yet it must not be handed over: a bad pen, even
            // the last one, refuses picture and pens together.
            EXPECT_TRUE(st.picture.layers.empty());
        }
    }
    // A damaged picture refuses the state as well.
    TableEntrySource s = picture(2, 4, 4);
    addPens(s);
    // The pens are intact here, so the refusal can only come from this raster, 3 bytes where 32
    // are needed.
    s.blocks[layerKey(persist::kPixelsKeyI, 1)].resize(3);
    persist::StoredState st;
    EXPECT_FALSE(persist::readWorkingState(s, 4, 4, &st).ok);
}
