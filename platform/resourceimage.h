#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A picture decoded to packed 8-bit RGB: three bytes a pixel (red, green,
// blue), rows of exactly 3 x width bytes with nothing between them, top row
// first. This is the form the panels scale their artwork from.
struct ResourceImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The image resource of that name compiled into the program, decoded; nothing
// when there is no such resource or it cannot be decoded. Any alpha is dropped.
std::optional<ResourceImage> loadResourceImage(const std::string& name);
