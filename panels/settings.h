#pragma once

#include <string>

// Where the program's fixed choices come from.
class Settings {
public:
    Settings() = delete;

    // The palette image tried first. No such resource ships, so the palette
    // falls back to its built-in image.
    static std::string getPaletteFileName();
};
