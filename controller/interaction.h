#pragma once

// What a finger on the canvas is doing, and where each press, move, release
// and cancel takes it. The routing is a pure function of the state and a few
// facts about the point, so the whole table can be tested without a screen;
// the controller runs the effects a step lists, in order.

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>

#include "panels/toolpanel.h"

namespace interaction {

// What the finger down now is doing.
enum class Finger : uint8_t {
    Up,          // no finger, or one whose press led nowhere
    Drawing,     // a stroke, a loupe stroke, a color pick drag or a picture move
    ToolPanel,   // pressed a tool-panel button
    ColorPanel,  // pressed the color panel
    LayerPanel,  // pressed a row of the layer panel
};

// Copy and paste of a rectangle.
enum class Selection : uint8_t {
    Idle,
    Pressed,  // the Select button is held
    Framing,  // the next finger frames the rectangle to copy
    Placing,  // the copied block floats over the canvas
};

// The Move button's modes: fingers move the whole picture or the current layer.
enum class PictureMove : uint8_t { None, Picture, Layer };

// Which panel sits under the tool panel (values kept by the working state).
enum class OptionalPanel : int { None = 0, Color = 2, Layer = 3, Loupe = 4 };

struct State {
    Finger finger = Finger::Up;
    // The tool-panel button the finger pressed, until it lifts or is cancelled.
    std::optional<ToolPanel::Cell> held;
    // The tool-panel button whose drag off the panel is live.
    std::optional<ToolPanel::Cell> tool_drag;
    // A layer-panel row is held; its release picks the layer.
    bool layer_row_held = false;
    Selection selection = Selection::Idle;
    // The next release takes the color under the finger (the picker or the palette).
    bool pick = false;
    // The next canvas press zooms in there.
    bool zoom_tap = false;
    PictureMove picture_move = PictureMove::None;

    bool drawing() const { return finger == Finger::Drawing; }
    bool operator==(const State&) const = default;
};

// What the controller knows about the point before it routes an event.
struct Facts {
    bool panels_shown = true;     // the tool panel is on screen
    OptionalPanel optional = OptionalPanel::None;
    bool in_tools = false;        // inside the tool panel's rectangle (kept while hidden)
    bool in_optional = false;     // inside the optional panel's rectangle
    bool in_layer_rows = false;   // inside the layer panel's rows
    int cell = -1;                // the tool-panel button under the point, or -1
    bool left = false;            // on the left half of that button
    bool in_block = false;        // on the floating block (canvas coordinates)
    bool copy_empty = false;      // the framed rectangle misses the canvas
};

enum class Input : uint8_t { Press, Move, Release, Cancel };

enum class Effect : uint8_t {
    // Press
    CopyPress,         // the frame's first corner
    PastePress,        // takes hold of the floating block
    PasteCancel,       // drops the block or the frame
    PressTimer,        // starts the half-second timer of a press
    CellPress,         // the button's press action
    LeaveMoveModes,    // both picture-move modes end
    LayerRowPress,
    ColorPanelPress,
    LoupeStrokeStart,
    ZoomIn,
    CentreLoupe,
    StrokeStart,
    FirstMove,         // the press point is drawn as a first move
    // Move
    SelectAbandon,     // the held Select button was dragged away
    CopyMove,
    PasteMove,
    CellDrag,          // the button's drag action
    ColorPanelDrag,
    LoupeMove,
    StrokeMove,
    // Release
    PickColor,
    ResetPen,
    SelectRelease,
    LayerShiftDone,    // the shifted layer is composited again
    CellRelease,       // the button's release action, on the panel or off it
    LayerRowRelease,
    ColorPanelRelease,
    LoupeRelease,
    EndStroke,
    RefreshPanels,
    // Cancel
    CancelCell,        // undoes what pressing the held button did
    CancelPress,
};

// The effects of one step, in the order they run.
struct Effects {
    std::array<Effect, 6> list{};
    uint8_t count = 0;

    void add(Effect e)
    {
        assert(count < list.size());
        list[count++] = e;
    }
    const Effect* begin() const { return list.data(); }
    const Effect* end() const { return list.data() + count; }
    bool operator==(const Effects& o) const
    {
        if (count != o.count)
            return false;
        for (uint8_t i = 0; i < count; ++i)
            if (list[i] != o.list[i])
                return false;
        return true;
    }
};

struct Step {
    State next;
    Effects effects;
    // The tool-panel button whose press, drag or release action runs, or -1.
    int cell = -1;
    bool operator==(const Step&) const = default;
};

Step step(const State& now, Input in, const Facts& facts);

// The transitions the controller's public setters make, also used by step().
Selection afterSelectButton(Selection s);
PictureMove toggled(PictureMove now, PictureMove mode);
// A tool-panel button pressed: the drag it arms and the modes it changes.
State afterCellPress(State s, int cell);
// A drag that ends itself once it has acted (Zoom opens the loupe panel,
// the picker the color panel).
State afterCellDrag(State s);
// A button released on the panel (inside) or off it.
State afterCellRelease(State s, bool inside, bool left);

const char* name(Effect e);

}  // namespace interaction
