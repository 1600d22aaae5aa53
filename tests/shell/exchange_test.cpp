// Images in from files and both ways through the desktop clipboard: the
// controller's side with a bare canvas, then the keys and the file menu in
// the real window.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointingDevice>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QDir>

#include <fstream>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "engine/sketchpainter.h"
#include "layers/layeredpainter.h"
#include "platform/platformimage_qt.h"
#include "shell/qt/filealerts.h"
#include "shell/qt/zudialogs.h"
#include "shell/qt/zumainwindow.h"
#include "shell/qt/zureplay.h"
#include "shell/qt/zutouchwidget.h"
#include "shell/quillmossAppDelegate.h"
#include "tests/controller/controller_fixture.h"
#include "tests/platform/imagefixtures.h"
#include "tests/shell/window_helpers.h"

namespace {

// A pencil stroke across the canvas, so the picture is not plain paper.
void scribble(Screen& s)
{
    s.c->set_pencil();
    const std::vector<uint16_t> before = pixels(s.currentLayer());
    s.stroke({{40, 150}, {120, 220}, {200, 330}});
    ASSERT_NE(pixels(s.currentLayer()), before) << "the stroke drew nothing";
}

uint16_t packed(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return SketchPainter::pack_color(ZuColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())));
}

QImage asRGB(const PlatformImage& image)
{
    return image.impl()->image.convertToFormat(QImage::Format_RGB32);
}

class Exchange : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string file(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir.filePath(QString::fromUtf8(name)).toStdString();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // The picture as it stands, to compare before and after.
    struct Shape {
        int width, height, layers;
        uint32_t current;
        std::vector<std::vector<uint16_t>> pixels;
        bool operator==(const Shape&) const = default;
    };
    static Shape shape(Screen& s)
    {
        Shape r{s.stack().width, s.stack().height, s.stack().numOfLayers(), s.stack().current, {}};
        for (int i = 0; i < r.layers; ++i)
            r.pixels.push_back(pixels(s.layer(i)));
        return r;
    }
};

// A new picture takes the image's own size on one layer: opaque pixels as
// they are, transparent ones as paper, half transparent ones mixed over
// it. Undo brings back the picture before, redo the image again.
TEST_F(Exchange, ImageAsANewPictureTakesItsSizeAndIsOneStep)
{
    Screen s(320, 480);
    scribble(s);
    const Shape before = shape(s);
    const QImage image = imagefixtures::patterned(20, 10);
    std::string why;
    ASSERT_TRUE(s.c->openImageFile(file("p.png", imagefixtures::encoded(image, "PNG")), false, &why)) << why;
    EXPECT_EQ(s.stack().width, 20);
    EXPECT_EQ(s.stack().height, 10);
    ASSERT_EQ(s.stack().numOfLayers(), 1);
    const SketchPainter& L = s.layer(0);
    const uint16_t paper = SketchPainter::pack_color(L.paper_color);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            uint16_t want = packed(image, x, y);
            if (x == 1 && y == 0)
                want = paper;
            if (x == 2 && y == 0) // black at 100/255 over white paper
                want = SketchPainter::pack_color(ZuColor(155, 155, 155));
            ASSERT_EQ(L.buf[y * 20 + x], want) << "pixel " << x << "," << y;
        }
    const Shape opened = shape(s);
    s.c->undoOneStep();
    EXPECT_TRUE(shape(s) == before) << "undo brings back the picture before";
    s.c->redoOneStep();
    EXPECT_TRUE(shape(s) == opened) << "redo opens the image again";
}

// The opened image is shown whatever the layer it lands on showed before,
// and the panels say so; undo brings the hidden layers back hidden.
TEST_F(Exchange, ImageAsANewPictureIsShownOnAHiddenLayer)
{
    Screen s(320, 480);
    for (int i = 0; i < s.stack().numOfLayers(); ++i)
        s.stack().setShowing(i, false);
    const QImage image = imagefixtures::patterned(20, 10);
    std::string why;
    ASSERT_TRUE(s.c->openImageFile(file("h.png", imagefixtures::encoded(image, "PNG")), false, &why)) << why;
    ASSERT_EQ(s.stack().numOfLayers(), 1);
    EXPECT_TRUE(s.layer(0).showing);
    EXPECT_TRUE(s.c->layer_panel.showings[0]);
    EXPECT_TRUE(s.c->tool_panel->showings[0]);
    EXPECT_EQ(pixels(s.stack()), pixels(s.layer(0))) << "the composite is the image";
    s.c->undoOneStep();
    EXPECT_FALSE(s.layer(0).showing);
}

