#include <gtest/gtest.h>

#include <memory>

#include "controller_fixture.h"
#include "panels/colorpalette.h"
#include "panels/colorpanel.h"
#include "panels/toolpanel.h"

namespace {

// The color panel as the controller runs it: touches in screen pixels, results
// back through the hub to the controller and the tool panel.
class ColorPanelFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Palette slots are shared by every strip: start from an unedited palette.
        ColorPalette reset(240, 20);
        for (unsigned i = 0; i < ColorPalette::kSlots; ++i)
            reset.setChanged(i, false);
        screen = std::make_unique<Screen>(320, 480);
        c = screen->c;
        openPanel();
    }

    // As the user does: drag the color picker button onto the canvas.
    void openPanel()
    {
        const ZuPair p = screen->cellPoint(ToolPanel::kColorPickerCell);
        screen->press(p.x, p.y);
        screen->move(p.x, p.y + 100);
        screen->release(p.x, p.y + 100);
        ASSERT_EQ(c->optional_panel, CanvasController::kColorPanelShown);
        ASSERT_EQ(c->optional_rect.w, 240);
    }

    ZuPair at(int x, int y) const { return ZuPair(c->optional_rect.x + x, c->optional_rect.y + y); }
    void gesture(const ZuPair& from, const ZuPair& to)
    {
        screen->press(from.x, from.y);
        if (!(from == to))
            screen->move(to.x, to.y);
        screen->release(to.x, to.y);
    }
    ZuColor okColor() const
    {
        const ColorPanel& p = c->color_panel;
        return SketchPainter::unpack_color(p.buf[p.ok_btn.y * int(p.width) + p.ok_btn.x]);
    }
    // The tool panel's picture in the middle of palette slot `slot`.
    uint16_t toolStrip(unsigned slot) const
    {
        ToolPanel& t = *c->tool_panel;
        const ZuRect r = t.cells[ToolPanel::kPaletteCell];
        const int x = r.x + int((2 * slot + 1) * unsigned(r.w) / 40);
        return t.infoImage()[(r.y + r.h / 2) * t.width + x];
    }

    std::unique_ptr<Screen> screen;
    CanvasController* c = nullptr;
};

const ZuPair kSquare(10 + 120, 40 + 60);
const ZuPair kOk(210, 190);
const ZuPair kCancel(210, 120);
const ZuPair kCell3(3 * 12 + 6, 230);

TEST_F(ColorPanelFlow, OkKeepsThePickedColorAndCancelRestoresTheOpeningOne)
{
    const ZuColor opening = c->current_pen->color();
    gesture(at(kSquare.x, kSquare.y), at(kSquare.x, kSquare.y));
    const ZuColor picked = okColor();
    ASSERT_NE(SketchPainter::pack_color(picked), SketchPainter::pack_color(opening));
    // Every pick reaches the pen at once.
    EXPECT_EQ(c->current_pen->color(), picked);

    gesture(at(kCancel.x, kCancel.y), at(kCancel.x, kCancel.y));
    EXPECT_EQ(c->optional_panel, CanvasController::kNoPanel);
    EXPECT_EQ(SketchPainter::pack_color(c->current_pen->color()), SketchPainter::pack_color(opening));

    openPanel();
    gesture(at(kSquare.x, kSquare.y), at(kSquare.x, kSquare.y));
    gesture(at(kOk.x, kOk.y), at(kOk.x, kOk.y));
    EXPECT_EQ(c->optional_panel, CanvasController::kNoPanel);
    EXPECT_EQ(c->current_pen->color(), picked);
}

TEST_F(ColorPanelFlow, ColorDraggedFromOkOntoACellShowsInTheToolPanelStrip)
{
    gesture(at(kSquare.x, kSquare.y), at(kSquare.x, kSquare.y));
    const uint16_t picked = SketchPainter::pack_color(okColor());
    const uint16_t before = toolStrip(3);
    ASSERT_NE(before, picked);

    gesture(at(kOk.x, kOk.y), at(kCell3.x, kCell3.y));
    EXPECT_EQ(toolStrip(3), picked);
    EXPECT_EQ(c->optional_panel, CanvasController::kColorPanelShown) << "storing a color does not close the panel";

    // Dragging the cell back onto Cancel gives the slot back to the palette image.
    gesture(at(kCell3.x, kCell3.y), at(kCancel.x, kCancel.y));
    EXPECT_EQ(toolStrip(3), before);
}

} // namespace
