// Normal and mask written for 32 lanes of AVX-512 by hand, for what the
// compiler does not find on its own: the mask's per-channel weight as one
// in-register table look-up, and, on rasters larger than the cache, stores
// that bypass it and reads fetched ahead.
//
// The arithmetic is that of the portable kernels (normal's comment there),
// with the mask's increments summed the same way: u + floor(w (d - u) / 32)
// lies in 0..31 for every channel, so below's fields plus three signed
// increments is the pixel, the borrows of negative ones cancelling.

#include <cstdint>

#include "layers/composite_rows.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QM_HAVE_WIDE_ROWS 1
#include <immintrin.h>
#endif

namespace qm_composite_rows {

#ifdef QM_HAVE_WIDE_ROWS

namespace {

#define QM_WIDE __attribute__((target("arch=x86-64-v4")))

// How far ahead the rows are fetched: far enough to cover the memory's
// latency at this rate, near enough to stay in the first-level cache until
// used.
constexpr int kAhead = 1024;

// The address kAhead pixels on, which may lie past the raster's end: a
// prefetch there is dropped, and the address is made as an integer, not as a
// pointer beyond the array.
inline const char* ahead(const uint16_t* p)
{
    return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + kAhead * sizeof(uint16_t));
}

// Writes one vector of results at o: around the cache when streaming (o is
// then 64-byte aligned), through it otherwise.
template <bool kStream>
QM_WIDE inline void put(uint16_t* o, __m512i v)
{
    if constexpr (kStream)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(o), v);
    else
        _mm512_storeu_si512(o, v);
}

// Runs px(d, s1, s2) over n pixels: a masked vector up to o's 64-byte
// boundary, whole vectors from there, a masked vector for the tail. With
// kFetch, the sources are fetched ahead, and so is the composite when it is
// written without being read, which spares waiting for its lines; with
// kStream, the composite is written around the cache instead.
template <bool kStream, bool kFetch, bool kTwo, class Px>
QM_WIDE inline void run(uint16_t* o, const uint16_t* d, const uint16_t* s1, const uint16_t* s2, int n, Px px)
{
    int i = int((64 - (reinterpret_cast<uintptr_t>(o) & 63)) & 63) / 2;
    if (i > n)
        i = n;
    if (i > 0) {
        const __mmask32 k = (1u << i) - 1;
        const __m512i v = px(_mm512_maskz_loadu_epi16(k, d), _mm512_maskz_loadu_epi16(k, s1),
                             kTwo ? _mm512_maskz_loadu_epi16(k, s2) : _mm512_setzero_si512());
        _mm512_mask_storeu_epi16(o, k, v);
    }
    for (; i + 32 <= n; i += 32) {
        if constexpr (kFetch) {
            if (!kStream && o != d)
                _mm_prefetch(ahead(o + i), _MM_HINT_ET0);
            _mm_prefetch(ahead(d + i), _MM_HINT_T0);
            _mm_prefetch(ahead(s1 + i), _MM_HINT_T0);
            if constexpr (kTwo)
                _mm_prefetch(ahead(s2 + i), _MM_HINT_T0);
        }
        const __m512i v = px(_mm512_loadu_si512(d + i), _mm512_loadu_si512(s1 + i),
                             kTwo ? _mm512_loadu_si512(s2 + i) : _mm512_setzero_si512());
        put<kStream>(o + i, v);
    }
    if (i < n) {
        const __mmask32 k = (1u << (n - i)) - 1;
        const __m512i v = px(_mm512_maskz_loadu_epi16(k, d + i), _mm512_maskz_loadu_epi16(k, s1 + i),
                             kTwo ? _mm512_maskz_loadu_epi16(k, s2 + i) : _mm512_setzero_si512());
        _mm512_mask_storeu_epi16(o + i, k, v);
    }
    if constexpr (kStream)
        _mm_sfence();  // the streamed stores are seen before whatever follows
}

template <bool kTwo, class Px>
QM_WIDE inline void run_any(uint16_t* o, const uint16_t* d, const uint16_t* s1, const uint16_t* s2, int n,
                            Stores stores, Px px)
{
    switch (stores) {
    case Stores::cached:
        run<false, false, kTwo>(o, d, s1, s2, n, px);
        break;
    case Stores::fetched:
        run<false, true, kTwo>(o, d, s1, s2, n, px);
        break;
    case Stores::streamed:
        run<true, true, kTwo>(o, d, s1, s2, n, px);
        break;
    }
}

// A mask channel c weighs c + (c > 15) (white keeps all below), here scaled
// for the multiplication of each channel. vpermw looks a weight up by the low
// five bits of each lane, so the channel needs only shifting down.
struct MaskWeights {
    alignas(64) uint16_t red[32];
    alignas(64) uint16_t green[32];
    alignas(64) uint16_t blue[32];
};

