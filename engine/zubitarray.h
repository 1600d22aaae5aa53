#pragma once

#include <cstdint>

// A bit array for the stroke masks and the cloud flags. The storage always
// holds size / 32 + 1 words; bit i is bit i mod 32 of word i / 32.
//
// The array remembers the span of words any bit was set in since the last
// fill, so that clearing after a stroke costs what the stroke touched rather
// than the whole canvas, and it takes a new generation whenever a bit may
// have been cleared (a fill, a resize, set(i, false)), so that a painter can
// tell that no mark it left has gone since. Bits must therefore be changed
// through these members, not by writing `data` directly.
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
        if (b) {
            touch(i >> 5, i >> 5);
            data[i >> 5] |= 1u << (i & 31);
        } else {
            data[i >> 5] &= ~(1u << (i & 31));
            renew();
        }
    }
    // Unique among all arrays of the process: equal values mean the same
    // array with no bit cleared in between.
    uint64_t generation() const { return generation_; }
    bool get(uint32_t i) const { return (data[i >> 5] >> (i & 31)) & 1u; }
    // Sets bit i; whether it was set already.
    bool testAndSet(uint32_t i)
    {
        uint32_t& word = data[i >> 5];
        const uint32_t bit = 1u << (i & 31);
        if (word & bit)
            return true;
        touch(i >> 5, i >> 5);
        word |= bit;
        return false;
    }

    // Sets bits first .. first + n - 1, those below size; whole words at once.
    void setRange(uint32_t first, uint32_t n)
    {
        if (first >= size || n == 0)
            return;
        if (n > size - first)
            n = size - first;
        const uint32_t last = first + n - 1;
        const uint32_t w0 = first >> 5, w1 = last >> 5;
        const uint32_t head = ~0u << (first & 31), tail = ~0u >> (31 - (last & 31));
        touch(w0, w1);
        if (w0 == w1) {
            data[w0] |= head & tail;
            return;
        }
        data[w0] |= head;
        for (uint32_t w = w0 + 1; w < w1; ++w)
            data[w] = ~0u;
        data[w1] |= tail;
    }

private:
    void renew();
    void touch(uint32_t w0, uint32_t w1)
    {
        if (w0 < touched_lo_)
            touched_lo_ = w0;
        if (w1 >= touched_hi_)
            touched_hi_ = w1 + 1;
    }

    // Words outside touched_lo_ .. touched_hi_ - 1 are all clear.
    uint32_t touched_lo_ = UINT32_MAX;
    uint32_t touched_hi_ = 0;
    uint64_t generation_ = 0;
};
