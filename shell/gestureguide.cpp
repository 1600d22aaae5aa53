/*
 * Holds the wording of the painting guide as two fixed tables, gestures and keyboard shortcuts,
 * and formats them as text. shortcutLine() joins the shortcuts into one line, while summary()
 * prints the gestures and then the shortcuts wrapped for a terminal. Both read the tables through
 * the accessors, so a new entry shows up in the text without further changes.
 */
#include "shell/gestureguide.h"

namespace gestureguide {

const std::vector<Gesture>& gestures()
{
    using P = Picture;
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference and the strings in it. The order here is the order summary() prints.
    static const std::vector<Gesture> kGestures = {
        {P::Paint, "paint", "One finger paints with the current tool."},
        {P::Zoom, "zoom", "Spread or pinch two fingers to zoom in or out."},
        {P::Pan, "pan", "Drag two fingers to move the view."},
        {P::PanelPinch, "panel-pinch", "Pinch on the tool panel to set the pen's width."},
        {P::UndoTap, "undo-tap", "Tap quickly with two fingers to undo."},
        {P::RedoTap, "redo-tap", "Tap quickly with three fingers to redo."},
        {P::SwipeSideways, "swipe-sideways", "Swipe three fingers left to undo, right to redo."},
        {P::SwipeUpDown, "swipe-up-down",
         "Swipe three fingers up or down: the tool panel goes to the top or bottom, or hides if it is there."},
        {P::PenSettings, "pen-settings", "Double tap the tool panel for the pen settings."},
        {P::LayerSettings, "layer-settings",
         "Tap the layer bars at the panel's right end, then double tap a layer for its settings."},
        {P::FileMenu, "file-menu", "Double tap the picture for the file menu: save, load, delete, how to paint."},
        {P::UndoScrub, "undo-scrub", "Drag from the Undo button sideways to scrub through the history."},
        {P::PalettePick, "palette-pick", "Slide from the palette to take the color under your finger."},
        {P::Picker, "picker",
         "Tap the pen swatch, then touch the picture to take its color; drag the swatch out for the color panel."},
        {P::Loupe, "loupe",
         "Drag the Zoom button out for the loupe: paint in it, tap the picture to aim it, x closes it."},
    };
    return kGestures;
}

const std::vector<Shortcut>& shortcuts()
{
    static const std::vector<Shortcut> kShortcuts = {
        {"Ctrl+Z", "undo"},
        {"Ctrl+Shift+Z or Ctrl+Y", "redo"},
        {"Ctrl+S", "save"},
        {"Ctrl+O", "saved pictures"},
        {"Ctrl+E", "export"},
        {"Ctrl+Shift+E", "export the layers (OpenRaster)"},
        {"Ctrl+C", "copy the selection or the picture"},
        {"Ctrl+V", "paste an image"},
        {"Escape", "closes a dialog"},
        {"F1", "this guide"},
        {"Tab", "shows or hides the tools"},
    };
    return kShortcuts;
}

std::string shortcutLine()
{
    std::string line;
    for (const Shortcut& s : shortcuts()) {
        // The separator goes before each shortcut but the first, so the line neither starts nor
        // ends with a dot.
        if (!line.empty())
            line += " \xc2\xb7 "; // a middle dot
        line += s.keys;
        line += ' ';
        line += s.does;
    }
    return line;
}

std::string summary()
{
    std::string text;
    for (const Gesture& g : gestures()) {
        text += "  ";
        text += g.words;
        text += '\n';
    }
    // The keys wrapped between shortcuts, to fit a terminal's line.
    std::string line = "  Keys:";
    for (const Shortcut& s : shortcuts()) {
        const std::string item = std::string(s.keys) + " " + s.does;
        // The added 1 is the space before the item. The first line holds 61 characters after
        // "Ctrl+S save", and "Ctrl+O saved pictures" has 21: 61 + 1 + 21 = 83, so it starts a new
        // line.
        if (line.size() + 1 + item.size() > 80) {
            text += line + ",\n";
            // Seven spaces, as wide as "  Keys:", so that wrapped shortcuts line up under the
            // first one.
            line = "       ";
        } else if (line != "  Keys:") {
            // A line still equal to its heading has no shortcut yet and gets no comma. After a
            // wrap the comma has already been put at the end of the previous line.
            line += ",";
        }
        line += " " + item;
    }
    return text + line + "\n";
}

} // namespace gestureguide
