#pragma once

#include <string>
#include <vector>

// What a newcomer needs to know to paint: each gesture in one short line,
// with the name of the little picture the guide draws beside it. The guide
// in the window, the README's pictures and `--help` all read this one list,
// so their words never drift apart.
namespace gestureguide {

// Which picture goes with a line; the names are also the picture files'
// names under docs/gestures/.
enum class Picture {
    Paint,
    Zoom,
    Pan,
    PanelPinch,
    UndoTap,
    RedoTap,
    SwipeSideways,
    SwipeUpDown,
    PenSettings,
    LayerSettings,
    FileMenu,
    UndoScrub,
    PalettePick,
    Picker,
    Loupe,
};

struct Gesture {
    Picture picture;
    const char* name;  // short and file-safe: "paint", "zoom", ...
    const char* words; // one line, as the guide shows it
};

struct Shortcut {
    const char* keys;
    const char* does;
};

const std::vector<Gesture>& gestures();
const std::vector<Shortcut>& shortcuts();

// The shortcuts on one line: "Ctrl+Z undo · ...".
std::string shortcutLine();
// The gestures and shortcuts as plain text lines for a terminal, each
// indented by two spaces.
std::string summary();

// The preference that says the guide was dismissed once, so it is not shown
// at start again.
inline constexpr const char* kSeenKey = "guide_seen";

} // namespace gestureguide
