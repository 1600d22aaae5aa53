#pragma once

// The row kernels of the compositor. Each writes n pixels of the composite
// (o) from the pixels below (d) and a layer's pixels; d is either o itself
// (compositing in place) or a row that does not overlap o.

#include <cstdint>

namespace qm_composite_rows {

void min_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n);
void max_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n);
void mul_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n);
void screen_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n);
void dodge_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n);
// Below weighted by the mask's channels (white keeps all below), the rest
// from the layer above the mask (u).
void mask_row(uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n);
// wt in 0..32 is the layer's weight; a layer pixel equal to key leaves below.
void normal_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n, uint16_t wt, uint16_t key);
// Hue and chroma from the layer, luminance from below.
void color_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n);
// Chroma from the layer, hue and luminance from below.
void saturation_row(uint16_t* o, const uint16_t* d, const uint16_t* s, int n);

// normal_row and mask_row use the AVX-512 kernels below when the machine has
// them, and these portable ones otherwise.
void normal_row_portable(uint16_t* o, const uint16_t* d, const uint16_t* s, int n, uint16_t wt, uint16_t key);
void mask_row_portable(uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n);

// How the wide kernels treat the cache: cached for rows that fit in it;
// fetched reads ahead, for rasters larger than the cache; streamed also
// writes the composite around the cache, when it is not read (o != d).
enum class Stores { cached, fetched, streamed };

// Only where wide_rows_available(); elsewhere they are the portable kernels.
bool wide_rows_available();
void normal_row_wide(uint16_t* o, const uint16_t* d, const uint16_t* s, int n, uint16_t wt, uint16_t key,
                     Stores stores);
void mask_row_wide(uint16_t* o, const uint16_t* d, const uint16_t* m, const uint16_t* u, int n, Stores stores);

} // namespace qm_composite_rows
