// Every transition of the interaction table: (state, event, facts) ->
// (next state, effects in order, the button acted on).
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

#include "controller/interaction.h"

namespace interaction {

// GoogleTest finds this overload through argument-dependent lookup, so it has to stay in the
// namespace of State. Without it a failed comparison would show raw bytes instead of a readable
// state. An empty held or tool_drag prints as -1, which keeps it apart from cell 0.
void PrintTo(const State& s, std::ostream* os)
{
    // Indexed by the enum's integer value, so the names must stand in the order of the Finger
    // enumerators, with an entry for each one. A new enumerator needs its name here too, or the
    // lookup runs past the end.
    static const char* const fingers[] = {"Up", "Drawing", "ToolPanel", "ColorPanel", "LayerPanel"};
    // Same rule for Selection: position in the array is the enumerator's value.
    static const char* const selections[] = {"Idle", "Pressed", "Framing", "Placing"};
    // Same rule for PictureMove.
    static const char* const moves[] = {"None", "Picture", "Layer"};
    *os << "{finger " << fingers[int(s.finger)] << ", held " << (s.held ? int(*s.held) : -1) << ", drag " << (s.tool_drag ? int(*s.tool_drag) : -1)
        << ", row " << s.layer_row_held << ", selection " << selections[int(s.selection)] << ", pick " << s.pick
        << ", zoom_tap " << s.zoom_tap << ", move " << moves[int(s.picture_move)] << "}";
}

// Used when a row of the table fails: both the expected and the actual Step go through here, so
// they can be compared piece by piece. The effects come out in stored order, because a wrong order
// fails a row just as a wrong effect does. Cell -1 means the step acted on no button.
void PrintTo(const Step& s, std::ostream* os)
{
    // Goes to the State overload above, so a state looks the same alone and inside a Step.
    PrintTo(s.next, os);
    *os << " [";
    // An empty list leaves just the brackets, which is how a step that does nothing shows up.
    for (Effect e : s.effects)
        *os << name(e) << " ";
    *os << "] cell " << s.cell;
}

}  // namespace interaction

