#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/zucolor.h"

// The state of the controls a dialog row can carry. The dialogs' logic sets
// and reads these; the Qt widgets show them and write the user's changes back
// before calling the control's action.
struct ZuSlider {
    float minimum = 0.0f;
    float maximum = 1.0f;
    float value = 0.0f;

    ZuSlider() = default;
    ZuSlider(float lo, float hi) : minimum(lo), maximum(hi), value(lo) {}
    // Values outside the range are pinned to it, as a slider would.
    void setValue(float v) { value = v < minimum ? minimum : (v > maximum ? maximum : v); }
};

struct ZuSwitch {
    bool on = false;
};

struct ZuSegmented {
    std::vector<std::string> items;
    int selected = -1; // -1: no segment selected

    ZuSegmented() = default;
    explicit ZuSegmented(std::vector<std::string> i) : items(std::move(i)) {}
};

struct ZuBarButton {
    std::string title;
};

// Shown at the right end of a "done" row.
struct ZuDisclosure {
    bool operator==(const ZuDisclosure&) const = default;
};

// A small square of a color (the layer list shows each layer's paper color).
struct ZuColorLabel {
    ZuColor color;
    int size = 30;
};

// A picture file shown at a given size (the saved picture list's thumbnails).
struct ZuThumbnail {
    std::string path;
    float width = 0.0f;
    float height = 0.0f;
};

using ZuAccessory = std::variant<std::monostate, ZuSlider*, ZuSwitch*, ZuSegmented*, ZuDisclosure,
                                 ZuColorLabel, ZuThumbnail>;

// One table row as a dialog describes it.
struct ZuCell {
    std::string text;
    ZuAccessory accessory;
    bool has_background = false; // the "paper color" row shows its color
    ZuColor background;
    // A button of the row's own under its text (the saved pictures'
    // "time-lapse"); empty: none. Tapping it does not select the row.
    std::string action;
};

// The standard editing styles of a table row.
enum ZuEditingStyle { kEditingStyleNone = 0, kEditingStyleDelete = 1, kEditingStyleInsert = 2 };
