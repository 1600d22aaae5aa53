#pragma once

#include <cstdint>
#include <cstring>

// A bit array for the stroke masks and the cloud flags. The storage always
// holds size / 32 + 1 words, and two more that stay clear for setRange to
// read and write back; bit i is bit i mod 32 of word i / 32.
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

    // Sets bits first .. first + n - 1, those below size. A pen's row is at
    // most a few dozen bits, so each piece is one 64-bit or over the word it
    // starts in and the next (the storage has a word to spare for the last),
    // with no branch on where the row meets a word boundary; the pieces
    // after the first start on a word and never overlap one another.
    void setRange(uint32_t first, uint32_t n)
    {
        if (first >= size || n == 0)
            return;
        if (n > size - first)
            n = size - first;
        touch(first >> 5, (first + n - 1) >> 5);
        setRangeCovered(first, n);
    }

    // For a painter that sets many bits inside a span of indices it knows
    // beforehand: widens the remembered span once, so that the setters below
    // need not. Only bits first .. last may then be set through them.
    void cover(uint32_t first, uint32_t last) { touch(first >> 5, last >> 5); }
    // testAndSet of a covered bit below size when `on`; otherwise the word is
    // written back as it was, so that a caller can treat both ends of a run
    // alike without a branch. Whether the bit was set already (false when off).
    bool testAndSetCovered(uint32_t i, bool on)
    {
        uint32_t& word = data[i >> 5];
        const uint32_t bit = on ? 1u << (i & 31) : 0u;
        const uint32_t old = word;
        word = old | bit;
        return (old & bit) != 0;
    }
    // setRangeCovered for 1 <= n <= 64 bits that also tells which of the
    // two end bits were set before: bit 0 of the result for the first, bit 1
    // for the last.
    uint32_t setRangeCoveredEnds(uint32_t first, uint32_t n)
    {
        const Before was = orCovered(first, n);
        const uint32_t offset = first & 31, last = offset + n - 1; // below 96
        const uint32_t last_was =
            uint32_t(last < 64 ? (was.pair >> (last & 63)) & 1 : (was.third >> (last & 31)) & 1);
        return uint32_t((was.pair >> offset) & 1) | last_was << 1;
    }
    // The same, returning what all n bits were before: bit j of the result
    // for bit first + j.
    uint64_t setRangeCoveredOld(uint32_t first, uint32_t n)
    {
        const Before was = orCovered(first, n);
        const uint32_t offset = first & 31;
        // third << (64 - offset), in two shifts for offset 0.
        return ((was.pair >> offset) | ((uint64_t(was.third) << 32) << (32 - offset))) & lowOnes(n);
    }
    // setRange of n > 0 covered bits that all lie below size. A row of up
    // to 64 bits spans at most three words: one 64-bit or over the first two
    // and one over the third, which may set nothing, so that where the row
    // meets a word boundary costs no branch. The storage's spare word takes
    // that write after the last word.
    void setRangeCovered(uint32_t first, uint32_t n)
    {
        if (n <= 64) {
            const uint32_t offset = first & 31;
            const uint64_t ones = lowOnes(n);
            uint32_t* w = data + (first >> 5);
            orPair(w, ones << offset);
            // The bits past the pair: ones >> (64 - offset), done in two
            // shifts so that offset 0 shifts nothing out rather than by 64.
            // Only a row that starts in the last two words writes nothing
            // here, and the storage's spare words take that.
            w[2] |= uint32_t((ones >> (63 - offset)) >> 1);
            return;
        }
        for (;;) {
            const uint32_t offset = first & 31;
            const uint32_t k = n < 64 - offset ? n : 64 - offset;
            orPair(data + (first >> 5), lowOnes(k) << offset);
            if (n == k)
                return;
            first += k;
            n -= k;
        }
    }

private:
    // The three words a row of 1 <= n <= 64 bits from `first` spans, as they
    // were before orCovered set the row in them.
    struct Before {
        uint64_t pair;
        uint32_t third;
    };
    // Sets the row the way setRangeCovered does, reading and writing the
    // words whole rather than testing bits one word at a time first, so that
    // a narrow store does not stand in the way of the wide load that follows.
    [[gnu::always_inline]] Before orCovered(uint32_t first, uint32_t n)
    {
        const uint32_t offset = first & 31;
        const uint64_t ones = lowOnes(n);
        uint32_t* w = data + (first >> 5);
        Before was;
        std::memcpy(&was.pair, w, sizeof was.pair);
        was.third = w[2];
        const uint64_t pair = was.pair | ones << offset;
        std::memcpy(w, &pair, sizeof pair);
        w[2] = was.third | uint32_t((ones >> (63 - offset)) >> 1);
        return was;
    }
    // The n lowest bits, 1 <= n <= 64.
    static uint64_t lowOnes(uint32_t n) { return n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1; }
    // ORs bits into the two words from w, read and written as one.
    static void orPair(uint32_t* w, uint64_t bits)
    {
        uint64_t pair;
        std::memcpy(&pair, w, sizeof pair);
        pair |= bits;
        std::memcpy(w, &pair, sizeof pair);
    }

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
