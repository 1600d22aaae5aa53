/*
 * Checks that the reader of stored pictures takes back what KeyedArchiver writes and refuses other
 * input with a reason. documentBytes builds a small valid archive in memory, and the tests hand it
 * to persist::readDocument whole, cut short or with flipped bits, along with the size 4 x 2. Each
 * call gets a fresh StoredPicture, so nothing carries over from one input to the next.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "controller/persist_document.h"
#include "controller/persist_keys.h"
#include "platform/keyedarchive.h"

using persist::layerKey;

namespace {

// A document as the program writes it: n layers of w x h, pixel i of layer L
// holding (i + 97 L) << 1.
std::vector<uint8_t> documentBytes(int n, int w, int h)
{
    std::vector<uint8_t> data;
    KeyedArchiver a(data);
    a.encodeInt(n, persist::kNumOfLayersKey);
    a.encodeInt(w, persist::kImageWidthKey);
    a.encodeInt(h, persist::kImageHeightKey);
    for (int L = 0; L < n; ++L) {
        // The method equals the layer's index, so a reader that mixes up layers is noticed.
        a.encodeInt(L, layerKey(persist::kCompositionMethodKeyI, L));
        a.encodeInt(128, layerKey(persist::kPaperAlphaKeyI, L));
        a.encodeInt(255, layerKey(persist::kPaperRedKeyI, L));
        a.encodeInt(255, layerKey(persist::kPaperGreenKeyI, L));
        a.encodeInt(255, layerKey(persist::kPaperBlueKeyI, L));
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i) {
            // Stored low byte first: pixel 3 of layer 1 is (3 + 97) << 1 = 200, bytes 0xC8 0x00.
            // With 8 pixels a layer, layer 0 holds 0 to 14 and layer 1 holds 194 to 208, so the
            // two never overlap.
            const uint16_t v = uint16_t((i + 97 * L) << 1);
            px.push_back(uint8_t(v));
            px.push_back(uint8_t(v >> 8));
        }
        a.encodeBytes(px.data(), px.size(), layerKey(persist::kPixelsKeyI, L));
    }
    // EXPECT, because ASSERT returns without a value and would not compile in a function that
    // returns a vector.
    EXPECT_TRUE(a.finishEncoding());
    return data;
}

} // namespace

TEST(StoredDocument, ReadsWhatTheArchiverWrote)
{
    const auto data = documentBytes(2, 4, 2);
    persist::StoredPicture p;
    const auto r = persist::readDocument(data.data(), data.size(), 4, 2, &p);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(p.layers.size(), 2u);
    EXPECT_EQ(p.layers[1].composition_method, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.layers[1].pixels[size_t(i)], uint16_t((i + 97) << 1)) << "pixel " << i;
}

TEST(StoredDocument, GarbageAndOtherPropertyListsAreRefusedWithAReason)
{
    const std::string xmlArray =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>";
    const std::string xmlNoLayers =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>$archiver</key><string>NSKeyedArchiver</string><key>$top</key><dict>"
        "<key>ImageWidth</key><integer>4</integer></dict></dict></plist>";
    // The last two are well-formed XML: one has an array at its root, the other an archive with a
    // width but no layer count.
    const std::vector<std::string> inputs = {"", "hello", std::string("bplist00", 8), xmlArray, xmlNoLayers};
    for (const std::string& in : inputs) {
        persist::StoredPicture p;
        const auto r = persist::readDocument(reinterpret_cast<const uint8_t*>(in.data()), in.size(), 4, 2, &p);
        EXPECT_FALSE(r.ok) << in;
        EXPECT_FALSE(r.error.empty()) << in;
        EXPECT_TRUE(p.layers.empty());
    }
}

// Every cut of a document, and damage at random places, is read without a
// fault (the sanitizers watch); a cut file is never taken as a picture.
TEST(StoredDocument, TruncatedOrDamagedFilesNeverReadOutsideTheData)
{
    const auto data = documentBytes(2, 4, 2);
    for (size_t n = 0; n < data.size(); ++n) {
        std::vector<uint8_t> cut(data.begin(), data.begin() + long(n));  // its own allocation: ASan sees overreads
        persist::StoredPicture p;
        EXPECT_FALSE(persist::readDocument(cut.data(), cut.size(), 4, 2, &p).ok) << "cut at " << n;
    }
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> bad = data;
        // One to four flips; two may hit the same bit and cancel out.
        const int flips = 1 + int(rng() % 4);
        for (int k = 0; k < flips; ++k)
            bad[rng() % bad.size()] ^= uint8_t(1u << (rng() % 8));
        persist::StoredPicture p;
        const auto r = persist::readDocument(bad.data(), bad.size(), 4, 2, &p);
        // Success is allowed, since a flip inside the raster bytes only changes a pixel. What is
        // accepted must still have a layer, and 4 x 2 = 8 pixels in each.
        if (r.ok) {
            ASSERT_GE(p.layers.size(), 1u);
            for (const auto& L : p.layers)
                ASSERT_EQ(L.pixels.size(), 8u);
        }
    }
}
