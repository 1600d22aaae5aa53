#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/resourceimage.h"

// The strip of 20 user colors shown by the color panel and the tool panel.
// A slot the user has not set shows its part of the palette image; a set slot
// shows a solid column of its color. Slots, flags and image are class-level,
// so every strip, whatever its size, shows the same palette.
class ColorPalette {
public:
    static constexpr unsigned kSlots = 20;

    uint32_t width;
    uint32_t height;

    // colors starts with 20 zeros and changeds empty; the first palette
    // object gives changeds its 20 flags.
    static std::vector<uint16_t> colors;
    static std::vector<bool> changeds;
    static std::optional<ResourceImage> img;
    static const char* const Filename;
    // Shown, and kept as user colors, when no palette image can be loaded.
    static const uint16_t init_colors[kSlots];

    ColorPalette(uint32_t width, uint32_t height);

    // An empty name means the one the settings give; the built-in image is
    // the fallback for either.
    void setImage(const std::string& name);

    // x is relative to the strip's left edge; y is not used.
    unsigned getIndex(unsigned x, unsigned y) const;
    // Slots outside 0..19 are ignored.
    void setColor(unsigned index, uint16_t pixel);
    void setColor(unsigned x, unsigned y, uint16_t pixel);
    // Clearing a slot brings the palette image back in it.
    void setChanged(unsigned index, bool changed);

    // Draws the strip into buf: width x height pixels, row stride width.
    void infoImage(uint16_t* buf) const;
};
