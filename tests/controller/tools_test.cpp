// Tool selection and pen settings through the controller.
#include <gtest/gtest.h>

#include "controller_fixture.h"
#include "core/signalpool.h"

namespace {

// The three setters that would change the pen in hand or its width are called in the middle of a
// stroke, together with both density setters. The pencil is what a new Screen holds, with width 4
// and density 128, and all of that has to survive the calls.
TEST(Tools, SelectionAndWidthAreIgnoredDuringAStroke)
{
    Screen s(320, 480);
    s.press(100, 300);
    s.move(120, 310);
    // This has to be an ASSERT: with no stroke running, the setters below would take effect and
    // the later checks would fail for a misleading reason.
    ASSERT_TRUE(s.c->interaction().drawing());
    s.c->set_brush();
    s.c->set_eraser();
    s.c->set_pen_width(20);
    s.c->set_pen_density(3);
    s.c->set_cloud_density(3);
    EXPECT_EQ(s.c->current_pen, &s.c->pencil_pen);
    EXPECT_EQ(s.c->pencil_pen.width(), 4u);
    EXPECT_EQ(s.c->pencil_pen.density, 128u);
    EXPECT_EQ(s.c->cloud_pen.cloud_density, 128u);
    s.release(120, 310);
    // The same call that was ignored above now works, so the refusal ends with the release and
    // leaves nothing locked.
    s.c->set_brush();
    EXPECT_EQ(s.c->current_pen, &s.c->brush_pen);
}

TEST(Tools, SettingsAreClampedOrIgnoredWithTheirInformationTexts)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    c.set_pen_width(7);
    ASSERT_EQ(s.info(), "width 7");
    // 0 and 51 lie just outside the accepted widths, while 50 is still taken. Such widths are
    // dropped, not pulled to the nearest bound, so the pencil keeps 7.
    c.set_pen_width(0);
    c.set_pen_width(51);
    EXPECT_EQ(c.pencil_pen.width(), 7u);
    EXPECT_EQ(s.info(), "width 7") << "ignored widths leave the text alone";
    c.set_pen_width(50);
    EXPECT_EQ(c.pencil_pen.width(), 50u);
    EXPECT_EQ(s.info(), "width 50");

    // Densities, unlike widths, are clamped. The upper bounds differ: 300 becomes 256 for the pen
    // density but 255 for the cloud density. Member pointers pair each setter with the pen and the
    // field it must change, and the text has to show the stored value, not the one asked for.
    struct {
        void (CanvasController::*set)(int);
        int value;
        uint32_t ZuPen::*field;
        ZuPen CanvasController::*pen;
        uint32_t stored;
        const char* text;
    } cases[] = {
        {&CanvasController::set_pen_density, 300, &ZuPen::density, &CanvasController::pencil_pen, 256, "density 256"},
        {&CanvasController::set_pen_density, -4, &ZuPen::density, &CanvasController::pencil_pen, 0, "density 0"},
        {&CanvasController::set_pen_density, 77, &ZuPen::density, &CanvasController::pencil_pen, 77, "density 77"},
        {&CanvasController::set_cloud_density, 300, &ZuPen::cloud_density, &CanvasController::cloud_pen, 255, "cloud density 255"},
        {&CanvasController::set_cloud_density, -1, &ZuPen::cloud_density, &CanvasController::cloud_pen, 0, "cloud density 0"},
    };
    // The cases share one controller, but each expected value differs from the one stored before
    // it (pencil 128, 256, 0, 77; cloud 128, 255, 0), so a setter that did nothing would be
    // noticed.
    for (auto& k : cases) {
        (c.*k.set)(k.value);
        EXPECT_EQ((c.*k.pen).*k.field, k.stored) << k.text;
        EXPECT_EQ(s.info(), k.text);
    }
}

