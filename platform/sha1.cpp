/*
 * Computes a SHA-1 digest by running 64-byte blocks through one five-word state. Whole blocks are
 * read straight from the input, and only the bytes left over are copied, into a padded tail.
 * Blocks must go in order, since each starts from the state the one before it left.
 */
#include "platform/sha1.h"

#include <cstring>

namespace platform {

namespace {

// n must lie in 1..31, since a shift by 32 is undefined; the calls here use 1, 5 and 30.
uint32_t rotl(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void compress(uint32_t h[5], const uint8_t block[64])
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    // Adding to the old state, instead of replacing it, chains this block to those before it.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

} // namespace

std::array<uint8_t, 20> sha1(std::string_view bytes)
{
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t left = bytes.size();
    for (; left >= 64; left -= 64, p += 64)
        compress(h, p);
    // The tail, a 1 bit, zeros, and the length in bits: one block or two.
    uint8_t tail[128] = {};
    std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // The 0x80 byte and the 8-byte length need 9 bytes: 55 left over fit in one block, 56 take
    // two.
    const size_t blocks = left + 9 <= 64 ? 1 : 2;
    const uint64_t bits = uint64_t(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i)
        tail[blocks * 64 - 1 - i] = uint8_t(bits >> (8 * i));
    for (size_t b = 0; b < blocks; ++b)
        compress(h, tail + 64 * b);
    std::array<uint8_t, 20> out;
    // Most significant byte first, whatever the machine's own order: a word 0x67452301 comes out
    // as 67 45 23 01.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = uint8_t(h[i] >> (24 - 8 * j));
    return out;
}

std::string sha1Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : sha1(bytes)) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

} // namespace platform
