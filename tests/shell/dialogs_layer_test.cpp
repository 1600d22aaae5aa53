/*
 * Checks the layer dialog over a fake canvas and layer stack that log the calls they receive,
 * first through the controllers and then by taps and drags on the widgets. One controller class
 * serves both kinds of page: with index -1 it lists the layers, and with a layer's index it holds
 * that layer's settings. Choosing a layer in the list pushes its page on the navigation stack, and
 * "done" there pops it. Tests of a control set its value and then call its handler, as two
 * separate steps. The handler changes the stack and asks the canvas to redraw, and the logs show
 * that both happened.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "dialogfakes.h"
#include "shell/layerdlgcontroller.h"
#include "shell/qt/layerdialogwidget.h"
#include "shell/qt/zucontrols.h"
#include "shell/qt/zutablewidget.h"

namespace {

// The dialog as the application builds it: a container, the list page as
// root of the page stack, over a controller with three layers L0 (bottom),
// L1 and L2 (top).
class LayerDialog : public ::testing::Test {
protected:
    // `nav` takes the address of `list` as its root page, so `list` has to be declared before it.
    // The list is also passed to `setParent` as its own root.
    LayerDialog() : nav(&list)
    {
        list.setParent(&container, &canvas, &nav, &list);
        list.setLayerIndex(-1);
    }
    LayerDlgController* top() const { return nav.topViewController(); }
    // Starts at row 2 because the transparency row and the insert row come before the layers.
    std::vector<std::string> listTexts()
    {
        std::vector<std::string> r;
        for (int i = 2; i < list.numberOfRows(); ++i)
            r.push_back(list.cellForRow(i).text);
        return r;
    }
    // The whole 320 x 480 canvas as the fake logs it; one entry stands for one redraw.
    const std::string fullRect = "rect 0 0 320 480";

    FakeDialogCanvas canvas;
    ZuContainer container;
    LayerDlgController list;
    LayerNavigation nav;
};

TEST_F(LayerDialog, ListShowsTheLayersTopFirstWithTheirPaperColors)
{
    // The stack counts from the bottom and the list from the top, so layer 1 of three is row 4 - 1
    // = 3, where the label is checked below.
    canvas.stack.layers[1].paper = ZuColor(10, 20, 30);
    EXPECT_EQ(list.title(), "Layers");
    EXPECT_EQ(list.done_btn.title, "done");
    ASSERT_EQ(list.numberOfRows(), 5);
    EXPECT_EQ(list.cellForRow(0).text, "settng trasparency");
    // The row points at the controller's own slider, so moving it on screen changes the value the
    // handler reads.
    EXPECT_EQ(std::get<ZuSlider*>(list.cellForRow(0).accessory), &list.alpha_slider);
    EXPECT_EQ(list.cellForRow(1).text, "");
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"2: L2", "1: L1", "0: L0"}));
    const auto label = std::get<ZuColorLabel>(list.cellForRow(3).accessory);
    EXPECT_EQ(label.color, ZuColor(10, 20, 30));
    EXPECT_EQ(label.size, 30);
}

TEST_F(LayerDialog, EachRowOpensItsLayersPage)
{
    const struct {
        int row, layer;
    } cases[] = {{2, 2}, {3, 1}, {4, 0}};
    for (const auto& c : cases) {
        // Gives the layers different alphas, 42, 41 and 40, so a page showing another layer's
        // settings would be noticed.
        canvas.stack.layers[size_t(c.layer)].alpha = 40 + c.layer;
        list.didSelectRow(c.row);
        ASSERT_EQ(nav.depth(), 2u) << "row " << c.row;
        EXPECT_EQ(top()->layer_index, c.layer);
        EXPECT_EQ(top()->title(), "Layer " + std::to_string(c.layer) + " Settings");
        EXPECT_EQ(top()->done_btn.title, "layers");
        EXPECT_EQ(top()->numberOfRows(), 12);
        EXPECT_EQ(top()->lalpha_slider.value, float(40 + c.layer));
        top()->done_pressed();
        EXPECT_EQ(nav.depth(), 1u);
    }
    // Rows 0 and 1 open nothing, nor does a row past the list.
    for (int r : {0, 1, 5})
        list.didSelectRow(r);
    EXPECT_EQ(nav.depth(), 1u);
    EXPECT_TRUE(canvas.stack.calls.empty());
}

TEST_F(LayerDialog, SettingsPageRowsAndTheirControls)
{
    // The layer is hidden, with alpha 200 and method 5. The second control begins at method 4, so
    // 5 selects its segment 1, and -1 in the other two means no selection.
    canvas.stack.layers[1] = {"L1", false, 200, 5, ZuColor(255, 0, 0)};
    list.didSelectRow(3);
    LayerDlgController* page = top();
    const std::vector<std::string> texts = {"settng trasparency", "", "show", "layer alpha", "composition method", "",
                                            "", "", "paper color", "red", "green", "blue"};
    for (int r = 0; r < 12; ++r)
        EXPECT_EQ(page->cellForRow(r).text, texts[size_t(r)]) << "row " << r;
    EXPECT_FALSE(page->show_hide_switch.on);
    EXPECT_EQ(page->comp_methods1.selected, 1); // "max"
    EXPECT_EQ(page->comp_methods0.selected, -1);
    EXPECT_EQ(page->comp_methods2.selected, -1);
    const ZuCell paper = page->cellForRow(8);
    EXPECT_TRUE(paper.has_background);
    // Filling in the controls must not run their change handlers, or merely opening a page would
    // alter the layer and redraw.
    EXPECT_EQ(paper.background, ZuColor(255, 0, 0));
    // Setting the page up told the stack nothing.
    EXPECT_TRUE(canvas.stack.calls.empty());
    EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(LayerDialog, ScrnSetsMethodEightAndClearsTheOtherControls)
{
    // Method 1 belongs to the first control, so choosing in the third has to clear a selection
    // that really exists.
    canvas.stack.layers[2].method = 1; // "mul"
    list.didSelectRow(2);
    LayerDlgController* page = top();
    EXPECT_EQ(page->comp_methods0.selected, 1);
    page->comp_methods2.selected = 0; // "scrn"
    page->layerCompMethodChanged(&page->comp_methods2);
    EXPECT_EQ(canvas.stack.layers[2].method, 8);
    EXPECT_EQ(page->comp_methods0.selected, -1);
    EXPECT_EQ(page->comp_methods1.selected, -1);
    EXPECT_EQ(canvas.calls, std::vector<std::string>{fullRect});
    // The flag is up while the other controls are being cleared. Left up, it would make later
    // method changes go unheard.
    EXPECT_FALSE(LayerDlgController::clearing);
    page->done_pressed();
    // Reopening shows that the choice was stored in the layer and not just in the page that was
    // closed.
    list.didSelectRow(2);
    EXPECT_EQ(top()->comp_methods2.selected, 0);
    EXPECT_EQ(top()->comp_methods0.selected, -1);
}

TEST_F(LayerDialog, MethodChangesWhileClearingAreIgnored)
{
    list.didSelectRow(2);
    // The flag is static and so shared by all controllers; it is put back below so that it cannot
    // leak into other tests.
    LayerDlgController::clearing = true;
    top()->comp_methods1.selected = 3;
    top()->layerCompMethodChanged(&top()->comp_methods1);
    LayerDlgController::clearing = false;
    EXPECT_TRUE(canvas.stack.calls.empty());
}

TEST_F(LayerDialog, LayerControlsChangeTheLayerAndRecomposeTheCanvas)
{
    list.didSelectRow(4); // layer 0
    LayerDlgController* page = top();
    page->show_hide_switch.on = false;
    page->layerShowingChanged();
    // Slider values are cut to whole numbers: 99.7 becomes alpha 99, and the green of 0.9 becomes
    // 0.
    page->lalpha_slider.value = 99.7f;
    page->layerCompAlphaChanged();
    page->red_slider.value = 255;
    page->green_slider.value = 0.9f;
    page->blue_slider.value = 0;
    page->layerPaperColorChanged();
    EXPECT_EQ(canvas.stack.calls, (std::vector<std::string>{"show 0 0", "alpha 0 99", "paper 0 255 0 0"}));
    // One full redraw for each of the three changes.
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{fullRect, fullRect, fullRect}));
    EXPECT_EQ(page->cellForRow(8).background, ZuColor(255, 0, 0));
    // "layers" goes back to a list that shows the change.
    page->done_pressed();
    EXPECT_EQ(listTexts().back(), "0: L0 hidden");
}

TEST_F(LayerDialog, TransparencyNeverBelowPointThree)
{
    // 0.1 is raised to 0.3, the limit itself passes, and larger values go through unchanged. The
    // floor keeps the dialog visible enough to be set back.
    for (float v : {0.1f, 0.3f, 0.65f, 1.0f}) {
        list.alpha_slider.setValue(v);
        list.alpha_changed();
        EXPECT_FLOAT_EQ(container.alpha, std::max(v, 0.3f));
    }
}

TEST_F(LayerDialog, MovingRowTwoToRowFourPutsTheTopLayerAtTheBottom)
{
    list.edit_pressed();
    EXPECT_TRUE(list.isEditing());
    EXPECT_EQ(list.edit_btn.title, "end edit");
    // Row 1 is for inserting and holds no layer, so it cannot be moved; row 2 is the first that
    // can.
    EXPECT_FALSE(list.canMoveRow(1));
    EXPECT_TRUE(list.canMoveRow(2));
    list.moveRow(2, 4);
    EXPECT_EQ(canvas.stack.names(), (std::vector<std::string>{"L2", "L0", "L1"}));
    // Despite the logged word "exchange", the layer is taken out and put in elsewhere. A swap of 2
    // and 0 would give L2, L1, L0 instead of L2, L0, L1.
    EXPECT_EQ(canvas.stack.calls, std::vector<std::string>{"exchange 2 0"});
    EXPECT_EQ(canvas.calls, std::vector<std::string>{fullRect});
    list.edit_pressed();
    EXPECT_FALSE(list.isEditing());
    EXPECT_EQ(list.edit_btn.title, "edit");
    // The number is the layer's present place and the name travels with it, so L2 now reads "0:
    // L2".
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"2: L1", "1: L0", "0: L2"}));
}

TEST_F(LayerDialog, DropsOnRowsZeroAndOneChangeNothing)
{
    // By the formula 4 - row these targets would be layers 4 and 3, which do not exist, so the
    // move has to be dropped before it reaches the stack.
    for (int to : {0, 1})
        for (int from : {2, 3, 4})
            list.moveRow(from, to);
    EXPECT_EQ(canvas.stack.names(), (std::vector<std::string>{"L0", "L1", "L2"}));
    EXPECT_TRUE(canvas.calls.empty());
}

TEST_F(LayerDialog, InsertAndDeleteKeepListAndStackInStep)
{
    list.edit_pressed();
    EXPECT_EQ(list.editingStyleForRow(0), kEditingStyleNone);
    EXPECT_EQ(list.editingStyleForRow(1), kEditingStyleInsert);
    EXPECT_EQ(list.editingStyleForRow(3), kEditingStyleDelete);
    list.commitEditingStyle(kEditingStyleInsert, 1);
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"3: L3", "2: L2", "1: L1", "0: L0"}));
    // Row numbers depend on the number of layers: with four, row 4 is layer 5 - 4 = 1. After this
    // delete three are left, and row 2 is layer 2, named L3.
    list.commitEditingStyle(kEditingStyleDelete, 4); // layer 1
    EXPECT_EQ(canvas.stack.names(), (std::vector<std::string>{"L0", "L2", "L3"}));
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"2: L3", "1: L2", "0: L0"}));
    list.commitEditingStyle(kEditingStyleDelete, 2); // the top layer
    EXPECT_EQ(listTexts(), (std::vector<std::string>{"1: L2", "0: L0"}));
    // One redraw each for the insert and the two deletes.
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{fullRect, fullRect, fullRect}));
    // Rows 0 and 1 delete nothing.
    list.commitEditingStyle(kEditingStyleDelete, 1);
    list.commitEditingStyle(kEditingStyleDelete, 0);
    EXPECT_EQ(canvas.stack.numOfLayers(), 2);
}

TEST_F(LayerDialog, DoneOnTheListClosesAndRestoresTheLayerPanel)
{
    container.hidden = false;
    list.done_pressed();
    EXPECT_TRUE(container.hidden);
    // The layer panel is brought back before the tools rectangle is updated, and the log fixes
    // that order.
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"show_hide_layers", "update_tools_rect"}));
}

TEST_F(LayerDialog, SettingsPageAllowsNoEditing)
{
    list.didSelectRow(2);
    for (int r = 0; r < 12; ++r) {
        EXPECT_FALSE(top()->canEditRow(r));
        EXPECT_FALSE(top()->canMoveRow(r));
        // A tap on a settings row must not push another page, so the depth stays 2 to the end.
        top()->didSelectRow(r);
    }
    top()->moveRow(2, 4);
    EXPECT_EQ(nav.depth(), 2u);
    EXPECT_TRUE(canvas.stack.calls.empty());
}

TEST(LayerDialogWithoutStack, ShowsOnlyItsTwoFixedRows)
{
    FakeDialogCanvas canvas;
    canvas.has_stack = false;
    LayerDlgController list;
    // Neither a container nor a navigation stack is given, so the calls below must not rely on
    // either.
    list.setParent(nullptr, &canvas, nullptr, &list);
    list.setLayerIndex(-1);
    EXPECT_EQ(list.numberOfRows(), 2);
    // There are no layer rows yet. Choosing, moving and inserting must each return without
    // touching a stack that is not there.
    list.didSelectRow(2);
    list.moveRow(2, 3);
    list.commitEditingStyle(kEditingStyleInsert, 1);
    // The stack appears later (the picture is set up after the dialogs).
    canvas.has_stack = true;
    // Setting the index again after the stack appears brings in the three layers: 2 + 3 = 5 rows.
    list.setLayerIndex(-1);
    EXPECT_EQ(list.numberOfRows(), 5);
}

// The same dialog through its widget, driven by taps.
class LayerDialogOnScreen : public LayerDialog {
protected:
    // The base fixture is complete by now, so the container and the page stack the widget points
    // to already exist.
    LayerDialogOnScreen() : widget(&container, &nav, &host)
    {
        host.resize(480, 800);
        // Both callbacks are in place before the container is unhidden at the end, so that change
        // already reaches the widget.
        container.changed = [this] { widget.sync(); };
        nav.changed = [this] { widget.sync(); };
        host.show();
        container.setHidden(false);
    }
    QWidget host;
    LayerDialogWidget widget;
};

TEST_F(LayerDialogOnScreen, ListRowsOpenTheirPagesAndLayersReturns)
{
    ZuTableWidget* t = widget.table();
    ASSERT_EQ(t->rowCount(), 5);
    EXPECT_EQ(t->rowText(2), "2: L2");
    EXPECT_EQ(t->rowText(4), "0: L0");
    EXPECT_EQ(widget.title(), "Layers");
    QTest::mouseClick(t->rowWidget(3), Qt::LeftButton);
    EXPECT_EQ(widget.title(), "Layer 1 Settings");
    EXPECT_EQ(widget.doneButton()->text(), "layers");
    EXPECT_FALSE(widget.editButton()->isVisible());
    ASSERT_EQ(t->rowCount(), 12);
    EXPECT_EQ(t->rowText(2), "show");
    // The same button does two things: on a layer's page it goes back, and on the list it closes
    // the dialog. The canvas hears of the second press alone, so the log holds one pair of calls.
    QTest::mouseClick(widget.doneButton(), Qt::LeftButton);
    EXPECT_EQ(widget.title(), "Layers");
    EXPECT_EQ(t->rowCount(), 5);
    QTest::mouseClick(widget.doneButton(), Qt::LeftButton);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"show_hide_layers", "update_tools_rect"}));
}

TEST_F(LayerDialogOnScreen, ScrnTappedClearsTheOtherSegments)
{
    // Method 4 is segment 0 of the second control. It is set before the page opens, because the
    // page reads it while being set up.
    canvas.stack.layers[2].method = 4;
    QTest::mouseClick(widget.table()->rowWidget(2), Qt::LeftButton);
    // Rows 6 and 7 hold the second and third controls. The cast gives null for any other kind of
    // widget, which the ASSERT below catches.
    auto* nor = dynamic_cast<ZuSegmentedWidget*>(widget.table()->accessoryWidget(6));
    auto* scrn = dynamic_cast<ZuSegmentedWidget*>(widget.table()->accessoryWidget(7));
    ASSERT_TRUE(nor && scrn);
    EXPECT_TRUE(nor->segment(0)->isChecked());
    QTest::mouseClick(scrn->segment(0), Qt::LeftButton);
    EXPECT_EQ(canvas.stack.layers[2].method, 8);
    EXPECT_TRUE(scrn->segment(0)->isChecked());
    EXPECT_FALSE(nor->segment(0)->isChecked());
}

TEST_F(LayerDialogOnScreen, EditingByFingerInsertsDeletesAndMoves)
{
    ZuTableWidget* t = widget.table();
    QTest::mouseClick(widget.editButton(), Qt::LeftButton);
    EXPECT_EQ(widget.editButton()->text(), "end edit");
    // The transparency row has no edit button even in edit mode; row 1 has the one that inserts.
    EXPECT_EQ(t->editButton(0), nullptr);
    ASSERT_NE(t->editButton(1), nullptr);
    QTest::mouseClick(t->editButton(1), Qt::LeftButton); // insert
    ASSERT_EQ(t->rowCount(), 6);
    EXPECT_EQ(t->rowText(2), "3: L3");
    // With four layers the bottom one is row 5. Its removal moves the others down a place, so L1
    // becomes layer 0.
    QTest::mouseClick(t->editButton(5), Qt::LeftButton); // delete the bottom layer
    EXPECT_EQ(canvas.stack.names(), (std::vector<std::string>{"L1", "L2", "L3"}));
    ASSERT_EQ(t->rowCount(), 5);
    // From the top to the bottom: L3 leaves place 2 and enters at 0, pushing L1 and L2 up.
    t->dragRow(2, 4);
    EXPECT_EQ(canvas.stack.names(), (std::vector<std::string>{"L3", "L1", "L2"}));
    EXPECT_EQ(t->rowText(4), "0: L3");
    t->dragRow(3, 0);
    t->dragRow(3, 1);
    EXPECT_EQ(canvas.stack.names(), (std::vector<std::string>{"L3", "L1", "L2"}));
    EXPECT_EQ(t->rowText(2), "2: L2");
    for (int r = 0; r < t->rowCount(); ++r)
        EXPECT_GE(t->rowWidget(r)->height(), 40) << "row " << r;
}

// A finger on a row's handle, slid to another row and lifted there.
void dragHandle(ZuTableWidget* t, int from, int to)
{
    // The handle is found by its object name, which therefore has to stay "handle". A failed
    // ASSERT ends this helper but not the test that called it.
    QWidget* handle = t->rowWidget(from)->findChild<QLabel*>("handle");
    ASSERT_NE(handle, nullptr);
    const QPoint start = handle->rect().center();
    // Events carry positions relative to the handle, so the centre of the target row is mapped
    // through global coordinates. The result may lie far outside the handle, as in a real drag.
    const QPoint target = handle->mapFromGlobal(t->rowWidget(to)->mapToGlobal(t->rowWidget(to)->rect().center()));
    // Every event goes to the handle, even once the finger is over another row, just as a pressed
    // widget keeps receiving the mouse in Qt.
    auto send = [handle](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(handle->mapToGlobal(p)), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A stop halfway makes it a slide and not a jump; from row 2 to row 4 it passes over row 3.
    send(QEvent::MouseMove, (start + target) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, target, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, target, Qt::NoButton);
}

TEST_F(LayerDialogOnScreen, RowDraggedByItsHandleMovesTheLayer)
{
    ZuTableWidget* t = widget.table();
    QTest::mouseClick(widget.editButton(), Qt::LeftButton);
    EXPECT_EQ(t->rowWidget(1)->findChild<QLabel*>("handle"), nullptr);
    dragHandle(t, 2, 4);
    EXPECT_EQ(canvas.stack.names(), (std::vector<std::string>{"L2", "L0", "L1"}));
    EXPECT_EQ(t->rowText(4), "0: L2");
    // L2 now sits in row 4. Dropping it on the transparency row must leave the order as it is, as
    // with the direct moves.
    dragHandle(t, 4, 0);
    EXPECT_EQ(canvas.stack.names(), (std::vector<std::string>{"L2", "L0", "L1"}));
}

} // namespace