constexpr MaskWeights mask_weights()
{
    MaskWeights t{};
    for (int c = 0; c < 32; ++c) {
        const int w = c + (c > 15);
        t.red[c] = uint16_t(w << 6);
        t.green[c] = uint16_t(w << 5);
        t.blue[c] = uint16_t(w);
    }
    return t;
}

constexpr MaskWeights kMaskWeights = mask_weights();

} // namespace

bool wide_rows_available()
{
    static const bool yes = __builtin_cpu_supports("x86-64-v4");
    return yes;
}

QM_WIDE void normal_row_wide(uint16_t* o, const uint16_t* d, const uint16_t* s, int n, uint16_t wt, uint16_t key,
                             Stores stores)
{
    const __m512i w_red = _mm512_set1_epi16(int16_t(wt << 6)), w_green = _mm512_set1_epi16(int16_t(wt << 5));
    const __m512i w_blue = _mm512_set1_epi16(int16_t(wt));
    const __m512i red = _mm512_set1_epi16(int16_t(0xF800)), green = _mm512_set1_epi16(0x07C0);
    const __m512i blue = _mm512_set1_epi16(0x003E), pixel_bits = _mm512_set1_epi16(int16_t(0xFFFE));
    const __m512i keyv = _mm512_set1_epi16(int16_t(key));
    run_any<false>(o, d, s, nullptr, n, stores, [=](__m512i dp, __m512i sp, __m512i) QM_WIDE {
        const __m512i dr = _mm512_sub_epi16(_mm512_srli_epi16(sp, 11), _mm512_srli_epi16(dp, 11));
        const __m512i inc_r = _mm512_and_si512(_mm512_mullo_epi16(dr, w_red), red);
        const __m512i dg = _mm512_sub_epi16(_mm512_and_si512(sp, green), _mm512_and_si512(dp, green));
        const __m512i inc_g = _mm512_slli_epi16(_mm512_mulhi_epi16(dg, w_green), 6);
        const __m512i db = _mm512_sub_epi16(_mm512_and_si512(sp, blue), _mm512_and_si512(dp, blue));
        const __m512i inc_b = _mm512_and_si512(pixel_bits, _mm512_srai_epi16(_mm512_mullo_epi16(db, w_blue), 5));
        const __m512i sum = _mm512_add_epi16(_mm512_and_si512(pixel_bits, dp),
                                             _mm512_add_epi16(inc_r, _mm512_add_epi16(inc_g, inc_b)));
        return _mm512_mask_blend_epi16(_mm512_cmpeq_epi16_mask(sp, keyv), sum, dp);
    });
}

QM_WIDE void mask_row_wide(uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n,
                           Stores stores)
{
    const __m512i t_red = _mm512_load_si512(kMaskWeights.red), t_green = _mm512_load_si512(kMaskWeights.green);
    const __m512i t_blue = _mm512_load_si512(kMaskWeights.blue);
    const __m512i red = _mm512_set1_epi16(int16_t(0xF800)), green = _mm512_set1_epi16(0x07C0);
    const __m512i blue = _mm512_set1_epi16(0x003E), pixel_bits = _mm512_set1_epi16(int16_t(0xFFFE));
    run_any<true>(o, d, m, u, n, stores, [=](__m512i dp, __m512i mp, __m512i up) QM_WIDE {
        const __m512i wr = _mm512_permutexvar_epi16(_mm512_srli_epi16(mp, 11), t_red);
        const __m512i wg = _mm512_permutexvar_epi16(_mm512_srli_epi16(mp, 6), t_green);
        const __m512i wb = _mm512_permutexvar_epi16(_mm512_srli_epi16(mp, 1), t_blue);
        const __m512i dr = _mm512_sub_epi16(_mm512_srli_epi16(dp, 11), _mm512_srli_epi16(up, 11));
        const __m512i inc_r = _mm512_and_si512(_mm512_mullo_epi16(dr, wr), red);
        const __m512i dg = _mm512_sub_epi16(_mm512_and_si512(dp, green), _mm512_and_si512(up, green));
        const __m512i inc_g = _mm512_slli_epi16(_mm512_mulhi_epi16(dg, wg), 6);
        const __m512i db = _mm512_sub_epi16(_mm512_and_si512(dp, blue), _mm512_and_si512(up, blue));
        const __m512i inc_b = _mm512_and_si512(pixel_bits, _mm512_srai_epi16(_mm512_mullo_epi16(db, wb), 5));
        return _mm512_add_epi16(_mm512_and_si512(pixel_bits, up),
                                _mm512_add_epi16(inc_r, _mm512_add_epi16(inc_g, inc_b)));
    });
}

#undef QM_WIDE

#else

bool wide_rows_available() { return false; }

void normal_row_wide(uint16_t* o, const uint16_t* d, const uint16_t* s, int n, uint16_t wt, uint16_t key, Stores)
{
    normal_row_portable(o, d, s, n, wt, key);
}

void mask_row_wide(uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n, Stores)
{
    mask_row_portable(o, d, m, u, n);
}

#endif

} // namespace qm_composite_rows
