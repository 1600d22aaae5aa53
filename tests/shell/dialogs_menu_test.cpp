/*
 * Drives the file menus, the dialog presenter and the controller adapter, with fakes in place of
 * the drawing code. The screen tests build ZuDialogs on a 480 by 800 host widget, tap its buttons
 * with QTest and then compare the calls the fake canvas has recorded. Menu buttons are addressed
 * by index, so the order of the labels is part of what is tested. The adapter tests need no
 * widgets: they wrap plain structs that have the member names the adapter uses, and check what
 * reaches them.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "dialogfakes.h"
#include "shell/controllerdialogcanvas.h"
#include "shell/filemenu.h"
#include "shell/qt/filealerts.h"
#include "shell/qt/filelistwidget.h"
#include "shell/qt/layerdialogwidget.h"
#include "shell/qt/pendialogwidget.h"
#include "shell/qt/zudialogs.h"
#include "shell/qt/zutablewidget.h"

namespace {

// The title and button checks compare whole vectors, so a label that is moved, added or dropped
// fails here. That matters because the tests below tap by position: index 2 of the alert has to be
// "open a file..." and index 3 "delete".
TEST(FileMenus, TitlesAndButtonsInHandlerOrder)
{
    FileMenu menus;
    const ZuMenu& alert = menus.menu(FileMenu::kFileAlert);
    EXPECT_EQ(alert.title, "File Management");
    EXPECT_EQ(alert.buttons,
              (std::vector<std::string>{"save", "load", "open a file...", "delete", "time-lapse", "how to paint",
                                        "cancel"}));
    EXPECT_FALSE(alert.sheet);
    const ZuMenu& del = menus.menu(FileMenu::kDeleteSheet);
    EXPECT_EQ(del.title, "delete");
    EXPECT_EQ(del.buttons, (std::vector<std::string>{"clear this image", "clear current layer", "cancel"}));
    // Indexes start at 0, so the cancel button of this three-button sheet is 2, its last one.
    EXPECT_EQ(del.cancel_index, 2);
    const ZuMenu& save = menus.menu(FileMenu::kSaveSheet);
    EXPECT_EQ(save.title, "save and export image");
    EXPECT_EQ(save.buttons,
              (std::vector<std::string>{"image to Photos Album", "current layer to Album", "save all layers",
                                        "backup current status", "export OpenRaster (layers)",
                                        "copy image to clipboard",
                                        "copy current layer to clipboard", "copy selection to clipboard", "cancel"}));
    // The sheet has eight actions at 0 to 7, which puts cancel at 8. An action added before it has
    // to move this index too.
    EXPECT_EQ(save.cancel_index, 8);
    const ZuMenu& open = menus.menu(FileMenu::kOpenImageSheet);
    EXPECT_EQ(open.buttons, (std::vector<std::string>{"as a new picture", "as a new layer", "cancel"}));
    EXPECT_EQ(open.cancel_index, 2);
}

// Each path through the alert and a sheet, tapped on screen, and what the
// controller hears. Cancel buttons change nothing; "how to paint" only shows
// the guide and "time-lapse" only asks for a video. "open a file..." asks for
// a file first (chosen), and an image asks how to open it.
struct MenuPath {
    // Index of the button tapped on the File Management alert, from 0 ("save") to 6 ("cancel").
    int alert_button;
    int sheet_button; // -1: the alert alone
    // What the fake canvas must have recorded by the end, compared exactly; an empty list means
    // the controller heard nothing.
    std::vector<std::string> calls;
    bool guide = false;
    std::string chosen = "";
    bool timelapse = false;
};

class FileMenuPaths : public ::testing::TestWithParam<MenuPath> {};

// Taps the alert, then the sheet if the path has one, and compares everything that could have
// happened: controller calls, layer stack calls, the guide, the file list, the file chooser and
// the video maker. Checking the effects that must be absent is what catches a button wired to two
// actions.
TEST_P(FileMenuPaths, ReachTheController)
{
    QWidget host;
    host.resize(480, 800);
    FakeDialogCanvas canvas;
    ZuDialogs dialogs(&host, &canvas);
    int asked = 0;
    // Replaces the file chooser with an answer from the parameters and counts how often it is
    // asked, so the test runs without a user.
    dialogs.filemenu.chooseOpenPath = [&] {
        ++asked;
        return GetParam().chosen;
    };
    int videos = 0;
    dialogs.filemenu.makeTimelapse = [&] { ++videos; };
    host.show();
    dialogs.showFileAlert();
    ZuMenuWidget* card = dialogs.menuWidget();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), "File Management");
    QTest::mouseClick(card->button(GetParam().alert_button), Qt::LeftButton);
    // The sheet comes up in the same card widget as the alert, so from here button() counts the
    // sheet's buttons. If the sheet did not open, the ASSERT stops the test before a wrong button
    // is tapped.
    if (GetParam().sheet_button >= 0) {
        ASSERT_TRUE(card->isVisible());
        QTest::mouseClick(card->button(GetParam().sheet_button), Qt::LeftButton);
    }
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(canvas.calls, GetParam().calls);
    EXPECT_TRUE(canvas.stack.calls.empty());
    EXPECT_EQ(dialogs.guideVisible(), GetParam().guide);
    EXPECT_FALSE(dialogs.fileListVisible());
    // The chooser is asked exactly once for the open button, even in the row where it returns an
    // empty path, and not at all for the others.
    EXPECT_EQ(asked, GetParam().alert_button == FileMenu::kOpenButton ? 1 : 0);
    EXPECT_EQ(videos, GetParam().timelapse ? 1 : 0);
}

// The rows for button 2 show how the chosen path decides what follows. "/p/l.ORA" and "/p/B.PLIST"
// are opened at once, so the ending is matched without regard to case. "/p.d/e" has a dot in its
// folder but none in its file name: it counts as an image, the sheet asks how to open it, and
// button 1 there gives "openImageFile /p.d/e layer".
INSTANTIATE_TEST_SUITE_P(
    AlertAndSheets, FileMenuPaths,
    ::testing::Values(MenuPath{0, 0, {"exportToPhotosAlbum"}}, MenuPath{0, 1, {"exportCurrentLayerToPhotosAlbum"}},
                      MenuPath{0, 2, {"saveImage"}}, MenuPath{0, 3, {"saveDefaults"}},
                      MenuPath{0, 4, {"exportOpenRaster"}}, MenuPath{0, 5, {"copyToClipboard picture"}},
                      MenuPath{0, 6, {"copyToClipboard layer"}}, MenuPath{0, 7, {"copyToClipboard selection"}},
                      MenuPath{0, 8, {}}, MenuPath{2, -1, {"openOpenRaster /p/l.ORA"}, false, "/p/l.ORA"},
                      MenuPath{2, -1, {"loadImage /p/a.plist"}, false, "/p/a.plist"},
                      MenuPath{2, -1, {"loadImage /p/B.PLIST"}, false, "/p/B.PLIST"},
                      MenuPath{2, 0, {"openImageFile /p/c.png picture"}, false, "/p/c.png"},
                      MenuPath{2, 1, {"openImageFile /p.d/e layer"}, false, "/p.d/e"},
                      MenuPath{2, 2, {}, false, "/p/c.jpg"}, MenuPath{2, -1, {}, false, ""},
                      MenuPath{3, 0, {"clearImage true"}}, MenuPath{3, 1, {"clearCurrentLayer"}}, MenuPath{3, 2, {}},
                      MenuPath{4, -1, {}, false, "", true}, MenuPath{5, -1, {}, true}, MenuPath{6, -1, {}}));

// The click goes to the menu widget itself and not to a button. It works at (240, 20) because that
// widget also covers the window beside the card. Cancelling this way must leave the canvas without
// a single call.
TEST(FileMenus, TappingBesideASheetCancelsIt)
{
    QWidget host;
    host.resize(480, 800);
    FakeDialogCanvas canvas;
    ZuDialogs dialogs(&host, &canvas);
    host.show();
    dialogs.showFileAlert();
    QTest::mouseClick(dialogs.menuWidget()->button(FileMenu::kDeleteButton), Qt::LeftButton);
    // The card sits at the bottom; the top of the window is beside it.
    QTest::mouseClick(dialogs.menuWidget(), Qt::LeftButton, {}, QPoint(240, 20));
    EXPECT_FALSE(dialogs.menuVisible());
    EXPECT_TRUE(canvas.calls.empty());
}

// Makes one file per round and opens the list each time. A list read just once would still have
// one row after the second round, so the final count of 2 shows that the folder is read again on
// each load.
TEST(FileMenus, LoadListsTheFolderAnewAndShowsTheList)
{
    QTemporaryDir dir;
    QWidget host;
    host.resize(480, 800);
    FakeDialogCanvas canvas;
    ZuDialogs dialogs(&host, &canvas);
    // Points the list at the temporary folder, so the row count depends on nothing but the files
    // made here.
    dialogs.filelistc.documentFolder = [&] { return dir.path().toStdString(); };
    host.show();
    for (const char* name : {"a.plist", "b.plist"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        dialogs.showFileAlert();
        QTest::mouseClick(dialogs.menuWidget()->button(FileMenu::kLoadButton), Qt::LeftButton);
        EXPECT_TRUE(dialogs.fileListVisible());
        EXPECT_TRUE(dialogs.fileListWidget()->isVisible());
        // Closes the list so that the next round opens it again from the file alert.
        dialogs.filelistc.close();
    }
    EXPECT_EQ(dialogs.fileListWidget()->table()->rowCount(), 2);
}

// Checks the flags that tell whether a dialog lies over the canvas, together with the widgets
// themselves, through opening, closing and opening again.
TEST(DialogPresenter, ReportsWhatCoversTheCanvas)
{
    QWidget host;
    host.resize(480, 800);
    FakeDialogCanvas canvas;
    ZuDialogs dialogs(&host, &canvas);
    int actions = 0;
    // The number of actions is left open and just has to be above zero, so a change in how often
    // the presenter reports does not break the test.
    dialogs.afterAction = [&] { ++actions; };
    host.show();
    EXPECT_FALSE(dialogs.penDialogVisible());
    EXPECT_FALSE(dialogs.layerDialogVisible());
    dialogs.showPenDialog();
    EXPECT_TRUE(dialogs.penDialogVisible());
    EXPECT_TRUE(dialogs.penWidget()->isVisible());
    QTest::mouseClick(dialogs.penWidget()->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(dialogs.penDialogVisible());

    // The layer dialog opens on the list even if a page was left open.
    dialogs.showLayerDialog();
    QTest::mouseClick(dialogs.layerWidget()->table()->rowWidget(2), Qt::LeftButton);
    EXPECT_EQ(dialogs.layerWidget()->title(), "Layer 2 Settings");
    // Hides the view directly and not through its done button, so the page for layer 2 is still
    // the current one. The next showLayerDialog has to go back to the list by itself.
    dialogs.layerview.setHidden(true);
    dialogs.showLayerDialog();
    EXPECT_TRUE(dialogs.layerDialogVisible());
    EXPECT_EQ(dialogs.layerWidget()->title(), "Layers");
    EXPECT_GT(actions, 0);

}

// Covers three moments at which an alert can arrive: before the presenter has a canvas, while
// another alert is showing, and in the middle of a tap on a sheet.
TEST(DialogPresenter, ShowsTheControllersAlertsOneAfterAnother)
{
    QWidget host;
    host.resize(480, 800);
    FakeDialogCanvas canvas;
    ZuDialogs dialogs(&host, nullptr);
    host.show();
    // Posted while the picture loads, before the dialogs know the controller.
    canvas.post("file error", "the image cannot be written to file.");
    // Attaching a canvas must also fetch the alerts already waiting on it, since their posting
    // went unheard.
    dialogs.setCanvas(&canvas);
    ZuMenuWidget* card = dialogs.menuWidget();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), "file error");
    ASSERT_EQ(card->buttonCount(), 1);
    EXPECT_EQ(card->button(0)->text(), "OK");
    // Taking the alert off the list is what keeps it from being shown a second time.
    EXPECT_TRUE(canvas.alerts.empty()) << "taken off the controller's list";

    // Both alerts have the same title, so the title check cannot tell them apart. The proof is in
    // the taps: after the first OK the card is still up, and after the second it is gone.
    canvas.post("file error", "second");
    EXPECT_EQ(card->title(), "file error");
    QTest::mouseClick(card->button(0), Qt::LeftButton);
    ASSERT_TRUE(card->isVisible()) << "the second alert follows";
    QTest::mouseClick(card->button(0), Qt::LeftButton);
    EXPECT_FALSE(card->isVisible());

    // "save all layers" failing puts its alert up in place of the sheet.
    struct FailingSave : FakeDialogCanvas {
        // Posts from inside the save call, that is, while the tap on the sheet's button is still
        // being handled. Closing the sheet must not take the new alert away with it.
        void saveImage() override { post("file error", "the image cannot be written to file."); }
    } failing;
    dialogs.setCanvas(&failing);
    dialogs.showFileAlert();
    QTest::mouseClick(card->button(0), Qt::LeftButton);
    QTest::mouseClick(card->button(2), Qt::LeftButton);
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), "file error");
    // The failing canvas is declared after dialogs and so is destroyed before it. Detaching it
    // here keeps dialogs from holding a pointer to a dead object.
    dialogs.setCanvas(nullptr);
}

// The adapter reaches a controller and its stack by their member names.
struct NamedLayer {
    // The default differs from the 200 the test sets on the top layer, so reading the wrong layer
    // shows up.
    uint32_t alpha = 128;
    int32_t composition_method = 0;
    ZuColor paper_color;
};
// Shares no base class with the real layer stack. The adapter can use it because the names and
// signatures fit, so renaming a member here breaks the build and not just a check.
struct NamedStack {
    std::vector<NamedLayer*> layers;
    std::vector<std::string> calls;
    int numOfLayers() const { return int(layers.size()); }
    std::vector<std::string> infoStrings() const { return {"a", "b"}; }
    bool getShowing(int) const { return true; }
    void setShowing(int, bool) { calls.push_back("setShowing"); }
    void setLayerAlpha(int, int) { calls.push_back("setLayerAlpha"); }
    void setCompositionMethod(int, int) { calls.push_back("setCompositionMethod"); }
    void setPaperColor(int, ZuColor) { calls.push_back("setPaperColor"); }
    void createLayer() { calls.push_back("createLayer"); }
    void deleteLayer(int) { calls.push_back("deleteLayer"); }
    void exchangeLayers(int, int) { calls.push_back("exchangeLayers"); }
    // Records its argument, unlike the other setters, because the test has to see which method
    // number arrives.
    void setPenMethod(int m) { calls.push_back("setPenMethod " + std::to_string(m)); }
};
// The controller side of the same arrangement: plain members and no base class. Functions with
// empty bodies are there for the adapter to name; the ones that record are those whose forwarding
// can be checked.
struct NamedController {
    ZuPen pencil_pen, brush_pen, eraser_pen, cloud_pen;
    ZuPen* current_pen = &cloud_pen;
    // Null until a test sets it, which gives the case of a controller that has no stack yet.
    NamedStack* painter = nullptr;
    std::vector<std::string> calls;
    int canvasWidth() const { return 16; }
    int canvasHeight() const { return 24; }
    void updateRect(const ZuRect&) { calls.push_back("updateRect"); }
    void show_hide_layers() {}
    void update_tools_rect() {}
    void set_pen_width(int) {}
    void set_pen_density(int) {}
    void set_cloud_density(int) {}
    void set_antialias(bool) {}
    void set_pressure(bool) {}
    void clearImage(bool) {}
    void clearCurrentLayer() {}
    void exportToPhotosAlbum() {}
    void exportCurrentLayerToPhotosAlbum() {}
    void saveImage() {}
    void backupCurrentStatus() {}
    void loadImage(const std::string& p) { calls.push_back("loadImage " + p); }
    bool openImageFile(const std::string& p, bool asLayer, std::string*)
    {
        calls.push_back("openImageFile " + p + (asLayer ? " layer" : " picture"));
        return true;
    }
    void exportOpenRaster() { calls.push_back("exportOpenRaster"); }
    bool openOpenRaster(const std::string& p, std::string*)
    {
        calls.push_back("openOpenRaster " + p);
        return true;
    }
    // An enum of its own, distinct from DialogCanvas::CopyWhat, so the adapter has to translate
    // between the two. The number is recorded: Picture is 0, CurrentLayer 1 and Selection 2.
    enum class CopyWhat { Picture, CurrentLayer, Selection };
    void copyToSystemClipboard(CopyWhat w) { calls.push_back("copy " + std::to_string(int(w))); }
};

// Adds the alert list and its callback, which NamedController lacks. The adapter must compile with
// both kinds.
struct ControllerWithAlerts : NamedController {
    struct AlertRequest {
        std::string title, message;
    };
    std::vector<AlertRequest> alerts;
    std::function<void()> alert_posted;
};

TEST(ControllerDialogCanvas, TakesTheControllersAlertsWhenItHasThem)
{
    ControllerWithAlerts c;
    ControllerDialogCanvas<ControllerWithAlerts> dc(&c);
    int told = 0;
    // The callback has to end up in the controller's own alert_posted, because the test calls that
    // one directly below.
    dc.setAlertPosted([&] { ++told; });
    c.alerts.push_back({"file error", "m"});
    c.alert_posted();
    const auto taken = dc.takeAlerts();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].title, "file error");
    EXPECT_EQ(taken[0].message, "m");
    // takeAlerts moves the requests out, so a second call would not return the same ones.
    EXPECT_TRUE(c.alerts.empty());
    EXPECT_EQ(told, 1);
    // One without an alert list has none to give.
    NamedController plain;
    EXPECT_TRUE(ControllerDialogCanvas<NamedController>(&plain).takeAlerts().empty());
}

TEST(ControllerDialogCanvas, ReachesTheControllerAndItsStackByName)
{
    NamedController c;
    ControllerDialogCanvas<NamedController> dc(&c);
    // The same adapter returns null here and a stack further down, once c.painter is set. It
    // therefore has to look at the controller on each call and not just when it is built.
    EXPECT_EQ(dc.painter(), nullptr);
    NamedStack stack;
    NamedLayer bottom, top;
    top.alpha = 200;
    top.composition_method = 8;
    top.paper_color = ZuColor(1, 2, 3);
    stack.layers = {&bottom, &top};
    c.painter = &stack;
    DialogLayerStack* s = dc.painter();
    // The reads below go through this pointer, so the test stops here if it is null.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->layerAlpha(1), 200);
    EXPECT_EQ(s->layerCompositionMethod(1), 8);
    EXPECT_EQ(s->layerPaperColor(1), ZuColor(1, 2, 3));
    // A page left open on a layer that is gone reads a fresh layer, not memory.
    EXPECT_EQ(s->layerCompositionMethod(2), 0);
    EXPECT_EQ(s->layerPaperColor(-1), ZuColor());
    // The adapter hands out the controller's own pen and not a copy; the dialog's change to
    // brush_method below depends on that.
    EXPECT_EQ(dc.current_pen(), &c.cloud_pen);

    PenSettingsDialog pen(&dc);
    // Segment 0 stands for method 2, so the number that arrives is not the index. The change must
    // reach both the pen and the stack, through the adapter.
    pen.cloud_method_btns.selected = 0;
    pen.cloud_method_changed();
    EXPECT_EQ(c.cloud_pen.brush_method, 2);
    EXPECT_EQ(stack.calls, std::vector<std::string>{"setPenMethod 2"});
    dc.loadImage("/x.plist");
    dc.openImageFile("/y.png", true);
    dc.openOpenRaster("/l.ora");
    dc.exportOpenRaster();
    // The same call with false for asLayer, so that both values of the flag are seen to pass
    // through.
    dc.openImageFile("/z.jpg", false);
    for (auto w : {DialogCanvas::CopyWhat::Picture, DialogCanvas::CopyWhat::CurrentLayer,
                   DialogCanvas::CopyWhat::Selection})
        dc.copyToClipboard(w);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"loadImage /x.plist", "openImageFile /y.png layer",
                                                 "openOpenRaster /l.ora", "exportOpenRaster",
                                                 "openImageFile /z.jpg picture", "copy 0", "copy 1", "copy 2"}));
}

} // namespace
