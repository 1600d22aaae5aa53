// The dialogs in the application's window, opened and used by real touches.
// QM_UPDATE_DOCS=1 keeps a picture of each dialog under docs/.
#include <gtest/gtest.h>

#include <QDir>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>

#include <cmath>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "layers/layeredpainter.h"
#include "platform/files.h"
#include "shell/qt/filealerts.h"
#include "shell/qt/filelistwidget.h"
#include "shell/qt/zucanvaswidget.h"
#include "shell/qt/layerdialogwidget.h"
#include "shell/qt/pendialogwidget.h"
#include "shell/qt/zucontrols.h"
#include "shell/qt/zudialogs.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zutablewidget.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "tests/shell/window_helpers.h"

namespace {

// Each statement sends its event at once, when the temporary sequence object is destroyed. The
// press and release therefore arrive as four separate events, two full taps at one point.
void doubleTap(ZuTouchWidget* w, QPoint p)
{
    for (int i = 0; i < 2; ++i) {
        QTest::touchEvent(w, fingers()).press(0, p, w);
        QTest::touchEvent(w, fingers()).release(0, p, w);
    }
}

void keep(QWidget& window, const char* name)
{
    // Layouts settle in posted events.
    QCoreApplication::processEvents();
    // It is enough for the variable to be set; its value is not looked at.
    if (qEnvironmentVariableIsSet("QM_UPDATE_DOCS"))
        window.grab().save(QStringLiteral(QM_SOURCE_DIR "/docs/") + name);
}

// Runs the real window, controller and dialogs. The constructor shows and launches the window
// first, then fetches the pointers the tests use, installs a clock of its own and draws six
// strokes. With that clock the time between touches does not depend on how fast the machine runs.
class DialogsInWindow : public ::testing::Test {
protected:
    DialogsInWindow() : window(ZuPair(480, 800))
    {
        window.show();
        window.launch();
        touch = window.touchWidget();
        dialogs = window.dialogHost();
        c = window.delegate()->viewController->controller.get();
        // Taps 40 ms apart: two in one place make a double tap.
        touch->setClock([this] { return now += 40; });
        // Something to see behind the dialogs.
        for (int k = 0; k < 6; ++k) {
            // Wave k runs from x = 30 to x = 450 in 41 points and swings 40 pixels around y = 160
            // + 90 * k. The lowest, k = 5, stays above y = 650, so the point (240, 700) tapped by
            // the tests lies below the drawing.
            std::vector<QPoint> pts;
            for (int i = 0; i <= 40; ++i)
                pts.emplace_back(30 + 420 * i / 40, 160 + 90 * k + int(std::lround(40 * std::sin(i * 0.25 + k))));
            stroke(touch, pts);
            // Moves the clock far beyond the 40 ms between taps, so that the strokes stay apart in
            // time.
            now += 1000;
        }
    }
    // Takes the middle of the panel from the controller at the time of the call, so the tests hold
    // no fixed position for it.
    QPoint toolPanel() const
    {
        const ZuRect r = c->tools_rect;
        return QPoint(r.x + r.w / 2, r.y + r.h / 2);
    }

    ZuMainWindow window;
    // This and the two pointers below are borrowed from the window, which is declared before them
    // and lives as long as the fixture.
    ZuTouchWidget* touch = nullptr;
    ZuDialogs* dialogs = nullptr;
    CanvasController* c = nullptr;
    // Already 0 when the constructor body installs the clock; each reading of the clock adds 40
    // and returns the sum.
    int64_t now = 0;
};

TEST_F(DialogsInWindow, DoubleTapOnTheToolPanelOpensThePenSettings)
{
    // With the cloud pen, row 3 is "brightness", which shows that the dialog reads the real
    // controller's current pen.
    c->set_cloud();
    doubleTap(touch, toolPanel());
    ASSERT_TRUE(dialogs->penDialogVisible());
    PenDialogWidget* pen = dialogs->penWidget();
    EXPECT_TRUE(pen->isVisible());
    EXPECT_EQ(pen->table()->rowText(0), "cloud");
    EXPECT_EQ(pen->table()->rowText(3), "brightness");
    keep(window, "dialog-pen.png");
    QTest::mouseClick(pen->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(dialogs->penDialogVisible());
}

// Follows the same card from the alert to the save sheet and out through cancel, starting from a
// real double tap.
TEST_F(DialogsInWindow, DoubleTapOnTheCanvasOpensFileManagement)
{
    doubleTap(touch, QPoint(240, 700));
    ZuMenuWidget* card = dialogs->menuWidget();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), "File Management");
    keep(window, "dialog-file-management.png");
    QTest::mouseClick(card->button(0), Qt::LeftButton); // "save"
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), "save and export image");
    keep(window, "dialog-save-sheet.png");
    QTest::mouseClick(card->button(FileMenu::kSaveCancel), Qt::LeftButton); // "cancel"
    EXPECT_FALSE(card->isVisible());
}