// A new layer has the picture's size: the image at its top-left, cut where
// it is wider, paper where it is shorter and where it is transparent; an
// opaque pixel of the paper's own color stays visible. JPEG goes the same
// way with its colors near.
TEST_F(Exchange, ImageAsANewLayerSitsTopLeftOnPaperAndIsOneStep)
{
    Screen s(320, 480);
    scribble(s);
    const Shape before = shape(s);
    const int W = s.stack().width, H = s.stack().height;
    QImage image = imagefixtures::patterned(W + 7, 6);
    image.setPixelColor(3, 0, QColor(255, 255, 255));
    std::string why;
    ASSERT_TRUE(s.c->openImageFile(file("wide.png", imagefixtures::encoded(image, "PNG")), true, &why)) << why;
    ASSERT_EQ(s.stack().numOfLayers(), before.layers + 1);
    EXPECT_EQ(int(s.stack().current), before.layers) << "the new layer is the current one";
    for (int i = 0; i < before.layers; ++i)
        EXPECT_EQ(firstDifference(pixels(s.layer(i)), before.pixels[size_t(i)], W), "") << "layer " << i;
    const SketchPainter& top = s.layer(before.layers);
    ASSERT_EQ(top.width, W);
    ASSERT_EQ(top.height, H);
    const uint16_t key = SketchPainter::pack_color(top.paper_color);
    EXPECT_EQ(top.buf[1], key) << "transparent";
    EXPECT_EQ(top.buf[2], key) << "more than half transparent";
    EXPECT_NE(top.buf[3], key) << "opaque paper-colored pixel";
    for (int x : {0, 4, W - 1})
        EXPECT_EQ(top.buf[5 * W + x], packed(image, x, 5)) << "column " << x;
    for (int y : {6, H - 1})
        EXPECT_EQ(top.buf[y * W + 10], key) << "below the image, row " << y;
    s.c->undoOneStep();
    EXPECT_TRUE(shape(s) == before) << "undo takes the layer away";

    QImage flat(8, 8, QImage::Format_RGB32);
    flat.fill(QColor(40, 160, 90));
    ASSERT_TRUE(s.c->openImageFile(file("f.jpg", imagefixtures::encoded(flat, "JPEG", 95)), true, &why)) << why;
    const ZuColor got = SketchPainter::unpack_color(s.layer(before.layers).buf[W + 1]);
    EXPECT_NEAR(got.red, 40, 10);
    EXPECT_NEAR(got.green, 160, 10);
    EXPECT_NEAR(got.blue, 90, 10);
}

// Files that cannot be opened: a reason, one alert, and the picture, its
// layers and its history exactly as they were, whichever way it was asked.
TEST_F(Exchange, BadImagesLeaveThePictureAsItWas)
{
    Screen s(320, 480);
    scribble(s);
    const Shape before = shape(s);
    const size_t history = s.stack().history.end();
    std::vector<uint8_t> truncated = imagefixtures::encoded(imagefixtures::patterned(64, 64), "PNG");
    truncated.resize(truncated.size() / 2);
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {file("cut.png", truncated), "damaged"},
        {file("huge.png", imagefixtures::pngClaiming(100000, 100000)), "too large"},
        {file("words.png", {'n', 'o', 't', '\n'}), "not an image"},
        {dir.filePath("absent.png").toStdString(), "cannot be opened"},
    };
    for (const auto& c : cases)
        for (bool asLayer : {false, true}) {
            const size_t alerts = s.c->alerts.size();
            std::string why;
            EXPECT_FALSE(s.c->openImageFile(c.path, asLayer, &why)) << c.path;
            EXPECT_NE(why.find(c.says), std::string::npos) << c.path << ": " << why;
            ASSERT_EQ(s.c->alerts.size(), alerts + 1) << c.path;
            EXPECT_NE(s.c->alerts.back().message.find(why), std::string::npos) << s.c->alerts.back().message;
            EXPECT_TRUE(shape(s) == before) << c.path << (asLayer ? " as a layer" : " as a picture");
            EXPECT_EQ(s.stack().history.end(), history) << c.path;
        }
}

