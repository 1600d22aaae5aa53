#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controller/persist_keys.h"
#include "controller/persist_state.h"

// Turns fuzzer bytes into a table of working-state entries, so the loader
// meets every mix of present, absent, short and odd entries.
//
// Records follow each other until the bytes run out:
//   kind (1 byte)  key (1 byte)  value
// kind even: an integer, value 4 bytes little-endian, sign-extended;
// kind odd:  a block, value = length (2 bytes little-endian) + that many bytes
//            (fewer when the input ends first).
// key: 0..13 the fixed names below; 14 and up a per-layer name, (key - 14) % 6
// choosing the name and (key - 14) / 6 the layer index.
namespace fuzzentries {

inline const char* const kFixedKeys[] = {
    persist::kNumOfLayersKey,   persist::kImageWidthKey, persist::kImageHeightKey, persist::kPencilKey,
    persist::kBrushKey,         persist::kEraserKey,     persist::kCloudKey,       persist::kCurrentLayerIndexKey,
    "CompositionMethod:-1",     "PixelsKey:-1",          "PixelsKey:",             "",
    "NumOfLayers ",             "PixelsKey:00",
};
inline constexpr int kFixedCount = 14;
inline const char* const kLayerKeys[] = {
    persist::kCompositionMethodKeyI, persist::kPaperAlphaKeyI, persist::kPaperRedKeyI,
    persist::kPaperGreenKeyI,        persist::kPaperBlueKeyI,  persist::kPixelsKeyI,
};

inline std::string keyName(uint8_t k)
{
    if (k < kFixedCount)
        return kFixedKeys[k];
    const int i = k - kFixedCount;
    return persist::layerKey(kLayerKeys[i % 6], i / 6);
}

inline void parse(const uint8_t* data, size_t size, persist::TableEntrySource* out)
{
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        const std::string key = keyName(data[at + 1]);
        at += 2;
        if ((kind & 1) == 0) {
            uint32_t v = 0;
            for (int b = 0; b < 4 && at < size; ++b)
                v |= uint32_t(data[at++]) << (8 * b);
            out->integers[key] = int32_t(v);
        } else {
            size_t n = 0;
            if (at < size)
                n = data[at++];
            if (at < size)
                n |= size_t(data[at++]) << 8;
            n = std::min(n, size - at);
            out->blocks[key] = std::vector<uint8_t>(data + at, data + at + n);
            at += n;
        }
    }
}

// The inverse, for writing seeds.
inline void addInteger(std::vector<uint8_t>& out, uint8_t key, int32_t v)
{
    out.push_back(0);
    out.push_back(key);
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(uint32_t(v) >> (8 * b)));
}

inline void addBlock(std::vector<uint8_t>& out, uint8_t key, const std::vector<uint8_t>& block)
{
    out.push_back(1);
    out.push_back(key);
    out.push_back(uint8_t(block.size()));
    out.push_back(uint8_t(block.size() >> 8));
    out.insert(out.end(), block.begin(), block.end());
}

inline uint8_t layerKeyIndex(int layer, int name)
{
    return uint8_t(kFixedCount + layer * 6 + name);
}

} // namespace fuzzentries
