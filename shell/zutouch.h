#pragma once

#include <cstdint>

#include "core/zupen.h"

// Identity of a finger for as long as it touches. 0 is never a live finger:
// the touch view uses it to mark a free slot.
using ZuTouchId = uint64_t;

// A point in view coordinates: x to the right, y downwards, one unit a
// screen-buffer pixel. Kept as float because that is how touches arrive.
struct ZuLocation {
    float x = 0.0f;
    float y = 0.0f;
};

// One finger as the touch view sees it in one event.
struct ZuTouch {
    ZuTouchId id = 0;
    ZuLocation location;
    // Where the finger was at its previous event. For a landing finger that
    // continues a run of taps this is where the previous tap lifted, so the
    // double-tap test can tell a tap on the same spot from one beside it.
    ZuLocation previous;
    // 1 for a single tap, 2 for the second tap of a double tap, and so on.
    int tapCount = 1;
    // A stylus's pressure; none for a finger or a mouse.
    ZuPressure pressure = std::nullopt;
};
