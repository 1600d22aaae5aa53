// Tile patches: the pixels of the tiles a change touched, put back exactly,
// packed and unpacked, and refused when damaged.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/tilepatch.h"

namespace {

std::vector<uint16_t> noise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint16_t> v(size_t(w) * size_t(h));
    for (auto& p : v)
        p = uint16_t(rng());
    return v;
}

struct Size {
    int w, h;
};

class TilePatchSizes : public ::testing::TestWithParam<Size> {};

// What a change touched comes back exactly, at the edges of rasters whose
// sides are not whole tiles too; tiles it did not touch are not held.
TEST_P(TilePatchSizes, DiffThenRestoreGivesTheExactRaster)
{
    const auto [w, h] = GetParam();
    const std::vector<uint16_t> before = noise(w, h, 1);
    std::vector<uint16_t> now = before;
    // Change the last pixel, the first pixel and a run in the middle.
    now.back() ^= 1;
    now.front() ^= 0x8000;
    for (int x = w / 3; x < w / 2; ++x)
        now[size_t(h / 2) * size_t(w) + size_t(x)] = 0x1234;
    for (bool sealed : {false, true}) {
        TilePatch p = TilePatch::diff(before.data(), now.data(), w, h);
        if (sealed)
            p.seal();
        EXPECT_LE(p.tileCount(), 4u);
        std::vector<uint16_t> back = now;
        ASSERT_TRUE(p.restore(back.data(), w, h));
        EXPECT_EQ(back, before) << (sealed ? "sealed" : "raw");
        const auto copy = TilePatch::decode(p.encode().data(), p.encode().size());
        ASSERT_TRUE(copy.has_value());
        back = now;
        ASSERT_TRUE(copy->restore(back.data(), w, h));
        EXPECT_EQ(back, before) << "decoded";
    }
    EXPECT_TRUE(TilePatch::diff(before.data(), before.data(), w, h).empty());
}

// A whole raster packed while it is read holds the same tiles as one
// gathered and then sealed, and gives back the same pixels, decoded too:
// paper with strokes packs, noise stays as it is, paper alone holds nothing.
TEST_P(TilePatchSizes, SealedWholeRestoresWhatWholeRestores)
{
    const auto [w, h] = GetParam();
    std::vector<uint16_t> painted(size_t(w) * size_t(h), 0xFFFE);
    const std::vector<uint16_t> grain = noise(w, h, 5);
    for (int y = h / 4; y < h / 2 + 1; ++y)
        for (int x = 0; x < w; x += 3)
            painted[size_t(y) * size_t(w) + size_t(x)] = grain[size_t(y) * size_t(w) + size_t(x)];
    const struct {
        const char* what;
        std::vector<uint16_t> raster;
    } cases[] = {
        {"painted", painted},
        {"noise", noise(w, h, 9)},
        {"paper", std::vector<uint16_t>(size_t(w) * size_t(h), 0xFFFE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TilePatch gathered = TilePatch::whole(c.raster.data(), w, h);
        gathered.seal();
        const TilePatch packed = TilePatch::sealedWhole(c.raster.data(), w, h);
        EXPECT_EQ(packed.tileCount(), gathered.tileCount());
        EXPECT_LE(packed.bytes(), gathered.bytes() + gathered.bytes() / 8);
        std::vector<uint16_t> back(c.raster.size(), 0x1111);
        ASSERT_TRUE(packed.restore(back.data(), w, h));
        EXPECT_EQ(back, c.raster);
        const std::vector<uint8_t> bytes = packed.encode();
        const auto copy = TilePatch::decode(bytes.data(), bytes.size());
        ASSERT_TRUE(copy.has_value());
        std::fill(back.begin(), back.end(), 0x1111);
        ASSERT_TRUE(copy->restore(back.data(), w, h));
        EXPECT_EQ(back, c.raster) << "decoded";
    }
}

INSTANTIATE_TEST_SUITE_P(Rasters, TilePatchSizes,
                         ::testing::Values(Size{64, 64}, Size{65, 33}, Size{1, 1}, Size{130, 200}, Size{480, 800}));

TEST(TilePatch, FlatTilesCostNearlyNothingAndRestoreTheirValue)
{
    const int w = 300, h = 200;
    std::vector<uint16_t> paper(size_t(w) * size_t(h), 0xFFFE);
    TilePatch p = TilePatch::whole(paper.data(), w, h);
    p.seal();
    EXPECT_LT(p.bytes(), 2000u);
    std::vector<uint16_t> back = noise(w, h, 3);
    ASSERT_TRUE(p.restore(back.data(), w, h));
    EXPECT_EQ(back, paper);
    EXPECT_FALSE(p.restore(back.data(), w + 1, h)) << "a raster of another size is left alone";
}

TEST(TilePatch, DecodeRefusesEveryCutAndDamage)
{
    const int w = 100, h = 70;
    std::vector<uint16_t> img = noise(w, h, 5);
    std::fill(img.begin(), img.begin() + 64, 0x4444);
    const std::vector<uint8_t> bytes = TilePatch::whole(img.data(), w, h).encode();
    for (size_t n = 0; n < bytes.size(); ++n)
        ASSERT_FALSE(TilePatch::decode(bytes.data(), n).has_value()) << "cut at " << n;
    std::vector<uint8_t> wrong = bytes;
    wrong[4] ^= 0x40;  // the width
    EXPECT_FALSE(TilePatch::decode(wrong.data(), wrong.size()).has_value());
    wrong = bytes;
    wrong.back() ^= 0x01;  // inside the packed block
    EXPECT_FALSE(TilePatch::decode(wrong.data(), wrong.size()).has_value());
    EXPECT_FALSE(TilePatch::decode(nullptr, 0).has_value());
}

}  // namespace

namespace {

// A sealed patch holds its packed block, not the room of the raw pixels:
// the history's budget counts what it holds.
TEST(TilePatch, ASealedPatchHoldsAboutItsPackedSize)
{
    const int w = 640, h = 320;
    std::vector<uint16_t> img(size_t(w) * size_t(h));
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = uint16_t((i % size_t(w)) / 8 * 64);  // smooth: packs well
    TilePatch p = TilePatch::whole(img.data(), w, h);
    const size_t raw = p.bytes();
    p.seal();
    EXPECT_LT(p.bytes(), raw / 8);
    EXPECT_LT(p.bytes(), p.encode().size() + 4096);
}

}  // namespace
