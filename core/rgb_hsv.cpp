#include "core/rgb_hsv.h"

#include <algorithm>

void RGB_HSV::setRGB(uint32_t r, uint32_t g, uint32_t b)
{
    red = r;
    green = g;
    blue = b;
    val = std::max({r, g, b});
    val_min = std::min({r, g, b});
}

void RGB_HSV::setPacked(uint16_t p)
{
    setRGB((p >> 8) & 0xF8, (p >> 3) & 0xF8, (p << 2) & 0xF8);
}

uint16_t RGB_HSV::packed() const
{
    return uint16_t((red & 0xF8) << 8 | (green & 0xF8) << 3 | (blue & 0xF8) >> 2);
}

uint32_t RGB_HSV::hue() const
{
    int32_t c = int32_t(val) - int32_t(val_min);
    if (c == 0)
        return 0;
    int32_t r = int32_t(red), g = int32_t(green), b = int32_t(blue);
    if (val == red)
        return uint32_t((g - b) * 256 / c + 256);
    if (val == green)
        return uint32_t((b - r) * 256 / c + 768);
    return uint32_t((r - g) * 256 / c + 1280);
}

namespace {

constexpr uint32_t kWeightRed = 76;
constexpr uint32_t kWeightGreen = 150;
constexpr uint32_t kWeightBlue = 30;

} // namespace

void RGB_HSV::setHCL(uint32_t h, uint32_t c, uint32_t l)
{
    // Channel roles within the hue sector, and the position t inside it.
    uint32_t* largest;
    uint32_t* smallest;
    uint32_t* middle;
    uint32_t w_small, w_mid;
    int32_t t;
    if (h < 256) {
        largest = &red, smallest = &green, middle = &blue;
        w_small = kWeightGreen, w_mid = kWeightBlue, t = 256 - int32_t(h);
    } else if (h < 512) {
        largest = &red, smallest = &blue, middle = &green;
        w_small = kWeightBlue, w_mid = kWeightGreen, t = int32_t(h) - 256;
    } else if (h < 768) {
        largest = &green, smallest = &blue, middle = &red;
        w_small = kWeightBlue, w_mid = kWeightRed, t = 768 - int32_t(h);
    } else if (h < 1024) {
        largest = &green, smallest = &red, middle = &blue;
        w_small = kWeightRed, w_mid = kWeightBlue, t = int32_t(h) - 768;
    } else if (h < 1280) {
        largest = &blue, smallest = &red, middle = &green;
        w_small = kWeightRed, w_mid = kWeightGreen, t = 1280 - int32_t(h);
    } else {
        largest = &blue, smallest = &green, middle = &red;
        w_small = kWeightGreen, w_mid = kWeightRed, t = int32_t(h) - 1280;
    }

    // Provisional channels on a 256 scale. Signed, because a hue past 1535 or a
    // chroma past 256 would otherwise wrap around.
    int64_t ci = int64_t(c);
    int64_t lg = 256;
    int64_t sm = 256 - ci;
    int64_t md = (256 - ci) + ((int64_t(t) * ci) >> 8);
    *largest = uint32_t(std::max<int64_t>(lg, 0));
    *smallest = uint32_t(std::max<int64_t>(sm, 0));
    *middle = uint32_t(std::max<int64_t>(md, 0));

    uint32_t L = luminance(red, green, blue);
    if (L == 0) {
        red = green = blue = l;
        return;
    }
    red = l * red / L;
    green = l * green / L;
    blue = l * blue / L;

    if (*largest > 255) {
        // The chroma cannot be reached at this luminance: reduce it instead.
        int64_t m = (int64_t(256) - int64_t(l)) * 65536 / int64_t(w_small * 256 + w_mid * uint32_t(256 - t));
        int64_t s = 256 - m;
        int64_t mid = (256 - m) + ((int64_t(t) * m) >> 8);
        *largest = 255;
        // m may exceed 256 for saturated colors of high luminance; a negative
        // channel would wrap to nearly white, so it stops at 0.
        *smallest = uint32_t(std::max<int64_t>(s, 0));
        *middle = uint32_t(std::max<int64_t>(mid, 0));
    }
    red = std::min<uint32_t>(red, 255);
    green = std::min<uint32_t>(green, 255);
    blue = std::min<uint32_t>(blue, 255);
}
