/*
 * Checks the list of saved pictures against real files in a temporary folder, first through its
 * controller alone and then through taps on its widgets. A picture is a pair of files with one
 * base name, a ".plist" document that puts it in the list and a ".jpg" that gives the row its
 * thumbnail. Choosing a row hides the list and hands the document's path to a fake canvas, which
 * records the call. Deleting takes two steps: the controller passes a menu to `confirm`, and files
 * go when button 0 of that same menu is reported back. The list is a snapshot of the folder, so
 * tests that change files call `loadFileList` to see them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "dialogfakes.h"
#include "shell/filelistcontroller.h"
#include "shell/qt/filealerts.h"
#include "shell/qt/filelistwidget.h"
#include "shell/qt/zutablewidget.h"

namespace {

// A documents folder of its own for each test.
class SavedPictures : public ::testing::Test {
protected:
    SavedPictures()
    {
        // The folder is asked for through a callback, so a test can point the list elsewhere by
        // replacing it.
        list.documentFolder = [this] { return dir.path().toStdString(); };
        list.setCanvas(&canvas);
        // Keeps the menu's address, not a copy, because the answer has to be given with the very
        // menu that was asked.
        list.confirm = [this](const ZuMenu& m) { asked.push_back(&m); };
    }
    std::string path(const QString& name) const { return dir.filePath(name).toStdString(); }
    // A failed ASSERT leaves this helper and not the calling test. The file is closed, and its
    // bytes flushed, when `f` goes out of scope.
    void touch(const QString& name, const QByteArray& bytes = "x")
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A saved picture of w x h pixels: a document and its thumbnail.
    void savePicture(const QString& base, int w = 300, int h = 480)
    {
        touch(base + ".plist");
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(dir.filePath(base + ".jpg"), "JPEG"));
    }
    bool exists(const QString& name) const { return QFile::exists(dir.filePath(name)); }

    QTemporaryDir dir;
    FakeDialogCanvas canvas;
    FileListController list;
    std::vector<const ZuMenu*> asked;
};

TEST_F(SavedPictures, ListsOnlyDocumentsEndingExactlyInPlist)
{
    savePicture("a");
    // The near misses: an ending in capitals, another ending, a ".plist" that is not last, and a
    // thumbnail with no document.
    touch("b.PLIST");
    touch("c.txt");
    touch("d.plist.jpg");
    touch("e.jpg");
    list.loadFileList();
    EXPECT_EQ(list.fnlist, std::vector<std::string>{"a"});
    EXPECT_EQ(list.document_dir, dir.path().toStdString());
    EXPECT_EQ(list.row_height, 80.0f);
    EXPECT_EQ(list.numberOfRows(), 1);
}

// Names are dates, so the list is in the order the pictures were saved; a
// second save of the same second ("-2") comes after the first.
TEST_F(SavedPictures, ListedInTheOrderTheyWereSaved)
{
    // The number after the last dash has to be compared as a number. By plain text "-10" would
    // sort before "-2", since '1' is less than '2'.
    const std::vector<std::string> saved = {"2026-12-15_014913_-0500",   "2026-12-15_014913_-0500-2",
                                            "2026-12-15_014913_-0500-10", "2026-12-15_014914_-0500",
                                            "2026-12-15_014914_-0500-2"};
    // Files are created last first, so a list that kept the order of creation would fail.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        touch(QString::fromStdString(*it) + ".plist");
    list.loadFileList();
    EXPECT_EQ(list.fnlist, saved);
}

TEST_F(SavedPictures, ThumbnailIsTheSavedPictureAtASixth)
{
    savePicture("2026-12-15_014913_+0000", 300, 480);
    // Nothing has called `loadFileList` yet, so the count itself has to read the folder on first
    // use.
    ASSERT_EQ(list.numberOfRows(), 1);
    const ZuCell c = list.cellForRow(0);
    EXPECT_EQ(c.text, "2026-12-15_014913_+0000");
    const auto* thumb = std::get_if<ZuThumbnail>(&c.accessory);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->path, path("2026-12-15_014913_+0000.jpg"));
    // A sixth of 300 x 480 is 50 x 80.
    EXPECT_FLOAT_EQ(thumb->width, 50.0f);
    EXPECT_FLOAT_EQ(thumb->height, 80.0f);
}

TEST_F(SavedPictures, PictureWithoutThumbnailIsListedAndOpens)
{
    // Two ways to have no thumbnail: "lost" has no ".jpg" at all, and "broken" has one that does
    // not decode. Both rows keep their text and carry an empty accessory.
    touch("lost.plist");
    touch("broken.plist");
    touch("broken.jpg", "not a picture");
    list.loadFileList();
    ASSERT_EQ(list.fnlist, (std::vector<std::string>{"broken", "lost"}));
    for (int r = 0; r < 2; ++r) {
        const ZuCell c = list.cellForRow(r);
        EXPECT_EQ(c.text, list.fnlist[size_t(r)]);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(c.accessory)) << c.text;
    }
    // Row 1 is "lost", as the names are sorted. The canvas gets the full path of the document, not
    // the base name.
    list.didSelectRow(1);
    EXPECT_EQ(canvas.calls, std::vector<std::string>{"loadImage " + path("lost.plist")});
    EXPECT_EQ(list.selected_index, 1u);
}

// FIFOs and folders named like pictures: the list neither shows nor opens
// them (a FIFO would block the list), and a row whose document became a
// folder after listing is not deleted with the folder's contents.
TEST_F(SavedPictures, OnlyRegularFilesAreListedThumbnailedOrDeleted)
{
    ASSERT_EQ(mkfifo(path("pipe.plist").c_str(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.plist"));
    touch("fifothumb.plist");
    ASSERT_EQ(mkfifo(path("fifothumb.jpg").c_str(), 0600), 0);
    savePicture("later");
    list.loadFileList();
    // "fifothumb" stays in the list because its document is a regular file; just its thumbnail is
    // refused.
    ASSERT_EQ(list.fnlist, (std::vector<std::string>{"fifothumb", "later"}));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(list.cellForRow(0).accessory));

    // "later.plist" is replaced by a folder holding a file before the delete.
    ASSERT_TRUE(QFile::remove(dir.filePath("later.plist")));
    ASSERT_TRUE(QDir(dir.path()).mkpath("later.plist"));
    // This file would be lost if the delete removed folders recursively, which is what the check
    // after the answer looks for.
    touch("later.plist/inside");
    list.commitEditingStyle(kEditingStyleDelete, 1);
    list.alertViewClickedButtonAtIndex(asked.back(), 0);
    EXPECT_TRUE(exists("later.plist/inside"));
    EXPECT_FALSE(exists("later.jpg")) << "the regular file of the pair still goes";
    // The FIFO thumbnail is not removed by deleting its row either.
    list.commitEditingStyle(kEditingStyleDelete, 0);
    list.alertViewClickedButtonAtIndex(asked.back(), 0);
    EXPECT_FALSE(exists("fifothumb.plist"));
    // `lstat` looks at the directory entry without opening it, so the FIFO cannot block the test;
    // 0 means it is still there.
    struct stat st;
    EXPECT_EQ(lstat(path("fifothumb.jpg").c_str(), &st), 0);
}

TEST_F(SavedPictures, ChoosingARowHidesTheListBeforeThePictureLoads)
{
    savePicture("a");
    list.loadFileList();
    list.show();
    std::vector<std::string> order;
    // Set after `show()`, so the log starts with the hiding. A second notification before the load
    // would add an entry and fail the comparison.
    list.changed = [&] { order.push_back(list.isHidden() ? "hidden" : "shown"); };
    // A local class cannot use the test's local variables, so the log and the list are handed over
    // as pointers.
    struct Canvas : FakeDialogCanvas {
        std::vector<std::string>* order;
        FileListController* list;
        void loadImage(const std::string&) override
        {
            order->push_back(list->isHidden() ? "load while hidden" : "load while shown");
        }
    } loader;
    loader.order = &order;
    loader.list = &list;
    list.setCanvas(&loader);
    list.didSelectRow(0);
    EXPECT_EQ(order, (std::vector<std::string>{"hidden", "load while hidden"}));
}

TEST_F(SavedPictures, DeletingAsksAndRemovesBothFiles)
{
    savePicture("a");
    savePicture("b");
    list.loadFileList();
    list.commitEditingStyle(kEditingStyleDelete, 0);
    ASSERT_EQ(asked.size(), 1u);
    const ZuMenu& m = *asked[0];
    EXPECT_EQ(m.title, "delete file");
    EXPECT_EQ(m.message, "delete this image file?");
    EXPECT_EQ(m.buttons, (std::vector<std::string>{"delete", "cancel"}));
    // "cancel" keeps everything; a stray alert is not the confirmation.
    list.alertViewClickedButtonAtIndex(&m, 1);
    // Index 0 would mean "delete", but this menu is not the one the list asked with, so the answer
    // must be ignored.
    ZuMenu other;
    list.alertViewClickedButtonAtIndex(&other, 0);
    EXPECT_TRUE(exists("a.plist") && exists("a.jpg"));
    EXPECT_EQ(list.fnlist.size(), 2u);

    // The cancelled question is used up, so the delete is asked for again and answered through the
    // latest menu.
    list.commitEditingStyle(kEditingStyleDelete, 0);
    list.alertViewClickedButtonAtIndex(asked.back(), 0);
    EXPECT_FALSE(exists("a.plist"));
    EXPECT_FALSE(exists("a.jpg"));
    EXPECT_TRUE(exists("b.plist") && exists("b.jpg"));
    EXPECT_EQ(list.fnlist, std::vector<std::string>{"b"});
    // The table asks no more rows than the list holds.
    EXPECT_EQ(list.numberOfRows(), 1);
    // Row 1 is now past the end and gives an empty cell instead of reading beyond `fnlist`.
    EXPECT_EQ(list.cellForRow(1).text, "");
}

TEST_F(SavedPictures, DeletingAPairWithOneFileGoneRemovesTheRest)
{
    savePicture("a");
    ASSERT_TRUE(QFile::remove(dir.filePath("a.jpg")));
    touch("b.plist");
    list.loadFileList();
    list.commitEditingStyle(kEditingStyleDelete, 0);
    // The document itself vanished too before the answer came.
    ASSERT_TRUE(QFile::remove(dir.filePath("a.plist")));
    // Neither file of the pair is left to remove, yet the row must still go, or the list would
    // keep a name that can no longer be opened.
    list.alertViewClickedButtonAtIndex(asked.back(), 0);
    EXPECT_EQ(list.fnlist, std::vector<std::string>{"b"});
    EXPECT_TRUE(exists("b.plist"));
}

TEST_F(SavedPictures, LoadRebuildsTheListEveryTime)
{
    savePicture("a");
    list.loadFileList();
    savePicture("b");
    // The new picture is not counted until the next load, so row numbers stay steady while the
    // list is in use.
    EXPECT_EQ(list.numberOfRows(), 1);
    list.loadFileList();
    EXPECT_EQ(list.fnlist, (std::vector<std::string>{"a", "b"}));
}

TEST_F(SavedPictures, EmptyOrMissingFolderListsNothingAndCanBeClosed)
{
    list.documentFolder = [this] { return path("not-there"); };
    list.show();
    EXPECT_EQ(list.numberOfRows(), 0);
    // With no rows, index 0 is already out of range: choosing it loads nothing and deleting it
    // asks nothing.
    list.didSelectRow(0);
    list.commitEditingStyle(kEditingStyleDelete, 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(canvas.calls.empty());
    list.close();
    EXPECT_TRUE(list.isHidden());
}

// The list through its widget: taps on rows, the delete buttons and the
// confirmation card.
class SavedPicturesOnScreen : public SavedPictures {
protected:
    // Both widgets are given the address of `host`, so `host` has to stay declared before them.
    SavedPicturesOnScreen() : widget(&list, &host), alerts(&host)
    {
        host.resize(480, 800);
        // The controller knows nothing of the widget; this callback is how showing, hiding and row
        // changes reach the screen.
        list.changed = [this] { widget.sync(); };
        list.confirm = [this](const ZuMenu& m) {
            // Captures the menu's address so that the tap is answered with the same object. The
            // menu therefore has to live until a button is pressed.
            alerts.present(m, [this, a = &m](int i) { list.alertViewClickedButtonAtIndex(a, i); });
        };
        host.show();
    }
    QWidget host;
    FileListWidget widget;
    ZuMenuWidget alerts;
};

TEST_F(SavedPicturesOnScreen, RowsShowNamesAndThumbnailsAndOpenOnTap)
{
    savePicture("a", 300, 480);
    touch("b.plist");
    list.loadFileList();
    list.show();
    ZuTableWidget* t = widget.table();
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->rowText(0), "a");
    auto* thumb = qobject_cast<QLabel*>(t->accessoryWidget(0));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->size(), QSize(50, 80));
    // A row without a thumbnail has no accessory widget at all, not an empty label.
    EXPECT_EQ(t->accessoryWidget(1), nullptr);
    QTest::mouseClick(t->rowWidget(1), Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(canvas.calls, std::vector<std::string>{"loadImage " + path("b.plist")});
}

TEST_F(SavedPicturesOnScreen, SlidingOverARowScrollsInsteadOfOpening)
{
    // Eight rows of 80 are 640 high. That has to exceed the table's viewport, or the scroll bar
    // could not leave 0.
    for (int i = 0; i < 8; ++i)
        savePicture(QString("p%1").arg(i), 300, 480);
    list.loadFileList();
    list.show();
    ZuTableWidget* t = widget.table();
    QWidget* row = t->rowWidget(3);
    // Sends straight to the row and returns after it is handled. `buttons` is what is still held:
    // the left button during the slide, none at the release.
    auto send = [row](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(row->mapToGlobal(p)), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &e);
    };
    // The finger goes up 50 pixels, from y 60 to 10, and is lifted inside the row it pressed. The
    // release point alone would look like a tap, so the distance moved has to decide.
    send(QEvent::MouseButtonPress, QPoint(100, 60), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(100, 40), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(100, 10), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(100, 10), Qt::NoButton);
    EXPECT_TRUE(canvas.calls.empty());
    EXPECT_TRUE(widget.isVisible());
    EXPECT_GT(t->verticalScrollBar()->value(), 0);
}

TEST_F(SavedPicturesOnScreen, DeleteButtonConfirmsAtIndexZero)
{
    savePicture("a");
    savePicture("b");
    list.loadFileList();
    list.show();
    ZuTableWidget* t = widget.table();
    // The delete button is there without any edit mode being switched on first.
    ASSERT_NE(t->editButton(0), nullptr);
    QTest::mouseClick(t->editButton(0), Qt::LeftButton);
    ASSERT_TRUE(alerts.isVisible());
    EXPECT_EQ(alerts.title(), "delete file");
    ASSERT_EQ(alerts.buttonCount(), 2);
    EXPECT_EQ(alerts.button(0)->text(), "delete");
    EXPECT_GE(alerts.button(0)->height(), 40);
    QTest::mouseClick(alerts.button(0), Qt::LeftButton);
    EXPECT_FALSE(alerts.isVisible());
    EXPECT_FALSE(exists("a.plist") || exists("a.jpg"));
    ASSERT_EQ(t->rowCount(), 1);
    EXPECT_EQ(t->rowText(0), "b");
}

// Each row's "time-lapse" names that row's document and never opens it; the
// list goes only once a video is under way, so a refusal leaves it to choose
// again. On a narrow screen the button still lies whole inside the row.
TEST_F(SavedPicturesOnScreen, TimelapseButtonAsksForThatPictureWithoutOpeningIt)
{
    host.resize(320, 480);
    savePicture("a");
    savePicture("b");
    list.loadFileList();
    std::vector<std::string> asked_for;
    bool starts = false;
    // `starts` is captured by reference, so the same callback can refuse the first tap and accept
    // the second.
    list.makeTimelapse = [&](const std::string& p) {
        asked_for.push_back(p);
        return starts;
    };
    list.show();
    // Lets pending layout work finish, so the button positions measured below belong to the narrow
    // width.
    QCoreApplication::processEvents();
    ZuTableWidget* t = widget.table();
    ASSERT_EQ(t->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        QPushButton* b = t->actionButton(r);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), "time-lapse");
        EXPECT_GE(b->height(), 40);
        // Maps the button's right edge into the viewport; a value above the viewport's width would
        // mean the button is cut off.
        EXPECT_LE(b->mapTo(t->viewport(), QPoint(b->width(), 0)).x(), t->viewport()->width()) << "row " << r;
    }
    // Row 1 is "b" and is tapped first, which is why "b" leads in `asked_for`.
    QTest::mouseClick(t->actionButton(1), Qt::LeftButton);
    EXPECT_TRUE(widget.isVisible()) << "refused: the list stays";
    starts = true;
    QTest::mouseClick(t->actionButton(0), Qt::LeftButton);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_EQ(asked_for, (std::vector<std::string>{path("b.plist"), path("a.plist")}));
    EXPECT_TRUE(canvas.calls.empty()) << "the picture on the canvas stays";
}

TEST_F(SavedPicturesOnScreen, CloseButtonLeavesAnEmptyList)
{
    list.loadFileList();
    list.show();
    EXPECT_TRUE(widget.isVisible());
    EXPECT_EQ(widget.table()->rowCount(), 0);
    EXPECT_GE(widget.closeButton()->height(), 40);
    QTest::mouseClick(widget.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(widget.isVisible());
    EXPECT_TRUE(canvas.calls.empty());
}

} // namespace
