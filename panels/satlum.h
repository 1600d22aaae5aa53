#pragma once

#include <cstdint>

// The saturation and luminance square of the color panel for one hue:
// chroma grows downwards, luminance to the right.
class SatLum {
public:
    static constexpr int32_t kSide = 171;

    uint16_t* buf;
    uint32_t hue;

    SatLum();
    ~SatLum();
    SatLum(const SatLum&) = delete;
    SatLum& operator=(const SatLum&) = delete;

    // Redraws the square for hue h.
    void setColor(unsigned h);
    // A touch at square coordinates (0..170): reports the hue with the chroma
    // and luminance under the finger through the hub.
    void clicked(int x, int y);
};
