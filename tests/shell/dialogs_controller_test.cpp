// The dialogs over the real controller and layer stack, as the window wires them.
#include <gtest/gtest.h>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "engine/sketchpainter.h"
#include "layers/layeredpainter.h"
#include "shell/controllerdialogcanvas.h"
#include "shell/layerdlgcontroller.h"
#include "shell/pensettingsdialog.h"

namespace {

class DialogsOverController : public ::testing::Test {
protected:
    // Members are built in declaration order, and that matters here: the controller takes the
    // address of `view` and `nav` takes the address of `list`, so both pointed-to objects are
    // declared first.
    DialogsOverController() : view(320, 480)
    {
        controller = std::make_unique<CanvasController>(&view);
        controller->setupPainter();
        view.setNeedsDisplay();
        c = controller.get();
        dc = std::make_unique<ControllerDialogCanvas<CanvasController>>(c);
        list.setParent(&container, dc.get(), &nav, &list);
        // Index -1 makes this object the layer list; a page for one layer carries that layer's
        // index instead.
        list.setLayerIndex(-1);
    }
    std::vector<SketchPainter*> layers() const { return c->painter->layers; }

    ZuView view;
    std::unique_ptr<CanvasController> controller;
    CanvasController* c = nullptr;
    std::unique_ptr<ControllerDialogCanvas<CanvasController>> dc;
    ZuContainer container;
    LayerDlgController list;
    LayerNavigation nav{&list};
};

TEST_F(DialogsOverController, MidSetsMethodThreeOnTheCloudPenAndTheStack)
{
    c->set_cloud();
    PenSettingsDialog pen(dc.get());
    EXPECT_EQ(pen.cellForRow(0).text, "cloud");
    EXPECT_EQ(pen.cellForRow(3).text, "brightness");
    pen.cellForRow(4);
    // Segment 1 stands for brush method 3, so the segment index is not the method number.
    pen.cloud_method_btns.selected = 1;
    pen.cloud_method_changed();
    EXPECT_EQ(c->cloud_pen.brush_method, 3);
    EXPECT_EQ(c->painter->pen.brush_method, 3); // the stack draws with its own pen
    // The slider's fraction is dropped, not rounded: 9.5 gives a width of 9.
    pen.pen_width_slider.value = 9.5f;
    pen.pen_width_changed();
    EXPECT_EQ(c->cloud_pen.width(), 9u);
}

TEST_F(DialogsOverController, LayerListFollowsTheStack)
{
    ASSERT_EQ(c->painter->numOfLayers(), 3);
    const std::vector<std::string> info = c->painter->infoStrings();
    // Two fixed rows come first and then the layers from the top down, so with three layers row r
    // shows layer 4 - r: row 2 is layer 2, row 4 is layer 0.
    for (int r = 2; r < 5; ++r)
        EXPECT_EQ(list.cellForRow(r).text, std::to_string(4 - r) + ": " + info[size_t(4 - r)]);

    const std::vector<SketchPainter*> before = layers();
    // Takes layer 2 out and puts it back in at 0, shifting the others up. A plain swap would give
    // 2, 1, 0 instead of 2, 0, 1.
    list.moveRow(2, 4);
    EXPECT_EQ(layers(), (std::vector<SketchPainter*>{before[2], before[0], before[1]}));
    list.moveRow(3, 0);
    list.moveRow(3, 1);
    EXPECT_EQ(layers(), (std::vector<SketchPainter*>{before[2], before[0], before[1]}));

    list.commitEditingStyle(kEditingStyleInsert, 1);
    EXPECT_EQ(c->painter->numOfLayers(), 4);
    EXPECT_EQ(list.numberOfRows(), 6);
    // With four layers row 5 is layer 0, which is `before[2]` after the move above, so `before[0]`
    // drops into the bottom place.
    list.commitEditingStyle(kEditingStyleDelete, 5); // the bottom layer
    EXPECT_EQ(c->painter->numOfLayers(), 3);
    EXPECT_EQ(layers()[0], before[0]);
    EXPECT_EQ(list.numberOfRows(), 5);
}

TEST_F(DialogsOverController, LayerPageSetsTheLayer)
{
    list.didSelectRow(3); // layer 1
    LayerDlgController* page = nav.topViewController();
    ASSERT_EQ(page->layer_index, 1);
    page->comp_methods2.selected = 0;
    page->layerCompMethodChanged(&page->comp_methods2);
    EXPECT_EQ(c->painter->layers[1]->composition_method, 8);
    page->red_slider.value = 255;
    page->green_slider.value = 0;
    page->blue_slider.value = 0;
    page->layerPaperColorChanged();
    // Stored as the pixel format holds it: five bits a channel.
    const ZuColor paper = c->painter->layers[1]->paper_color;
    // The shift compares just the bits that are kept, 255 >> 3 = 31, whatever the low three read
    // back as.
    EXPECT_EQ(paper.red >> 3, 31);
    EXPECT_EQ(paper.green >> 3, 0);
    EXPECT_EQ(paper.blue >> 3, 0);
    page->show_hide_switch.on = false;
    page->layerShowingChanged();
    EXPECT_FALSE(c->painter->getShowing(1));
    page->done_pressed();
    list.didSelectRow(3);
    EXPECT_EQ(nav.topViewController()->comp_methods2.selected, 0);
    EXPECT_FALSE(nav.topViewController()->show_hide_switch.on);
}

} // namespace