// Each of the three copies puts what it names on the desktop clipboard; a
// selection that is not there says so and leaves the clipboard alone.
TEST_F(Exchange, CopiesThePictureTheLayerOrTheSelection)
{
    Screen s(320, 480);
    const int drawn = int(s.stack().current);
    scribble(s);
    s.stack().setLayer((drawn + 1) % s.stack().numOfLayers()); // a layer without the stroke
    QClipboard* clipboard = QGuiApplication::clipboard();
    using W = CanvasController::CopyWhat;

    s.c->copyToSystemClipboard(W::Picture);
    EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_RGB32), asRGB(s.stack().getUIImage(ZuRect())));
    EXPECT_EQ(s.view.notice_string.value_or(""), "copied: the picture");

    s.c->copyToSystemClipboard(W::CurrentLayer);
    const QImage layer = asRGB(s.stack().getUIImageOfCurrentLayer(ZuRect()));
    EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_RGB32), layer);
    EXPECT_NE(layer, asRGB(s.stack().getUIImage(ZuRect()))) << "the layer is not the picture";

    clipboard->setText(QStringLiteral("kept"));
    s.c->copyToSystemClipboard(W::Selection);
    EXPECT_EQ(s.view.notice_string.value_or(""), "not copied: there is no selection");
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));

    ZuRect r(30, 150, 40, 20);
    s.stack().setLayer(drawn);
    s.stack().copyClipboard(r, s.stack().current);
    interaction::State placing = s.c->interaction();
    placing.selection = interaction::Selection::Placing;
    s.c->setInteractionForTesting(placing);
    s.c->copyToSystemClipboard(W::Selection);
    // The block's pixels as the layer's own export shows them.
    EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_RGB32), asRGB(s.layer(drawn).getUIImage(r)));
    EXPECT_NE(asRGB(s.layer(drawn).getUIImage(r)), asRGB(s.layer(drawn).getUIImage(ZuRect(200, 400, 40, 20))))
        << "the block holds some of the stroke";
}

// A pasted image floats over the current layer like a copied rectangle,
// moves with the finger, and lands as one step when Select is pressed;
// transparent pixels come as the layer's paper.
TEST_F(Exchange, PastedImageFloatsMovesAndLandsAsOneStep)
{
    Screen s(320, 480);
    s.stack().setLayer(0);
    const QImage image = imagefixtures::patterned(12, 8);
    QGuiApplication::clipboard()->setImage(image);
    const Shape before = shape(s);
    std::string why;
    ASSERT_TRUE(s.c->pasteFromSystemClipboard(&why)) << why;
    EXPECT_EQ(s.c->interaction().selection, interaction::Selection::Placing);
    const QoClipboard& clip = SketchPainter::clipboard;
    ASSERT_EQ(clip.width, 12);
    ASSERT_EQ(clip.height, 8);
    EXPECT_TRUE(clip.floating);
    EXPECT_EQ(clip.buf[0], packed(image, 0, 0));
    EXPECT_EQ(clip.buf[1], SketchPainter::pack_color(s.layer(0).pen.paperColor()));
    EXPECT_TRUE(shape(s) == before) << "nothing lands before it is placed";
    EXPECT_TRUE(s.c->hasSelection());

    // It shows in the middle of the screen, and a finger drags it from there.
    const int x0 = clip.x, y0 = clip.y;
    EXPECT_EQ(x0, 160 - 6);
    EXPECT_EQ(y0, 240 - 4);
    const int sx = x0 + 6, sy = y0 + 4;
    s.press(sx, sy);
    s.move(sx + 20, sy + 30);
    s.release(sx + 20, sy + 30);
    EXPECT_EQ(clip.x, x0 + 20);
    EXPECT_EQ(clip.y, y0 + 30);

    s.c->set_select_mode();
    EXPECT_EQ(s.c->interaction().selection, interaction::Selection::Idle);
    const int W = s.stack().width;
    EXPECT_EQ(s.layer(0).buf[(y0 + 30 + 5) * W + x0 + 20 + 4], packed(image, 4, 5));
    s.c->undoOneStep();
    EXPECT_TRUE(shape(s) == before) << "undo takes the pasted image away";
}

