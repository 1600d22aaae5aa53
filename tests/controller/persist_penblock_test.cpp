/*
 * Pins down the bytes in which a pen is stored and what reading them back accepts. encodePenBlock
 * writes 32 bytes: 28 with the pen's fields at fixed offsets, then a byte whose lowest bit is the
 * pressure switch, then filler. decodePenBlock needs at least the first 28, takes the switch if
 * its byte is there and ignores what follows. It returns numbers as stored, however large;
 * bringing them into drawable ranges is the separate step saneStoredPen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "controller/persist_penblock.h"

namespace {

// Each byte of the large numbers has its own value, so a wrong byte order or a shifted offset
// shows: 0x04030201 must be stored as 01 02 03 04. Such values are far outside the drawable
// ranges, which suits a test of the plain bytes.
ZuPen distinctPen()
{
    ZuPen p(ZuColor(0x11, 0x22, 0x33), 0);
    // d_width counts in 1/256 of a width unit and is set directly, because all four of its bytes
    // must be filled.
    p.d_width = 0x04030201;
    p.setPaperColor(ZuColor(0x44, 0x55, 0x66));
    // A negative method shows that the sign survives: -2 is stored as FE FF FF FF.
    p.brush_method = -2;
    p.density = 0x0A090807;
    p.cloud_density = 0x0E0D0C0B;
    p.antialias = true;
    p.pressure = true;
    return p;
}

void expectSamePen(const ZuPen& a, const ZuPen& b)
{
    EXPECT_EQ(a.d_width, b.d_width);
    EXPECT_EQ(a.color(), b.color());
    EXPECT_EQ(a.paperColor(), b.paperColor());
    EXPECT_EQ(a.brush_method, b.brush_method);
    EXPECT_EQ(a.density, b.density);
    EXPECT_EQ(a.cloud_density, b.cloud_density);
    EXPECT_EQ(a.antialias, b.antialias);
    EXPECT_EQ(a.pressure, b.pressure);
}

} // namespace

TEST(PenBlock, FieldsSitAtTheirOffsetsLittleEndian)
{
    // The encoded block is 32 bytes long, but only the first kPenBlockSize, 28, are compared here;
    // the pressure test looks at the rest.
    const auto b = persist::encodePenBlock(distinctPen());
    const uint8_t want[persist::kPenBlockSize] = {
        0x01, 0x02, 0x03, 0x04,  // d_width
        0x11, 0x22, 0x33,        // pen color
        0x44, 0x55, 0x66,        // paper color
        0x00, 0x00,              // filler
        0xFE, 0xFF, 0xFF, 0xFF,  // brush_method -2
        0x07, 0x08, 0x09, 0x0A,  // density
        0x0B, 0x0C, 0x0D, 0x0E,  // cloud_density
        0x01,                    // antialias
        0x00, 0x00, 0x00,        // filler
    };
    for (size_t i = 0; i < persist::kPenBlockSize; ++i)
        EXPECT_EQ(b[i], want[i]) << "offset " << i;
}

TEST(PenBlock, ReadsBackWhateverTheFillersHold)
{
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x5A)}) {
        auto b = persist::encodePenBlock(distinctPen());
        // Bytes 10 and 11 fill the gap before brush_method, and 25 to 27 follow the single
        // antialias byte. A decoder that read either field too wide or too early would pick up
        // these values.
        b[10] = b[11] = fill;
        b[25] = b[26] = b[27] = fill;
        ZuPen back;
        ASSERT_TRUE(persist::decodePenBlock(b.data(), b.size(), &back));
        expectSamePen(back, distinctPen());
    }
    // Any non-zero antialias byte is on; a zero one is off.
    auto b = persist::encodePenBlock(distinctPen());
    // 2 has its lowest bit clear, so a decoder that tested only that bit would fail here.
    b[24] = 2;
    ZuPen back;
    ASSERT_TRUE(persist::decodePenBlock(b.data(), b.size(), &back));
    EXPECT_TRUE(back.antialias);
    b[24] = 0;
    ASSERT_TRUE(persist::decodePenBlock(b.data(), b.size(), &back));
    EXPECT_FALSE(back.antialias);
}

TEST(PenBlock, ShortBlockIsRefusedAndLongerBlockReadsItsFirst28Bytes)
{
    const auto b = persist::encodePenBlock(distinctPen());
    std::vector<uint8_t> longer(b.begin(), b.end());
    // The block already has 32 bytes, so this adds eight at 32 to 39. The pressure byte at 28
    // stays as encoded, and the pen must compare equal in full.
    longer.resize(40, 0xEE);
    ZuPen back;
    ASSERT_TRUE(persist::decodePenBlock(longer.data(), longer.size(), &back));
    expectSamePen(back, distinctPen());

    // These values differ from those in the block, so a field written before the length is checked
    // would show.
    ZuPen untouched(ZuColor(9, 9, 9), 7);
    untouched.pressure = true;
    // The data pointer is good for every length from 0 to 27, so the length alone causes the
    // refusal.
    for (size_t n = 0; n < persist::kPenBlockSize; ++n) {
        ZuPen p = untouched;
        EXPECT_FALSE(persist::decodePenBlock(b.data(), n, &p)) << n << " bytes";
        expectSamePen(p, untouched);
    }
    ZuPen p = untouched;
    // Here the length would be enough, so the missing data alone must lead to the refusal.
    EXPECT_FALSE(persist::decodePenBlock(nullptr, 28, &p));
}

TEST(PenBlock, StoredValuesAreBroughtIntoDrawableRanges)
{
    // Widths are given in 1/256: 50 << 8 is 12800 and stays 50, 51 << 8 is 13056 and comes down to
    // 50, and 0 is raised to 1. The last row must land on the upper ends, which it would not if
    // the values were taken as signed and read as -1.
    struct Case {
        uint32_t d_width, density, cloud;
        unsigned want_width;
        uint32_t want_density, want_cloud;
    } cases[] = {
        {4 << 8, 128, 128, 4, 128, 128},        // in range: kept
        {50 << 8, 256, 255, 50, 256, 255},      // the upper ends: kept
        {0, 0, 0, 1, 0, 0},                     // width 0 would draw nothing sensible
        {51 << 8, 257, 256, 50, 256, 255},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 50, 256, 255},
    };
    for (const Case& c : cases) {
        ZuPen p = distinctPen();
        p.d_width = c.d_width;
        p.density = c.density;
        p.cloud_density = c.cloud;
        const ZuPen s = persist::saneStoredPen(p);
        EXPECT_EQ(s.width(), c.want_width) << "d_width " << c.d_width;
        EXPECT_EQ(s.density, c.want_density);
        EXPECT_EQ(s.cloud_density, c.want_cloud);
        EXPECT_EQ(s.brush_method, p.brush_method);
        EXPECT_EQ(s.color(), p.color());
    }
}

// The pressure switch sits after the 28 bytes every reader takes: a block of
// an earlier version, which ends there, reads with it off; what earlier
// readers take is the same with the switch on or off; only its own bit counts.
TEST(PenBlock, PressureSwitchFollowsThe28BytesAndIsOffWhenAbsent)
{
    ZuPen off = distinctPen();
    off.pressure = false;
    const auto withOn = persist::encodePenBlock(distinctPen());
    const auto withOff = persist::encodePenBlock(off);
    ASSERT_EQ(withOn.size(), 32u);
    EXPECT_TRUE(std::equal(withOn.begin(), withOn.begin() + 28, withOff.begin())) << "the first 28 bytes changed";
    EXPECT_EQ(withOn[28], 1);
    EXPECT_EQ(withOff[28], 0);
    for (size_t i = 29; i < 32; ++i)
        EXPECT_EQ(withOn[i], 0) << "filler at " << i;

    // Only the lowest bit counts: 0xFE has all the others set and reads as off, 0xFF as on. At
    // length 28 the flag byte is cut away, so the result is off.
    const struct {
        const char* what;
        size_t length;
        uint8_t flags;
        bool on;
    } cases[] = {
        {"an earlier version's 28 bytes", 28, 0, false},
        {"flags cut to one byte", 29, 1, true},
        {"switch on", 32, 1, true},
        {"switch off", 32, 0, false},
        {"other bits only", 32, 0xFE, false},
        {"every bit", 32, 0xFF, true},
        {"a longer block", 40, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> block(withOff.begin(), withOff.end());
        // The block is first made at least 32 long so that byte 28 can be written, then cut or
        // left at the length of the case. For length 29 that keeps the flag byte and drops the
        // filler.
        block.resize(std::max<size_t>(c.length, 32), 0);
        block[28] = c.flags;
        block.resize(c.length);
        ZuPen back = distinctPen();
        // The pen starts with the opposite of the expected answer, so the decoder has to set the
        // switch itself, even when the block ends before it.
        back.pressure = !c.on;
        ASSERT_TRUE(persist::decodePenBlock(block.data(), block.size(), &back));
        EXPECT_EQ(back.pressure, c.on);
        // The switch has been checked by now; it is made equal so that the comparison covers the
        // other fields.
        back.pressure = off.pressure;
        expectSamePen(back, off);
    }
}