namespace {

using namespace interaction;
using E = Effect;
using Cell = ToolPanel::Cell;

// Small builders, so each row reads as the situation it describes.
struct S {
    // Begins as a default State, and each setter changes one field of it. The rows therefore
    // depend on the defaults meaning finger up, selection idle and nothing held or armed.
    State s;
    // Like the other setters, returns the builder itself so calls can be chained; their order
    // makes no difference in S, since each writes its own field.
    S& finger(Finger f) { s.finger = f; return *this; }
    // The button the press landed on, kept apart from the drag it may arm: a press on Select, on
    // the palette, or on Move while a move mode is on holds the button without arming a drag. In
    // the cancel rows this is the field that yields CancelCell and the cell number; a release
    // clears it.
    S& held(Cell c) { s.held = c; return *this; }
    // The button whose drag or release action is still pending. For Zoom and the picker the first
    // move off the panel uses it up, while Undo's stays armed as the finger moves on.
    S& drag(Cell c) { s.tool_drag = c; return *this; }
    // Set by a press in the layer rows and cleared by release or cancel; in between, a move off
    // the rows has no effect.
    S& row() { s.layer_row_held = true; return *this; }
    // The rows take it from Pressed to Framing when Select is released, then to Placing when a
    // frame is copied, and back to Idle when the block is dropped or placed.
    S& selection(Selection v) { s.selection = v; return *this; }
    // Can be armed in two ways, which cancel tells apart: by the palette's own press, where held
    // is the palette and cancel drops the pick, or by an earlier release of the picker, where
    // nothing is held and the pick survives the cancel.
    S& pick() { s.pick = true; return *this; }
    // Armed by releasing Zoom on the panel. The next canvas press spends it: that row ends in
    // plain up(), with the finger not drawing.
    S& zoomTap() { s.zoom_tap = true; return *this; }
    // Picture when Move is released on the panel, Layer when it is released off it. The mode
    // outlasts single strokes, so it appears on both sides of the stroke rows.
    S& moving(PictureMove m) { s.picture_move = m; return *this; }
    // Lets a chain of setters stand directly where a Row wants a State. It returns a copy, so
    // nothing in the table refers to the temporary builder after the row is built.
    operator State() const { return s; }
};

// The counterpart of S for what is under the finger. The rows rely on a default Facts meaning bare
// canvas with the panels shown.
struct F {
    Facts f;
    // Clears just the shown flag and leaves the other facts alone. F{}.hidden().tools(kUndoCell)
    // still reports a button under the finger, and the row then proves that step() treats the spot
    // as canvas.
    F& hidden() { f.panels_shown = false; return *this; }
    // Says which optional panel is open, not that the finger is in it; that takes inPanel() as
    // well. Call this one first.
    F& panel(OptionalPanel p) { f.optional = p; return *this; }
    // A cell of -1 is a gap: inside the tool panel but on no button. The left flag matters to the
    // Zoom rows, where the same release arms the zoom tap on the right half and leaves it as it
    // was on the left.
    F& tools(int cell, bool left = false) { f.in_tools = true; f.cell = cell; f.left = left; return *this; }
    // Reads the panel set so far, so it must come after panel(). With panel(Layer).inPanel()
    // in_layer_rows becomes true; in the reverse order it would be worked out from the default
    // panel and stay wrong for a layer row.
    F& inPanel() { f.in_optional = true; f.in_layer_rows = f.optional == OptionalPanel::Layer; return *this; }
    // Finger on the floating block, which decides between PastePress and PasteCancel while
    // placing.
    F& onBlock() { f.in_block = true; return *this; }
    // The frame covers nothing that can be copied, so releasing it goes back to Idle instead of on
    // to Placing.
    F& emptyFrame() { f.copy_empty = true; return *this; }
    operator Facts() const { return f; }
};

// Builds the expected effects in the order written, one add() at a time. An empty list is valid
// and stands for a step that must do nothing.
Effects fx(std::initializer_list<Effect> list)
{
    Effects e;
    for (Effect x : list)
        e.add(x);
    return e;
}

// Returned by value, so each row chains its setters on a fresh builder and no row can disturb
// another.
S up() { return S{}; }
// The setter yields a reference into a temporary; returning S by value copies it out before that
// temporary ends.
S drawing() { return S{}.finger(Finger::Drawing); }
F canvas() { return F{}; }

// One transition with its expected outcome. Rows are filled by position, so reordering or
// inserting a field means changing the whole table.
struct Row {
    // Printed when the row fails, so it should tell the situation apart from its neighbours.
    const char* name;
    State from;
    Input in;
    Facts facts;
    State to;
    Effects effects;
    // Comes last so that rows acting on no button can leave it out.
    int cell = -1;
};

// Each row is checked alone, from its own starting state, but rows can be read as a chain.
// Pressing Select gives Pressed, releasing it gives Framing, the next press is the frame's corner,
// and its release gives Placing, or Idle if the frame was empty. Where two rules could apply, a
// row pins which one wins, such as the armed zoom tap over the open loupe panel.
const Row kRows[] = {
    // Press: the first matching row wins.
    {"framing: the press is the frame's corner", up().selection(Selection::Framing), Input::Press, canvas(),
     up().selection(Selection::Framing), fx({E::CopyPress})},
    {"placing: a tool button still acts", up().selection(Selection::Placing), Input::Press,
     F{}.tools(ToolPanel::kPencilCell),
     S{}.finger(Finger::ToolPanel).held(ToolPanel::kPencilCell).selection(Selection::Placing).drag(ToolPanel::kPencilCell),
     fx({E::CellPress, E::LeaveMoveModes}), ToolPanel::kPencilCell},
    {"placing: Select places the block", up().selection(Selection::Placing), Input::Press,
     F{}.tools(ToolPanel::kSelectCell), S{}.finger(Finger::ToolPanel).held(ToolPanel::kSelectCell),
     fx({E::CellPress, E::LeaveMoveModes}),
     ToolPanel::kSelectCell},
    {"placing: a press on the block takes it", up().selection(Selection::Placing), Input::Press, F{}.onBlock(),
     up().selection(Selection::Placing), fx({E::PastePress})},
    {"placing: a press off the block drops it", up().selection(Selection::Placing), Input::Press, canvas(), up(),
     fx({E::PasteCancel})},
    {"placing: the hidden panel's place is canvas", up().selection(Selection::Placing), Input::Press,
     F{}.hidden().tools(ToolPanel::kPencilCell), up(), fx({E::PasteCancel})},
    {"a button arms its drag", up(), Input::Press, F{}.tools(ToolPanel::kUndoCell),
     S{}.finger(Finger::ToolPanel).held(ToolPanel::kUndoCell).drag(ToolPanel::kUndoCell),
     fx({E::PressTimer, E::CellPress, E::LeaveMoveModes}),
     ToolPanel::kUndoCell},
    {"a gap between buttons ends the move modes", up().moving(PictureMove::Picture), Input::Press, F{}.tools(-1),
     S{}.finger(Finger::ToolPanel), fx({E::PressTimer, E::CellPress, E::LeaveMoveModes})},
    {"Move ends the move mode that is on", up().moving(PictureMove::Layer), Input::Press,
     F{}.tools(ToolPanel::kMoveCell), S{}.finger(Finger::ToolPanel).held(ToolPanel::kMoveCell),
     fx({E::PressTimer, E::CellPress}),
     ToolPanel::kMoveCell},
    {"Move with no mode on arms its drag", up(), Input::Press, F{}.tools(ToolPanel::kMoveCell),
     S{}.finger(Finger::ToolPanel).held(ToolPanel::kMoveCell).drag(ToolPanel::kMoveCell),
     fx({E::PressTimer, E::CellPress}),
     ToolPanel::kMoveCell},
    {"Select is held", up(), Input::Press, F{}.tools(ToolPanel::kSelectCell),
     S{}.finger(Finger::ToolPanel).held(ToolPanel::kSelectCell).selection(Selection::Pressed),
     fx({E::PressTimer, E::CellPress, E::LeaveMoveModes}),
     ToolPanel::kSelectCell},
    {"the palette picks from its own press", up().drag(ToolPanel::kUndoCell), Input::Press,
     F{}.tools(ToolPanel::kPaletteCell), drawing().held(ToolPanel::kPaletteCell).pick(), fx({E::PressTimer, E::CellPress, E::StrokeStart, E::FirstMove}),
     ToolPanel::kPaletteCell},
    {"panels hidden: the panel's place is canvas", up(), Input::Press, F{}.hidden().tools(ToolPanel::kUndoCell),
     drawing(), fx({E::PressTimer, E::StrokeStart, E::FirstMove})},
    {"a layer row is held", up(), Input::Press, F{}.panel(OptionalPanel::Layer).inPanel(),
     S{}.finger(Finger::LayerPanel).row(), fx({E::PressTimer, E::LayerRowPress})},
    {"the color panel is pressed", up(), Input::Press, F{}.panel(OptionalPanel::Color).inPanel(),
     S{}.finger(Finger::ColorPanel), fx({E::PressTimer, E::ColorPanelPress})},
    {"a stroke starts in the loupe panel", up(), Input::Press, F{}.panel(OptionalPanel::Loupe).inPanel(), drawing(),
     fx({E::PressTimer, E::LoupeStrokeStart})},
    {"an armed zoom tap zooms in", up().zoomTap(), Input::Press, canvas(), up(), fx({E::PressTimer, E::ZoomIn})},
    {"an armed zoom tap beats the loupe panel", up().zoomTap(), Input::Press, F{}.panel(OptionalPanel::Loupe), up(),
     fx({E::PressTimer, E::ZoomIn})},
    {"the open loupe panel centres on a canvas press", up(), Input::Press, F{}.panel(OptionalPanel::Loupe), up(),
     fx({E::PressTimer, E::CentreLoupe})},
    {"panels hidden, the loupe panel still centres", up(), Input::Press,
     F{}.hidden().panel(OptionalPanel::Loupe).inPanel(), up(), fx({E::PressTimer, E::CentreLoupe})},
    {"a stroke draws its press point", up(), Input::Press, canvas(), drawing(),
     fx({E::PressTimer, E::StrokeStart, E::FirstMove})},
    {"moving the picture starts without a first move", up().moving(PictureMove::Picture), Input::Press, canvas(),
     drawing().moving(PictureMove::Picture), fx({E::PressTimer, E::StrokeStart})},
    {"moving a layer starts with one", up().moving(PictureMove::Layer), Input::Press, canvas(),
     drawing().moving(PictureMove::Layer), fx({E::PressTimer, E::StrokeStart, E::FirstMove})},

    // Move
    {"held Select dragged off becomes the antialias drag", S{}.finger(Finger::ToolPanel).selection(Selection::Pressed),
     Input::Move, canvas(), S{}.finger(Finger::ToolPanel).drag(ToolPanel::kSelectCell),
     fx({E::SelectAbandon, E::CellDrag}), ToolPanel::kSelectCell},
    {"a stroke ends a held Select without its drag", drawing().selection(Selection::Pressed), Input::Move, canvas(),
     drawing(), fx({E::SelectAbandon, E::CellDrag})},
    {"held Select on the panel: nothing", S{}.finger(Finger::ToolPanel).selection(Selection::Pressed), Input::Move,
     F{}.tools(ToolPanel::kSelectCell), S{}.finger(Finger::ToolPanel).selection(Selection::Pressed), fx({})},
    {"framing follows the finger", up().selection(Selection::Framing), Input::Move, canvas(),
     up().selection(Selection::Framing), fx({E::CopyMove})},
    {"the block follows the finger", up().selection(Selection::Placing), Input::Move, canvas(),
     up().selection(Selection::Placing), fx({E::PasteMove})},
    {"a button dragged off the panel", S{}.finger(Finger::ToolPanel).drag(ToolPanel::kUndoCell), Input::Move, canvas(),
     S{}.finger(Finger::ToolPanel).drag(ToolPanel::kUndoCell), fx({E::CellDrag}), ToolPanel::kUndoCell},
    {"Zoom's drag opens the loupe panel once", S{}.finger(Finger::ToolPanel).drag(ToolPanel::kZoomCell), Input::Move,
     canvas(), S{}.finger(Finger::ToolPanel), fx({E::CellDrag}), ToolPanel::kZoomCell},
    {"the picker's drag opens the color panel once", S{}.finger(Finger::ToolPanel).drag(ToolPanel::kColorPickerCell),
     Input::Move, canvas(), S{}.finger(Finger::ToolPanel), fx({E::CellDrag}), ToolPanel::kColorPickerCell},
    {"a button drag on the panel waits", S{}.finger(Finger::ToolPanel).drag(ToolPanel::kUndoCell), Input::Move,
     F{}.tools(ToolPanel::kUndoCell), S{}.finger(Finger::ToolPanel).drag(ToolPanel::kUndoCell), fx({})},
    {"a held layer row swallows moves off the rows",
     S{}.finger(Finger::LayerPanel).row(), Input::Move, F{}.panel(OptionalPanel::Layer),
     S{}.finger(Finger::LayerPanel).row(), fx({})},
    {"a color panel press drags there", S{}.finger(Finger::ColorPanel), Input::Move,
     F{}.panel(OptionalPanel::Color).inPanel(), S{}.finger(Finger::ColorPanel), fx({E::ColorPanelDrag})},
    {"a stroke passes over the color panel", drawing(), Input::Move, F{}.panel(OptionalPanel::Color).inPanel(),
     drawing(), fx({E::StrokeMove})},
    {"a loupe stroke goes on", drawing(), Input::Move, F{}.panel(OptionalPanel::Loupe).inPanel(), drawing(),
     fx({E::LoupeMove})},
    {"leaving the loupe panel ends the stroke", drawing(), Input::Move, F{}.panel(OptionalPanel::Loupe), up(),
     fx({})},
    {"a picking finger never draws in the loupe panel", drawing().pick(), Input::Move,
     F{}.panel(OptionalPanel::Loupe).inPanel(), up().pick(), fx({})},
    {"panels hidden, a stroke goes on past the loupe panel", drawing(), Input::Move,
     F{}.hidden().panel(OptionalPanel::Loupe), drawing(), fx({E::StrokeMove})},
    {"no finger down: nothing", up(), Input::Move, canvas(), up(), fx({})},
    {"a stroke goes on", drawing(), Input::Move, canvas(), drawing(), fx({E::StrokeMove})},

    // Release
    {"an armed pick takes the color", up().pick(), Input::Release, canvas(), up(),
     fx({E::PickColor, E::ResetPen, E::EndStroke, E::RefreshPanels})},
    {"releasing Select starts framing", S{}.finger(Finger::ToolPanel).selection(Selection::Pressed), Input::Release,
     F{}.tools(ToolPanel::kSelectCell), S{}.selection(Selection::Framing),
     fx({E::ResetPen, E::SelectRelease})},
    {"a frame copies", up().selection(Selection::Framing), Input::Release, canvas(),
     up().selection(Selection::Placing), fx({E::ResetPen, E::SelectRelease})},
    {"a frame off the canvas copies nothing", up().selection(Selection::Framing), Input::Release,
     F{}.emptyFrame(), up(), fx({E::ResetPen, E::SelectRelease})},
    {"the block stays after a move", up().selection(Selection::Placing), Input::Release, canvas(),
     up().selection(Selection::Placing), fx({E::ResetPen, E::SelectRelease})},
    {"a palette press over a floating block lifts its finger too",
     drawing().held(ToolPanel::kPaletteCell).pick().selection(Selection::Placing), Input::Release, canvas(),
     up().selection(Selection::Placing), fx({E::PickColor, E::ResetPen, E::SelectRelease})},
    {"a button pressed over a floating block arms nothing for later",
     S{}.finger(Finger::ToolPanel).held(ToolPanel::kBrushCell).drag(ToolPanel::kBrushCell).selection(Selection::Placing),
     Input::Release, canvas(), S{}.selection(Selection::Placing),
     fx({E::ResetPen, E::SelectRelease})},
    {"a moved layer is composited again", drawing().moving(PictureMove::Layer), Input::Release, canvas(),
     up().moving(PictureMove::Layer), fx({E::ResetPen, E::LayerShiftDone, E::EndStroke, E::RefreshPanels})},
    {"a button released on the panel", S{}.finger(Finger::ToolPanel).drag(ToolPanel::kPencilCell), Input::Release,
     F{}.tools(ToolPanel::kPencilCell), up(), fx({E::ResetPen, E::CellRelease, E::RefreshPanels}),
     ToolPanel::kPencilCell},
    {"Move released on the panel moves the picture", S{}.finger(Finger::ToolPanel).drag(ToolPanel::kMoveCell),
     Input::Release, F{}.tools(ToolPanel::kMoveCell), S{}.moving(PictureMove::Picture),
     fx({E::ResetPen, E::CellRelease, E::RefreshPanels}), ToolPanel::kMoveCell},
    {"Move released off the panel moves the layer", S{}.finger(Finger::ToolPanel).drag(ToolPanel::kMoveCell),
     Input::Release, canvas(), S{}.moving(PictureMove::Layer),
     fx({E::ResetPen, E::CellRelease, E::RefreshPanels}), ToolPanel::kMoveCell},
    {"Zoom's right half arms the zoom tap", S{}.finger(Finger::ToolPanel).drag(ToolPanel::kZoomCell), Input::Release,
     F{}.tools(ToolPanel::kZoomCell, false), S{}.zoomTap(),
     fx({E::ResetPen, E::CellRelease, E::RefreshPanels}), ToolPanel::kZoomCell},
    {"Zoom's left half zooms out instead", S{}.finger(Finger::ToolPanel).drag(ToolPanel::kZoomCell).zoomTap(),
     Input::Release, F{}.tools(ToolPanel::kZoomCell, true), S{}.zoomTap(),
     fx({E::ResetPen, E::CellRelease, E::RefreshPanels}), ToolPanel::kZoomCell},
    {"the picker released on the panel arms a pick",
     S{}.finger(Finger::ToolPanel).drag(ToolPanel::kColorPickerCell), Input::Release,
     F{}.tools(ToolPanel::kColorPickerCell), S{}.pick(),
     fx({E::ResetPen, E::CellRelease, E::RefreshPanels}), ToolPanel::kColorPickerCell},
    {"a layer row released", S{}.finger(Finger::LayerPanel).row(), Input::Release,
     F{}.panel(OptionalPanel::Layer).inPanel(), up(),
     fx({E::ResetPen, E::LayerRowRelease, E::RefreshPanels})},
    {"the color panel released", S{}.finger(Finger::ColorPanel), Input::Release,
     F{}.panel(OptionalPanel::Color).inPanel(), up(),
     fx({E::ResetPen, E::ColorPanelRelease, E::RefreshPanels})},
    {"a stroke released over the color panel ends", drawing(), Input::Release,
     F{}.panel(OptionalPanel::Color).inPanel(), up(), fx({E::ResetPen, E::EndStroke, E::RefreshPanels})},
    {"a loupe stroke released", drawing(), Input::Release, F{}.panel(OptionalPanel::Loupe).inPanel(), up(),
     fx({E::ResetPen, E::LoupeRelease, E::RefreshPanels})},
    {"a stroke released", drawing(), Input::Release, canvas(), up(),
     fx({E::ResetPen, E::EndStroke, E::RefreshPanels})},

    // Cancel lifts the finger and disarms what its press armed, nothing more.
    {"a cancelled stroke", drawing(), Input::Cancel, canvas(), up(), fx({E::CancelPress})},
    {"a cancelled button press drops its drag", S{}.finger(Finger::ToolPanel).held(ToolPanel::kUndoCell).drag(ToolPanel::kUndoCell),
     Input::Cancel, canvas(), up(), fx({E::CancelCell, E::CancelPress}), ToolPanel::kUndoCell},
    {"a cancelled palette press drops its pick", drawing().held(ToolPanel::kPaletteCell).pick(), Input::Cancel,
     canvas(), up(), fx({E::CancelCell, E::CancelPress}), ToolPanel::kPaletteCell},
    {"a pick armed before the press stays armed", drawing().pick(), Input::Cancel, canvas(), up().pick(),
     fx({E::CancelPress})},
    {"a cancelled Select press lets go of Select", S{}.finger(Finger::ToolPanel).held(ToolPanel::kSelectCell)
     .selection(Selection::Pressed), Input::Cancel, canvas(), up(), fx({E::CancelCell, E::CancelPress}),
     ToolPanel::kSelectCell},
    {"a cancelled Panel press goes back", S{}.finger(Finger::ToolPanel).held(ToolPanel::kPanelCell), Input::Cancel,
     canvas(), up(), fx({E::CancelCell, E::CancelPress}), ToolPanel::kPanelCell},
    {"a cancelled layer-row press lets go of the row", S{}.finger(Finger::LayerPanel).row(), Input::Cancel,
     canvas(), up(), fx({E::CancelPress})},
    {"modes the press did not arm stay", up().zoomTap().moving(PictureMove::Picture).selection(Selection::Placing),
     Input::Cancel, canvas(), up().zoomTap().moving(PictureMove::Picture).selection(Selection::Placing),
     fx({E::CancelPress})},
    {"a release lets go of the button", S{}.finger(Finger::ToolPanel).held(ToolPanel::kPanelCell), Input::Release,
     F{}.tools(ToolPanel::kPanelCell), up(), fx({E::ResetPen, E::EndStroke, E::RefreshPanels})},
};

TEST(Interaction, EveryTransitionOfTheTable)
{
    // Steps are independent calls with no state carried over, so a failing row says nothing about
    // the rows after it.
    for (const Row& row : kRows) {
        // Next state, effects and cell are compared as one value: a row that names no cell also
        // asserts that step() reports -1.
        const Step want{row.to, row.effects, row.cell};
        // EXPECT rather than ASSERT, so one run lists all the rows a change has broken.
        EXPECT_EQ(step(row.from, row.in, row.facts), want) << row.name;
    }
}

// Every combination of state, facts and event: no step overflows its effect
// list (the sanitizers see it), a release never arms a drag and a cancel
// always lifts the finger.
TEST(Interaction, EveryCombinationStaysInsideTheTable)
{
    // These lists are written out by hand. A new enumerator has to be added here as well, or the
    // sweep passes without having tried it.
    const Finger fingers[] = {Finger::Up, Finger::Drawing, Finger::ToolPanel, Finger::ColorPanel, Finger::LayerPanel};
    const Selection selections[] = {Selection::Idle, Selection::Pressed, Selection::Framing, Selection::Placing};
    const OptionalPanel panels[] = {OptionalPanel::None, OptionalPanel::Color, OptionalPanel::Layer,
                                    OptionalPanel::Loupe};
    // The loops make 5 x 4 x 13 x 8 x 4 x 4 x 4 = 133120 steps. States are combined freely,
    // whether or not a real sequence of events leads to them, so step() must cope with any of
    // these mixtures.
    for (Finger f : fingers)
        for (Selection sel : selections)
            for (int drag = -1; drag < 12; ++drag)
                for (int bits = 0; bits < 8; ++bits)
                    for (OptionalPanel panel : panels)
                        for (int where = 0; where < 4; ++where)
                            for (Input in : {Input::Press, Input::Move, Input::Release, Input::Cancel}) {
                                // Fresh for each step. The sweep leaves held and picture_move at
                                // their defaults; their transitions are checked by the rows of the
                                // table.
                                State s;
                                s.finger = f;
                                s.selection = sel;
                                // drag runs from -1 to 11, and -1 leaves the optional empty,
                                // meaning no drag is armed.
                                if (drag >= 0)
                                    s.tool_drag = Cell(drag);
                                // One bit for each flag, so 0 to 7 covers all eight mixtures: bits
                                // 5 is a pick armed and a layer row held, with no zoom tap.
                                s.pick = bits & 1;
                                s.zoom_tap = bits & 2;
                                s.layer_row_held = bits & 4;
                                // Left as it is when where is 0: the finger on the canvas with the
                                // panels shown.
                                F facts;
                                // Set ahead of the choice below because inPanel() depends on it.
                                facts.panel(panel);
                                // Puts the finger on the very button whose drag is armed, or in a
                                // gap when drag is -1. The left half shares bit 0 with the pick,
                                // so the two vary together here.
                                if (where == 1)
                                    facts.tools(drag, bits & 1);
                                else if (where == 2)
                                    facts.inPanel();
                                else if (where == 3)
                                    facts.hidden();
                                const Step out = step(s, in, facts);
                                // A full list is still allowed, one more is not. ASSERT ends the
                                // sweep at the first overflow, before a broken list is used any
                                // further.
                                ASSERT_LE(out.effects.count, out.effects.list.size());
                                // Limited to states without a drag, since the claim is that a
                                // release does not arm a new one. That a release clears an armed
                                // drag is covered by the button rows of the table.
                                if (in == Input::Release && !s.tool_drag) {
                                    EXPECT_FALSE(out.next.tool_drag);
                                }
                                // Holds for all five starting fingers, including one already up,
                                // where cancel must leave it so.
                                if (in == Input::Cancel) {
                                    EXPECT_EQ(out.next.finger, Finger::Up);
                                }
                            }
}

}  // namespace