// Nothing to paste, or a finger on the canvas: a reason and no block.
TEST_F(Exchange, PasteRefusesTextAndAFingerDown)
{
    Screen s(320, 480);
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    std::string why;
    EXPECT_FALSE(s.c->pasteFromSystemClipboard(&why));
    EXPECT_EQ(why, "the clipboard holds no image.");
    EXPECT_EQ(s.c->interaction().selection, interaction::Selection::Idle);

    QGuiApplication::clipboard()->setImage(imagefixtures::patterned(5, 5));
    s.press(100, 200);
    EXPECT_FALSE(s.c->pasteFromSystemClipboard(&why));
    EXPECT_EQ(s.c->interaction().selection, interaction::Selection::Idle);
    s.release(100, 200);
    EXPECT_TRUE(s.c->pasteFromSystemClipboard(&why)) << why;
}

// The headless export takes an image as the picture to write.
TEST_F(Exchange, CommandLineExportsAnOpenedImage)
{
    QImage image = imagefixtures::patterned(30, 20);
    image.fill(QColor(80, 120, 240));
    const std::string in = file("in.png", imagefixtures::encoded(image, "PNG"));
    const std::string out = dir.filePath("out.png").toStdString();
    std::ostringstream err;
    ASSERT_EQ(ZuReplay::exportPicture(in, out, err), 0) << err.str();
    const QImage got(QString::fromStdString(out));
    ASSERT_EQ(got.size(), QSize(30, 20));
    // Within what the 16-bit pixels keep of each channel.
    const QColor at = got.pixelColor(7, 9);
    EXPECT_NEAR(at.red(), 80, 8);
    EXPECT_NEAR(at.green(), 120, 8);
    EXPECT_NEAR(at.blue(), 240, 8);

    std::ostringstream bad;
    EXPECT_EQ(ZuReplay::exportPicture(file("bad.png", {'x'}), dir.filePath("no.png").toStdString(), bad), 1);
    EXPECT_NE(bad.str().find("not an image"), std::string::npos) << bad.str();
    EXPECT_FALSE(QFile::exists(dir.filePath("no.png")));
}

class ExchangeInWindow : public Exchange {
protected:
    ExchangeInWindow() : window(ZuPair(480, 800))
    {
        window.show();
        window.launch();
        window.activateWindow();
        c = window.delegate()->viewController->controller.get();
        painter = c->painter;
    }
    QImage picture() const { return asRGB(painter->getUIImage(ZuRect())); }
    ZuMainWindow window;
    CanvasController* c = nullptr;
    LayeredPainter* painter = nullptr;
};

// Ctrl+C copies the picture, or the floating selection; Ctrl+V floats the
// clipboard's image. Neither acts while a finger is down or a menu covers
// the canvas.
TEST_F(ExchangeInWindow, CtrlCAndCtrlVReachTheClipboardOnlyWhenFree)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->image().convertToFormat(QImage::Format_RGB32), picture());

    const QImage image = imagefixtures::patterned(16, 16);
    ZuTouchWidget* touch = window.touchWidget();
    const QPoint at(240, 400);
    const struct {
        const char* name;
        std::function<void()> block, unblock;
    } blockers[] = {
        {"finger down", [&] { QTest::touchEvent(touch, fingers()).press(0, at, touch); },
         [&] { QTest::touchEvent(touch, fingers()).release(0, at, touch); }},
        {"menu open", [&] { window.dialogHost()->showFileAlert(); },
         [&] { QTest::mouseClick(window.dialogHost()->menuWidget()->button(FileMenu::kCancelButton), Qt::LeftButton); }},
    };
    for (const auto& b : blockers) {
        clipboard->setImage(image);
        b.block();
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c->interaction().selection, interaction::Selection::Idle) << b.name;
        clipboard->setText(QStringLiteral("kept"));
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard->text(), QStringLiteral("kept")) << b.name;
        b.unblock();
    }

    clipboard->setImage(image);
    QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(c->interaction().selection, interaction::Selection::Placing);
    clipboard->setText(QStringLiteral("replaced"));
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->image().size(), QSize(16, 16)) << "the floating block, not the picture";
}

