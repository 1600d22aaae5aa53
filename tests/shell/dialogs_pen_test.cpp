/*
 * Tests the pen settings dialog at two levels. First the dialog object alone: its rows are turned
 * into short strings and compared, and its change handlers are called by hand. Then the same
 * object is joined to a PenDialogWidget through its changed callback, and clicks and keys on the
 * widget must reach the fake canvas and close the dialog. The rows depend on the canvas's current
 * pen, which is why tests that need a certain pen set it before reading rows or showing the
 * dialog.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "shell/pensettingsdialog.h"
#include "shell/qt/pendialogwidget.h"
#include "shell/qt/zucontrols.h"
#include "shell/qt/zutablewidget.h"
#include "dialogfakes.h"

namespace {

// What a row shows, in words: its text and its control with the control's value.
std::string describe(const ZuCell& c)
{
    std::string s = c.text;
    // The accessory is a variant that holds a pointer to the control, so the text shows the
    // control's value at this moment. The int casts drop fractions. A segmented control with
    // nothing selected has a negative index; it is raised to 0 for the lookup and the row is
    // marked "none".
    if (auto* p = std::get_if<ZuSlider*>(&c.accessory))
        s += " [slider " + std::to_string(int((*p)->minimum)) + ".." + std::to_string(int((*p)->maximum)) + " = " +
             std::to_string(int((*p)->value)) + "]";
    else if (auto* p = std::get_if<ZuSwitch*>(&c.accessory))
        s += std::string(" [switch ") + ((*p)->on ? "on" : "off") + "]";
    else if (auto* p = std::get_if<ZuSegmented*>(&c.accessory))
        s += " [segments " + (*p)->items[size_t(std::max(0, (*p)->selected))] + " of " +
             std::to_string((*p)->items.size()) + (((*p)->selected < 0) ? " none" : "") + "]";
    else if (std::holds_alternative<ZuDisclosure>(c.accessory))
        s += " [>]";
    // A row without a control gives its text alone, so an empty row gives an empty string.
    return s;
}

// Reads the rows through numberOfRows and cellForRow and needs no widget.
std::vector<std::string> rowsOf(PenSettingsDialog& d)
{
    std::vector<std::string> r;
    for (int i = 0; i < d.numberOfRows(); ++i)
        r.push_back(describe(d.cellForRow(i)));
    return r;
}

struct PenRows {
    const char* pen;
    std::vector<std::string> rows;
};

class PenDialogRows : public ::testing::TestWithParam<PenRows> {};

// Compares the full list of rows for one pen, so both the choice of controls and their starting
// values are covered.
TEST_P(PenDialogRows, ShowTheCurrentPensSettings)
{
    FakeDialogCanvas canvas;
    const std::string pen = GetParam().pen;
    // A name that is none of the first three selects the cloud pen.
    canvas.current = pen == "pencil" ? &canvas.pencil
                   : pen == "brush"  ? &canvas.brush
                   : pen == "eraser" ? &canvas.eraser
                                     : &canvas.cloud;
    PenSettingsDialog dlg(&canvas);
    EXPECT_EQ(rowsOf(dlg), GetParam().rows);
    // Filling rows sends nothing to the controller.
    EXPECT_TRUE(canvas.calls.empty());
}

// All four pens give six rows, with an empty one at index 1 and "done" at index 5. Rows 3 and 4
// differ: the brush has density and pressure, while the cloud has brightness and the three
// segments. The last argument names each case after its pen.
INSTANTIATE_TEST_SUITE_P(
    EachPen, PenDialogRows,
    ::testing::Values(
        PenRows{"pencil",
                {"pencil", "", "width [slider 1..50 = 3]", "antialias [switch on]", "pressure [switch off]",
                 "done [>]"}},
        PenRows{"brush",
                {"brush", "", "width [slider 1..50 = 12]", "density [slider 0..256 = 100]",
                 "pressure [switch on]", "done [>]"}},
        PenRows{"eraser",
                {"eraser", "", "width [slider 1..50 = 20]", "antialias [switch off]", "pressure [switch off]",
                 "done [>]"}},
        PenRows{"cloud",
                {"cloud", "", "width [slider 1..50 = 30]", "brightness [slider 0..255 = 77]",
                 " [segments wide of 3]", "done [>]"}}),
    [](const auto& info) { return std::string(info.param.pen); });

// The pen is switched after the dialog has been built, so a dialog that remembered the pen from
// its constructor would fail.
TEST(PenDialog, RowsFollowThePenEachTimeTheyAreRebuilt)
{
    FakeDialogCanvas canvas;
    PenSettingsDialog dlg(&canvas);
    canvas.current = &canvas.cloud;
    // Called for its side effect: building the row sets the selected segment from the pen's
    // method.
    dlg.cellForRow(4);
    EXPECT_EQ(dlg.cloud_method_btns.selected, 2);
    // After the width changed elsewhere (the two-finger gesture), the dialog
    // opens with the new width.
    canvas.cloud.setWidth(41);
    // Method 2 is shown as the first segment, "weak", although the pen started on the last one,
    // "wide".
    canvas.cloud.brush_method = 2;
    dlg.show();
    EXPECT_EQ(describe(dlg.cellForRow(2)), "width [slider 1..50 = 41]");
    EXPECT_EQ(describe(dlg.cellForRow(4)), " [segments weak of 3]");
}

// The index and the method number differ: segment 1 stands for method 3. Both the pen and the
// stack keep the number, so the test looks at both.
TEST(PenDialog, MidSetsMethodThreeOnThePenAndOnTheStack)
{
    FakeDialogCanvas canvas;
    canvas.current = &canvas.cloud;
    PenSettingsDialog dlg(&canvas);
    dlg.cellForRow(4);
    dlg.cloud_method_btns.selected = 1; // "mid"
    dlg.cloud_method_changed();
    EXPECT_EQ(canvas.cloud.brush_method, 3);
    EXPECT_EQ(canvas.stack.pen_method, 3);
    EXPECT_EQ(canvas.stack.calls, std::vector<std::string>{"penmethod 3"});
}

// Sliders hold floats and the controller takes integers. The fraction is cut off, not rounded:
// 12.9 becomes 12, 255.99 becomes 255 and 0.5 becomes 0.
TEST(PenDialog, ControlsSendTruncatedValuesToTheController)
{
    FakeDialogCanvas canvas;
    PenSettingsDialog dlg(&canvas);
    dlg.pen_width_slider.value = 12.9f;
    dlg.pen_width_changed();
    dlg.pen_density_slider.value = 255.99f;
    dlg.pen_density_changed();
    dlg.cloud_density_slider.value = 0.5f;
    dlg.cloud_density_changed();
    dlg.pen_antialias_switch.on = false;
    dlg.pen_antialias_changed();
    dlg.pen_pressure_switch.on = true;
    dlg.pen_pressure_changed();
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"width 12", "density 255", "cloud_density 0", "antialias off",
                                                      "pressure on"}));
}

TEST(PenDialog, OnlyDoneClosesIt)
{
    FakeDialogCanvas canvas;
    PenSettingsDialog dlg(&canvas);
    int told = 0;
    dlg.changed = [&] { ++told; };
    dlg.show();
    EXPECT_FALSE(dlg.isHidden());
    // Rows 0 to 4 are the title, the empty row and the settings; selecting them must leave the
    // dialog open.
    for (int r = 0; r < 5; ++r)
        dlg.didSelectRow(r);
    EXPECT_FALSE(dlg.isHidden());
    dlg.didSelectRow(5);
    EXPECT_TRUE(dlg.isHidden());
    // One call for showing and one for hiding. The five selections in between must not report a
    // change.
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(canvas.calls.empty());
}

// The done row keeps index 5 even when there is no pen to fill the rows above it, so selecting row
// 5 closes the dialog in this state too.
TEST(PenDialog, DoneRowIsThereBeforeAnyPen)
{
    // Without a controller (or a pen) the table must still offer its way out.
    PenSettingsDialog dlg;
    EXPECT_EQ(describe(dlg.cellForRow(5)), "done [>]");
    EXPECT_EQ(describe(dlg.cellForRow(0)), "");
    dlg.show();
    dlg.didSelectRow(5);
    EXPECT_TRUE(dlg.isHidden());
}

// Joins the dialog, its widget and a host window. The order of the members matters: the dialog
// needs the canvas, and the widget needs the dialog and the host. They are destroyed in reverse,
// so the widget leaves its parent before the host is destroyed, and the host does not try to
// delete it.
class PenDialogOnScreen : public ::testing::Test {
protected:
    PenDialogOnScreen() : dlg(&canvas), widget(&dlg, &host)
    {
        host.resize(480, 800);
        // The link by which the widget follows the dialog; the tests call show on the dialog and
        // expect the widget to appear.
        dlg.changed = [this] { widget.sync(); };
        host.show();
    }
    FakeDialogCanvas canvas;
    QWidget host;
    PenSettingsDialog dlg;
    PenDialogWidget widget;
};

TEST_F(PenDialogOnScreen, SitsInsetOverTheCanvasWithFingerSizedRows)
{
    canvas.current = &canvas.brush;
    dlg.show();
    EXPECT_TRUE(widget.isVisible());
    // Insets of 50 at the sides and 100 at top and bottom: 480 - 100 = 380 wide and 800 - 200 =
    // 600 high.
    EXPECT_EQ(widget.geometry(), QRect(50, 100, 380, 600));
    ZuTableWidget* t = widget.table();
    ASSERT_EQ(t->rowCount(), 5) << "done is the button below the table";
    EXPECT_EQ(t->rowText(0), "brush");
    EXPECT_EQ(t->rowText(3), "density");
    EXPECT_EQ(t->rowText(4), "pressure");
    // The cast gives null if the row holds another kind of control, so this checks the type as
    // well.
    auto* pressure = dynamic_cast<ZuSwitchWidget*>(t->accessoryWidget(4));
    ASSERT_NE(pressure, nullptr);
    EXPECT_GE(pressure->height(), 40);
    for (int r = 0; r < t->rowCount(); ++r)
        EXPECT_GE(t->rowWidget(r)->height(), 40) << "row " << r;
    auto* density = dynamic_cast<ZuSliderWidget*>(t->accessoryWidget(3));
    ASSERT_NE(density, nullptr);
    EXPECT_EQ(density->value(), 100);
    EXPECT_GE(density->height(), 40);
}

TEST_F(PenDialogOnScreen, TappingMidReachesThePenAndTheStack)
{
    canvas.current = &canvas.cloud;
    dlg.show();
    auto* methods = dynamic_cast<ZuSegmentedWidget*>(widget.table()->accessoryWidget(4));
    ASSERT_NE(methods, nullptr);
    // The fake's cloud pen starts on "wide", the last segment, so the tap on "mid" is a real
    // change.
    EXPECT_TRUE(methods->segment(2)->isChecked());
    QTest::mouseClick(methods->segment(1), Qt::LeftButton);
    EXPECT_EQ(canvas.cloud.brush_method, 3);
    EXPECT_EQ(canvas.stack.pen_method, 3);
    EXPECT_TRUE(methods->segment(1)->isChecked());
    EXPECT_FALSE(methods->segment(2)->isChecked());
}

// The pencil starts with antialias on and pressure off, so one tap on each gives "antialias off"
// and "pressure on". The calls must arrive in the order of the taps.
TEST_F(PenDialogOnScreen, SwitchAndSliderReachTheControllerAndDoneCloses)
{
    dlg.show(); // the pencil
    auto* sw = dynamic_cast<ZuSwitchWidget*>(widget.table()->accessoryWidget(3));
    ASSERT_NE(sw, nullptr);
    QTest::mouseClick(sw, Qt::LeftButton);
    auto* pressure = dynamic_cast<ZuSwitchWidget*>(widget.table()->accessoryWidget(4));
    ASSERT_NE(pressure, nullptr);
    QTest::mouseClick(pressure, Qt::LeftButton);
    auto* width = dynamic_cast<ZuSliderWidget*>(widget.table()->accessoryWidget(2));
    ASSERT_NE(width, nullptr);
    // Sets the value from code in place of a drag; the controller must hear of it all the same.
    width->setValue(17);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"antialias off", "pressure on", "width 17"}));
    QTest::mouseClick(widget.doneButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.isHidden());
    EXPECT_FALSE(widget.isVisible());
}

// Besides "done", Escape and a tap beside the table close the dialog; a tap
// inside it does not, and the tap beside it reaches nothing underneath.
TEST_F(PenDialogOnScreen, EscapeOrATapBesideTheTableClosesIt)
{
    int under = 0;
    // Stands for the canvas under the dialog and counts the presses that get through to it.
    struct Counting : QWidget {
        int* n;
        Counting(QWidget* p, int* n) : QWidget(p), n(n) {}
        void mousePressEvent(QMouseEvent*) override { ++*n; }
    } canvasBelow(&host, &under);
    canvasBelow.setGeometry(host.rect());
    canvasBelow.show();
    // A new child widget is put on top of its siblings, so it has to be lowered or it would take
    // the clicks meant for the dialog and its backdrop.
    canvasBelow.lower();

    const struct {
        const char* what;
        std::function<void()> act;
        bool closes;
    } cases[] = {
        {"escape", [&] { QTest::keyClick(&widget, Qt::Key_Escape); }, true},
        {"escape from a control", [&] { QTest::keyClick(widget.table()->accessoryWidget(2), Qt::Key_Escape); }, true},
        {"another key", [&] { QTest::keyClick(&widget, Qt::Key_A); }, false},
        // Clicks given to the window, which finds the widget under them.
        {"tap above", [&] { QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(240, 40)); }, true},
        {"tap at the side", [&] { QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(10, 400)); },
         true},
        {"tap on a row", [&] { QTest::mouseClick(widget.table()->rowWidget(0), Qt::LeftButton); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an open dialog, whatever the one before it did.
        dlg.show();
        ASSERT_TRUE(widget.isVisible());
        ASSERT_TRUE(widget.backdrop()->isVisible());
        c.act();
        EXPECT_EQ(dlg.isHidden(), c.closes);
        EXPECT_EQ(widget.isVisible(), !c.closes);
        // The backdrop has to come and go with the table. One left behind would go on catching
        // taps meant for the canvas.
        EXPECT_EQ(widget.backdrop()->isVisible(), !c.closes);
        // Closes the dialog after the cases that are meant to leave it open.
        dlg.hide();
    }
    EXPECT_EQ(under, 0) << "a tap that closes goes no further";
    // The same point as in "tap at the side", now with the dialog closed. This shows that the zero
    // above was due to the backdrop and not to a widget that cannot be reached.
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(10, 400));
    EXPECT_EQ(under, 1) << "with the dialog closed, taps reach the canvas again";
}

// "done" stays on screen however small the window: the table scrolls, the
// button does not.
TEST(PenDialogSmall, DoneIsAlwaysOnScreen)
{
    // The insets of the large window cannot be kept in the smallest one: 160 - 200 would give a
    // height of -40.
    for (const QSize size : {QSize(480, 800), QSize(320, 480), QSize(160, 160)}) {
        SCOPED_TRACE(size.width());
        FakeDialogCanvas canvas;
        canvas.current = &canvas.cloud;
        QWidget host;
        host.resize(size);
        PenSettingsDialog dlg(&canvas);
        PenDialogWidget widget(&dlg, &host);
        dlg.changed = [&] { widget.sync(); };
        host.show();
        dlg.show();
        QPushButton* done = widget.doneButton();
        ASSERT_TRUE(done->isVisible());
        EXPECT_EQ(done->text(), "done");
        // The button's own position is relative to its parent, so it is mapped to the host before
        // the rectangles are compared.
        const QRect shown(done->mapTo(&host, QPoint(0, 0)), done->size());
        EXPECT_TRUE(widget.geometry().contains(shown)) << "inside the dialog";
        EXPECT_TRUE(host.rect().contains(shown)) << "inside the window";
        EXPECT_GE(done->height(), 40);
        // QTest sends this click straight to the button, even if it were out of view, so the
        // checks on its place above are needed as well.
        QTest::mouseClick(done, Qt::LeftButton);
        EXPECT_TRUE(dlg.isHidden());
    }
}

} // namespace
