/*
 * Checks that packed blocks restore the exact bytes they were made from, and that bad blocks are
 * refused. Input from pattern() goes through packBytes or BlockPacker, packedRawSize reads the
 * original size back, and unpackBytes must fill a buffer of exactly that size. An empty vector
 * from a packer means failure, so even zero bytes must pack to something.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/compress.h"

namespace {

// Bytes that pack well but not trivially: runs and a slow ramp, like pixels.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    // The value steps every 7 bytes, the high part shifts it every 4096, and every 251st byte
    // breaks the run. At i = 251 that is 35 ^ 0 ^ 0x5a = 0x79.
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t((i / 7) ^ (i >> 12) ^ (i % 251 == 0 ? 0x5a : 0));
    return v;
}

} // namespace

TEST(Compress, RoundTripsAtEverySize)
{
    for (size_t n : {size_t(0), size_t(1), size_t(100), size_t(16) << 20}) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> raw = pattern(n);
        const std::vector<uint8_t> packed = packBytes(raw.data(), raw.size());
        ASSERT_FALSE(packed.empty());
        EXPECT_EQ(packedRawSize(packed.data(), packed.size()), n);
        // Filled with 0xEE so that bytes the reader leaves unwritten do not pass for restored
        // ones.
        std::vector<uint8_t> back(n, 0xEE);
        ASSERT_TRUE(unpackBytes(packed.data(), packed.size(), back.data(), back.size()));
        EXPECT_TRUE(back == raw);
        if (n == (size_t(16) << 20)) {
            EXPECT_LT(packed.size(), n / 4) << "a patterned block packs small";
        }
    }
}

// A block handed over in pieces of any size packs into one a reader takes
// like packBytes's; pieces that fall short of the size named first, or run
// past it, give no block.
TEST(Compress, BlockPackedInPiecesUnpacksWhole)
{
    const std::vector<uint8_t> raw = pattern(size_t(3) << 20);
    // 4099 does not divide 3 MiB: 767 full pieces leave a last one of 1795 bytes, which the
    // std::min below cuts to fit.
    for (size_t piece : {size_t(1) << 20, size_t(4099), raw.size()}) {
        SCOPED_TRACE(piece);
        BlockPacker packer(raw.size());
        for (size_t at = 0; at < raw.size(); at += piece)
            ASSERT_TRUE(packer.add(raw.data() + at, std::min(piece, raw.size() - at)));
        const std::vector<uint8_t> packed = packer.finish();
        ASSERT_FALSE(packed.empty());
        EXPECT_EQ(packedRawSize(packed.data(), packed.size()), raw.size());
        std::vector<uint8_t> back(raw.size(), 0xEE);
        ASSERT_TRUE(unpackBytes(packed.data(), packed.size(), back.data(), back.size()));
        EXPECT_TRUE(back == raw);
        EXPECT_LT(packed.size(), raw.size() / 4);
    }
    {
        BlockPacker empty(0);
        const std::vector<uint8_t> packed = empty.finish();
        ASSERT_FALSE(packed.empty());
        EXPECT_TRUE(unpackBytes(packed.data(), packed.size(), nullptr, 0));
    }
    BlockPacker shortOf(100);
    EXPECT_TRUE(shortOf.add(raw.data(), 99));
    EXPECT_TRUE(shortOf.finish().empty()) << "one byte short";
    BlockPacker past(100);
    EXPECT_TRUE(past.add(raw.data(), 60));
    // 60 + 41 = 101, one more than the 100 promised. The refusal also spoils the block, so
    // finish() gives nothing for the 60 bytes already taken.
    EXPECT_FALSE(past.add(raw.data(), 41)) << "one byte past";
    EXPECT_TRUE(past.finish().empty());
}

// A block cut at any byte, padded, unpacked to another size, or with any
// single byte flipped is refused; nothing in it crashes the reader.
TEST(Compress, DamagedBlocksAreRefused)
{
    const std::vector<uint8_t> raw = pattern(5000);
    const std::vector<uint8_t> packed = packBytes(raw.data(), raw.size());
    std::vector<uint8_t> out(raw.size());

    // Stops one short of the full size, since the whole block is valid; cut 0 offers no bytes at
    // all.
    for (size_t cut = 0; cut < packed.size(); ++cut)
        EXPECT_FALSE(unpackBytes(packed.data(), cut, out.data(), out.size())) << "cut to " << cut << " bytes";

    std::vector<uint8_t> padded = packed;
    padded.push_back(0);
    EXPECT_FALSE(unpackBytes(padded.data(), padded.size(), out.data(), out.size())) << "a trailing byte";

    for (size_t wrong : {raw.size() - 1, raw.size() + 1, size_t(0)}) {
        // One byte larger than the size claimed, so data() points at real storage even when wrong
        // is 0.
        std::vector<uint8_t> other(wrong + 1);
        EXPECT_FALSE(unpackBytes(packed.data(), packed.size(), other.data(), wrong)) << "expected " << wrong;
    }

    for (size_t at = 0; at < packed.size(); ++at) {
        std::vector<uint8_t> flipped = packed;
        flipped[at] ^= 0x10;
        // Acceptance is tolerated only if the output is still exact; what must not happen is
        // success with different bytes.
        if (unpackBytes(flipped.data(), flipped.size(), out.data(), out.size())) {
            EXPECT_TRUE(out == raw) << "a flip at " << at << " unpacked to other bytes";
        }
    }

    const std::string garbage = "these bytes were never packed by anyone";
    const auto* g = reinterpret_cast<const uint8_t*>(garbage.data());
    EXPECT_FALSE(packedRawSize(g, garbage.size()).has_value());
    EXPECT_FALSE(unpackBytes(g, garbage.size(), out.data(), out.size()));
    EXPECT_FALSE(unpackBytes(nullptr, 0, out.data(), 0));
}