// "open a file..." with an image asks how to open it; each answer does
// what it says. The clipboard rows of the save sheet reach the clipboard.
TEST_F(ExchangeInWindow, FileMenuOpensImagesAndCopiesToTheClipboard)
{
    const QImage image = imagefixtures::patterned(24, 18);
    const std::string path = file("photo.png", imagefixtures::encoded(image, "PNG"));
    int asked = 0;
    window.chooseOpenPath = [&] {
        ++asked;
        return path;
    };
    ZuDialogs* dialogs = window.dialogHost();
    ZuMenuWidget* card = dialogs->menuWidget();
    const int layers = painter->numOfLayers();

    dialogs->showFileAlert();
    QTest::mouseClick(card->button(FileMenu::kOpenButton), Qt::LeftButton);
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->title(), "open the image");
    QTest::mouseClick(card->button(FileMenu::kAsNewLayer), Qt::LeftButton);
    EXPECT_EQ(painter->numOfLayers(), layers + 1);
    EXPECT_EQ(painter->layers.back()->buf[0], packed(image, 0, 0));

    dialogs->showFileAlert();
    QTest::mouseClick(card->button(FileMenu::kSaveButton), Qt::LeftButton);
    QTest::mouseClick(card->button(FileMenu::kLayerToClipboard), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              asRGB(painter->getUIImageOfCurrentLayer(ZuRect())));

    dialogs->showFileAlert();
    QTest::mouseClick(card->button(FileMenu::kOpenButton), Qt::LeftButton);
    QTest::mouseClick(card->button(FileMenu::kAsNewPicture), Qt::LeftButton);
    EXPECT_EQ(painter->width, 24);
    EXPECT_EQ(painter->height, 18);
    EXPECT_EQ(painter->numOfLayers(), 1);
    EXPECT_EQ(asked, 2);

    dialogs->showFileAlert();
    QTest::mouseClick(card->button(FileMenu::kSaveButton), Qt::LeftButton);
    QTest::mouseClick(card->button(FileMenu::kPictureToClipboard), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), picture());
    EXPECT_FALSE(card->isVisible());
}

// Ctrl+Shift+E writes the layers as OpenRaster beside the PNG exports (and
// Ctrl+E still a PNG), not while a finger is down; "open a file..." takes
// such a file back as the picture without asking how.
TEST_F(ExchangeInWindow, CtrlShiftEExportsLayersAndTheMenuOpensThemAgain)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const QDir pictures(QString::fromUtf8(qgetenv("QM_PICTURES_DIR")));
    auto files = [&](const char* pattern) { return pictures.entryList({QString::fromUtf8(pattern)}, QDir::Files); };
    ZuTouchWidget* touch = window.touchWidget();
    const QPoint at(240, 400);
    QTest::touchEvent(touch, fingers()).press(0, at, touch);
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::touchEvent(touch, fingers()).release(0, at, touch);
    EXPECT_TRUE(files("*.ora").isEmpty()) << "nothing while a finger is down";

    const int layers = painter->numOfLayers();
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(files("*.ora").size(), 1);
    EXPECT_TRUE(files("*.png").isEmpty()) << "Ctrl+Shift+E is not Ctrl+E";
    QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(files("*.png").size(), 1);

    const std::string ora = pictures.filePath(files("*.ora").front()).toStdString();
    const std::string png = file("p.png", imagefixtures::encoded(imagefixtures::patterned(30, 20), "PNG"));
    std::string why;
    ASSERT_TRUE(c->openImageFile(png, false, &why)) << why;
    ASSERT_EQ(painter->numOfLayers(), 1);
    window.chooseOpenPath = [&] { return ora; };
    ZuDialogs* dialogs = window.dialogHost();
    dialogs->showFileAlert();
    QTest::mouseClick(dialogs->menuWidget()->button(FileMenu::kOpenButton), Qt::LeftButton);
    EXPECT_FALSE(dialogs->menuVisible()) << "an OpenRaster file is not asked about";
    EXPECT_EQ(painter->numOfLayers(), layers);
    EXPECT_EQ(painter->width, 480);
}

} // namespace