// Each tool names its values on the information line; the two with a
// density show both, apart by a middle dot (U+00B7).
TEST(Tools, SelectingAToolShowsItsValuesByName)
{
    // The dot is written as its two UTF-8 bytes, so the string does not depend on the encoding of
    // the source. The space after \xB7 also ends the escape; a hex digit there would be read as
    // part of it.
    const std::string dot = " \xC2\xB7 ";
    struct {
        void (CanvasController::*select)();
        const std::string text;
    } cases[] = {
        {&CanvasController::set_brush, "width 10" + dot + "density 128"},
        {&CanvasController::set_cloud, "width 10" + dot + "cloud density 128"},
        {&CanvasController::set_pencil, "width 4"},
        {&CanvasController::set_eraser, "width 10"},
    };
    Screen s(320, 480);
    CanvasController& c = *s.c;
    for (const auto& k : cases) {
        (c.*k.select)();
        EXPECT_EQ(s.info(), k.text);
    }
    // A pinch on the panel sets the width of the tool in hand.
    c.set_brush();
    // The loop ends with the eraser in hand, so the brush had to be selected again for this width
    // to reach it. Changing a width shows the width alone, even for a tool that has a density.
    c.set_pen_width(12);
    EXPECT_EQ(s.info(), "width 12");
    // Selecting the brush again shows both values, with the 12 it was given and not its starting
    // 10.
    c.set_brush();
    EXPECT_EQ(s.info(), "width 12" + dot + "density 128");
}

TEST(Tools, SelectingAToolSetsItsMethod)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    c.set_brush();
    EXPECT_EQ(c.color_tool, 1);
    // Selecting a tool also hands its pen to the painter, which is why the method is read from the
    // painter's pen and not from the controller's.
    EXPECT_EQ(c.painter->pen.brush_method, int(kBrushMethod));
    c.set_cloud();
    EXPECT_EQ(c.painter->pen.brush_method, int(kCloudMidMethod)) << "the pen's own cloud method wins";
    c.set_pencil();
    EXPECT_EQ(c.color_tool, 0);
}

TEST(Tools, LinkedWidthsSpareTheEraser)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    // With linked widths, a width set with the brush in hand goes to pencil, brush and cloud
    // together, and the eraser keeps its starting 10.
    c.link_widths = true;
    c.set_brush();
    c.set_pen_width(7);
    EXPECT_EQ(c.pencil_pen.width(), 7u);
    EXPECT_EQ(c.brush_pen.width(), 7u);
    EXPECT_EQ(c.cloud_pen.width(), 7u);
    EXPECT_EQ(c.eraser_pen.width(), 10u);
    // The other direction: a width set with the eraser in hand changes the eraser only, so the
    // brush stays at 7.
    c.set_eraser();
    c.set_pen_width(3);
    EXPECT_EQ(c.eraser_pen.width(), 3u);
    EXPECT_EQ(c.brush_pen.width(), 7u);
}

TEST(Tools, EraserTakesThePaperColorOfTheCurrentLayer)
{
    Screen s(320, 480);
    // The paper color is changed before the eraser is selected, because selecting is the step
    // under test that carries the color into the pen.
    s.stack().setPaperColor(ZuColor(200, 40, 0));
    s.c->set_eraser();
    EXPECT_EQ(s.c->eraser_pen.color(), s.currentLayer().paper_color);
    EXPECT_EQ(s.c->current_pen, &s.c->eraser_pen);
}

// A color chosen in the color panel always ends on the pencil or the brush.
TEST(Tools, ColorFromTheColorPanelEndsOnThePencilOrTheBrush)
{
    struct {
        int color_tool;
        ZuPen CanvasController::*expect;
    } cases[] = {{1, &CanvasController::brush_pen}, {0, &CanvasController::pencil_pen}};
    for (auto& k : cases) {
        Screen s(320, 480);
        CanvasController& c = *s.c;
        // The brush case gets color_tool 1 from set_brush; the other case relies on a new
        // controller starting at 0.
        if (k.color_tool == 1)
            c.set_brush();
        // Both cases hold the eraser when the color arrives, so the current pen has to change. The
        // brush case also needs set_eraser to leave color_tool at 1.
        c.set_eraser();
        interaction::State pressed;
        pressed.finger = interaction::Finger::ColorPanel;
        c.setInteractionForTesting(pressed);
        // A packed pixel holds fewer bits per channel than a ZuColor, so the expected color is
        // unpacked from p and not taken from the color written here.
        uint16_t p = SketchPainter::pack_color(ZuColor(0, 200, 80));
        SignalPool::colorpanel_selected(p);
        EXPECT_EQ(c.current_pen, &(c.*k.expect)) << "color_tool " << k.color_tool;
        EXPECT_EQ((c.*k.expect).color(), SketchPainter::unpack_color(p));
        EXPECT_EQ(c.painter->pen.color(), SketchPainter::unpack_color(p)) << "the stack draws with it";
    }
}

