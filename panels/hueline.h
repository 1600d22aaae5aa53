#pragma once

#include <cstdint>

// The hue strip of the color panel: every column one hue, fully saturated at
// middle luminance, the hue running 0..1535 from left to right.
class HueLine {
public:
    int32_t width;
    int32_t height;
    uint16_t* buf;

    HueLine(int width, int height);
    ~HueLine();
    HueLine(const HueLine&) = delete;
    HueLine& operator=(const HueLine&) = delete;
};