TEST_F(DialogsInWindow, LayerSettingsOverTheCanvas)
{
    dialogs->showLayerDialog();
    LayerDialogWidget* layers = dialogs->layerWidget();
    ASSERT_TRUE(layers->isVisible());
    // Unlike the pen settings, which leave a margin, the layer dialog fills the whole window.
    EXPECT_EQ(layers->geometry(), window.rect());
    ASSERT_EQ(layers->table()->rowCount(), 5);
    keep(window, "dialog-layers.png");
    QTest::mouseClick(layers->table()->rowWidget(2), Qt::LeftButton);
    EXPECT_EQ(layers->title(), "Layer 2 Settings");
    ASSERT_EQ(layers->table()->rowCount(), 12);
    keep(window, "dialog-layer-settings.png");
    // The first click on done goes from the layer's page back to the list, and the second closes
    // the dialog.
    QTest::mouseClick(layers->doneButton(), Qt::LeftButton);
    QTest::mouseClick(layers->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(dialogs->layerDialogVisible());
}

// Puts two pictures into the documents folder, opens the list through the file alert and picks the
// second. The row count holds only if the folder has no other documents.
TEST_F(DialogsInWindow, SavedPicturesListAndOpen)
{
    // Two saved pictures: thumbnails of the canvas as it is.
    const std::string folder = platform::documentsFolder();
    ASSERT_TRUE(platform::makeFolder(folder).ok);
    const QImage canvas = window.grab().toImage();
    for (const char* name : {"2026-12-14_201502_+0000", "2026-12-15_014913_+0000"}) {
        const QString base = QString::fromStdString(folder) + "/" + name;
        QFile doc(base + ".plist");
        // Opening for writing creates the file; it stays empty, which is enough for it to be
        // listed.
        ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
        ASSERT_TRUE(canvas.save(base + ".jpg", "JPEG"));
    }
    doubleTap(touch, QPoint(240, 700));
    QTest::mouseClick(dialogs->menuWidget()->button(1), Qt::LeftButton); // "load"
    FileListWidget* list = dialogs->fileListWidget();
    ASSERT_TRUE(list->isVisible());
    // Four files but two rows: a document and its thumbnail share a base name and make one entry.
    ASSERT_EQ(list->table()->rowCount(), 2);
    // The thumbnail keeps the shape of the 480 by 800 window: at 80 wide, a sixth, its height is
    // 800 / 6, cut to 133.
    EXPECT_EQ(list->table()->accessoryWidget(0)->size(), QSize(80, 133));
    keep(window, "dialog-saved-pictures.png");
    QTest::mouseClick(list->table()->rowWidget(1), Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_FALSE(list->isVisible());
    // The folder is not a temporary one made by this test, so the files are taken out again for
    // whatever reads it next.
    for (const char* name : {"2026-12-14_201502_+0000", "2026-12-15_014913_+0000"})
        for (const char* ext : {".plist", ".jpg"})
            QFile::remove(QString::fromStdString(folder) + "/" + name + ext);
}

// Each choice of the save sheet leaves a notice on the canvas that says what
// it did; a failed export keeps its alert and says why on the canvas too.
TEST_F(DialogsInWindow, TheSaveSheetsChoicesLeaveANoticeOnTheCanvas)
{
    const std::string pictures = platform::picturesFolder();
    // Only the start of each notice is compared, because what follows it is not fixed here.
    const struct {
        int button;
        const char* starts;
        const char* name; // a picture of it for the docs, or none
    } choices[] = {
        {0, "picture exported to ", nullptr},
        {1, "layer exported to ", nullptr},
        {2, "saved: ", "notice-saved.png"},
        {3, "backed up: ", nullptr},
    };
    ZuMenuWidget* card = dialogs->menuWidget();
    for (const auto& k : choices) {
        SCOPED_TRACE(k.starts);
        doubleTap(touch, QPoint(240, 700));
        QTest::mouseClick(card->button(0), Qt::LeftButton); // "save"
        ASSERT_EQ(card->title(), "save and export image");
        QTest::mouseClick(card->button(k.button), Qt::LeftButton);
        EXPECT_FALSE(card->isVisible()) << "no alert waits for a tap";
        // Painting the widget first makes sure that the plates read below belong to the notice
        // just posted.
        window.canvasWidget()->grab();
        const ZuCanvasWidget::Plates& plates = window.canvasWidget()->shownPlates();
        EXPECT_TRUE(plates.notice_text.startsWith(k.starts)) << plates.notice_text.toStdString();
        EXPECT_TRUE(window.rect().contains(plates.notice));
        if (k.name)
            keep(window, k.name);
        // Keeps the double tap of the next round well apart from the taps of this one.
        now += 1000;
    }
    // Only the first two choices export to this folder, so it holds two files after four rounds.
    EXPECT_EQ(platform::folderEntries(pictures).size(), 2u);

    // The album's folder cannot be made: a file stands in its place.
    ASSERT_TRUE(platform::removeItem(platform::appendingPathComponent(pictures, platform::folderEntries(pictures)[0])).ok);
    // Index 0 again, because the entry that was second has moved up after the first was removed.
    ASSERT_TRUE(platform::removeItem(platform::appendingPathComponent(pictures, platform::folderEntries(pictures)[0])).ok);
    // rmdir removes only an empty folder, so both pictures had to go first.
    ASSERT_TRUE(QDir().rmdir(QString::fromStdString(pictures)));
    QFile blocker(QString::fromStdString(pictures));
    // Creates a plain file under the folder's name, so the next export fails in a way the test
    // controls.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    doubleTap(touch, QPoint(240, 700));
    QTest::mouseClick(card->button(0), Qt::LeftButton);
    QTest::mouseClick(card->button(0), Qt::LeftButton); // "image to Photos Album"
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), "file error");
    // The notice is optional; value_or turns a missing one into an empty string, which fails the
    // comparison without reading an empty optional.
    EXPECT_EQ(window.delegate()->viewController->view->notice_string.value_or(""),
              "not exported: " + pictures + " is a file, not a folder");
    window.canvasWidget()->grab();
    EXPECT_TRUE(window.canvasWidget()->shownPlates().notice_text.endsWith("is a file, not a folder"));
    // Removes the blocking file so that the folder can be made again.
    QFile::remove(QString::fromStdString(pictures));
}

