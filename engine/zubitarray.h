#pragma once

#include <cstdint>

// A bit array for the stroke masks and the cloud flags. The storage always
// holds size / 32 + 1 words; bit i is bit i mod 32 of word i / 32.
class ZuBitArray {
public:
    uint32_t* data = nullptr;
    uint32_t size = 0;

    ZuBitArray();
    explicit ZuBitArray(uint32_t n);
    ~ZuBitArray();
    ZuBitArray(const ZuBitArray&) = delete;
    ZuBitArray& operator=(const ZuBitArray&) = delete;

    void fill(bool b);
    // Reallocates for n bits; false (and no storage) when that fails.
    bool fill(bool b, uint32_t n);

    void set(uint32_t i, bool b)
    {
        if (b)
            data[i >> 5] |= 1u << (i & 31);
        else
            data[i >> 5] &= ~(1u << (i & 31));
    }
    bool get(uint32_t i) const { return (data[i >> 5] >> (i & 31)) & 1u; }
};