TEST(Tools, PickerDraggedOverTheCanvasColorsTheCurrentPen)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    c.set_pencil();
    c.pencil_pen.setColor(ZuColor(0, 0, 255));
    s.stroke({{40, 300}, {120, 300}});  // a blue line to pick from
    c.set_eraser();
    interaction::State armed;
    armed.pick = true;
    c.setInteractionForTesting(armed);
    // The press lands away from the blue line and only the move reaches it, so the color has to
    // come from where the finger ends, not from where it started.
    s.press(200, 400);
    s.move(80, 300);
    s.release(80, 300);
    EXPECT_EQ(c.current_pen, &c.eraser_pen) << "the eraser stays selected";
    EXPECT_EQ(c.eraser_pen.color(), s.view.getColorAtX(80, 300));
    EXPECT_FALSE(c.interaction().pick);
}

TEST(Tools, PressOnThePaletteGoesOnAsAPickOverTheCanvas)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    c.pencil_pen.setColor(ZuColor(200, 0, 0));
    s.stroke({{40, 300}, {120, 300}});
    // The pencil goes back to black after drawing, so red can return to it only through the pick.
    c.pencil_pen.setColor(ZuColor(0, 0, 0));
    ZuPair p = s.cellPoint(0);
    s.press(p.x, p.y);
    EXPECT_TRUE(c.interaction().pick);
    EXPECT_TRUE(c.interaction().drawing()) << "the press is not taken by the panel";
    s.move(p.x, p.y + 100);
    s.move(80, 300);
    s.release(80, 300);
    EXPECT_EQ(c.pencil_pen.color(), s.view.getColorAtX(80, 300));
    // The check above would accept whatever color lies under the finger; this one ties it to the
    // red of the line, as rounded by packing.
    EXPECT_EQ(c.pencil_pen.color(), SketchPainter::unpack_color(SketchPainter::pack_color(ZuColor(200, 0, 0))));
    EXPECT_FALSE(c.interaction().pick);
}

TEST(Tools, PenPropertiesOfAnEraserLayerSelectThePencil)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    c.set_eraser();
    // Width 12 differs from the pencil's own 4, so finding it on the pencil at the end shows that
    // it came from the layer.
    c.set_pen_width(12);
    s.stroke({{40, 300}, {120, 300}});  // the layer now holds the eraser pen
    // With the brush in hand beforehand, the pencil can become current only through setLayer
    // below.
    c.set_brush();
    c.pen_per_layer = true;
    s.stack().setLayer(0);
    EXPECT_EQ(c.current_pen, &c.pencil_pen);
    EXPECT_EQ(c.pencil_pen.width(), 12u);
}

}  // namespace

namespace {

// The cloud density change leaves a method that draws nothing in the stack's
// pen and the panel's preview; the next release puts the current pen back,
// and a stroke never draws with that method.
TEST(Tools, CloudDensityBlanksThePreviewUntilTheNextRelease)
{
    Screen s(320, 480);
    CanvasController& c = *s.c;
    c.set_cloud_density(300);
    EXPECT_EQ(c.cloud_pen.cloud_density, 255u);
    EXPECT_EQ(c.painter->pen.brush_method, 6);
    EXPECT_EQ(c.tool_panel->pen.brush_method, 6);
    // A copy taken before the stroke, since the stroke changes the layer's pixels in place.
    std::vector<uint16_t> before = pixels(s.currentLayer());
    s.stroke({{40, 300}, {120, 300}});
    EXPECT_NE(pixels(s.currentLayer()), before) << "the pencil still draws";
    EXPECT_EQ(c.painter->pen.brush_method, int(kPencilMethod));
    EXPECT_EQ(c.tool_panel->pen.brush_method, int(kPencilMethod));
}

}  // namespace