// Every control of every row lies whole inside the table's visible width.
void expectControlsFit(ZuTableWidget* t, const char* where)
{
    // The viewport leaves out the scroll bar, so a control that reached under the bar would count
    // as too wide.
    const int visible = t->viewport()->width();
    for (int r = 0; r < t->rowCount(); ++r) {
        QWidget* a = t->accessoryWidget(r);
        // Rows of plain text have no control to measure.
        if (!a)
            continue;
        // This is the edge just past the control's last pixel, so being equal to the width is
        // still a fit: a control 100 wide at x = 380 ends at 480.
        const int right = a->mapTo(t->viewport(), QPoint(a->width(), 0)).x();
        EXPECT_LE(right, visible) << where << " row " << r << " \"" << t->rowText(r).toStdString() << "\"";
        // Controls are finger-sized; a picture or a color swatch is not a control.
        if (a->inherits("QAbstractSlider") || a->inherits("QAbstractButton") || dynamic_cast<ZuSegmentedWidget*>(a)) {
            EXPECT_GE(a->height(), 40) << where << " row " << r;
        }
    }
}

// Goes through the pen rows, the layer list and the settings of one layer. Events are processed
// before each check, because positions are not final until the layout has run.
TEST(DialogsOnANarrowScreen, EveryControlFitsItsRow)
{
    ZuMainWindow window(ZuPair(480, 800));
    window.show();
    window.launch();
    ZuDialogs* dialogs = window.dialogHost();
    CanvasController* c = window.delegate()->viewController->controller.get();
    c->set_cloud();
    dialogs->showPenDialog();
    QCoreApplication::processEvents();
    expectControlsFit(dialogs->penWidget()->table(), "pen");
    // Closes the pen settings so that the layer dialog opens over the bare canvas.
    QTest::mouseClick(dialogs->penWidget()->doneButton(), Qt::LeftButton);

    dialogs->showLayerDialog();
    LayerDialogWidget* layers = dialogs->layerWidget();
    QCoreApplication::processEvents();
    expectControlsFit(layers->table(), "layer list");
    QTest::mouseClick(layers->table()->rowWidget(2), Qt::LeftButton);
    QCoreApplication::processEvents();
    expectControlsFit(layers->table(), "layer settings");
}

// The longest sheet in the shortest window: every choice inside the window.
TEST(DialogsOnAShortScreen, EverySheetButtonLiesInsideTheWindow)
{
    // The width and then the height shrink, down to 400 high. Nine buttons of 40 pixels would take
    // 360 of that and leave 40 for the title and the gaps, so the check below asks for no more
    // than 24 per button.
    for (const ZuPair size : {ZuPair(480, 800), ZuPair(320, 480), ZuPair(320, 400)}) {
        ZuMainWindow window(size);
        window.show();
        window.launch();
        ZuDialogs* dialogs = window.dialogHost();
        // Opens the sheet directly, without going through the alert, since only its layout matters
        // here.
        dialogs->filemenu.show(FileMenu::kSaveSheet);
        QCoreApplication::processEvents();
        ZuMenuWidget* card = dialogs->menuWidget();
        ASSERT_TRUE(card->isVisible());
        // Makes sure that the long sheet is the one showing; with a shorter one the loop would
        // prove little.
        ASSERT_GT(card->buttonCount(), 8);
        for (int i = 0; i < card->buttonCount(); ++i) {
            // Maps each button into window coordinates, so the check holds however deeply the card
            // is nested.
            const QRect r(card->button(i)->mapTo(&window, QPoint(0, 0)), card->button(i)->size());
            EXPECT_TRUE(window.rect().contains(r)) << size.x << "x" << size.y << " button " << i << " at " << r.y() << "+" << r.height();
            EXPECT_GE(r.height(), 24) << size.x << "x" << size.y << " button " << i;
        }
    }
}

} // namespace
