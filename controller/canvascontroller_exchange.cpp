// Pictures in and out through ordinary image files and the desktop clipboard.
//
// Images become 16-bit pixels the way the panels take their artwork: each
// 8-bit channel packed with SketchPainter::pack_color. Layers have no alpha
// of their own; a layer's paper color is what lets the layers below show, so
// an image's transparent pixels become paper.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "controller/canvascontroller.h"
#include "controller/persist_state.h"
#include "controller/zuview.h"
#include "engine/clipboard.h"
#include "engine/sketchpainter.h"
#include "engine/zuimageutil.h"
#include "layers/layeredpainter.h"
#include "platform/imagefile.h"
#include "platform/platformlog.h"

namespace {

const char kOpenTitle[] = "file error";
const char kCannotOpenMessage[] = "the image cannot be opened:";

platform::ImageLimits picture_limits()
{
    // A picture of one layer at these sizes stays within what a saved
    // picture may hold.
    return {persist::kMaxSide, persist::kMaxPictureBytes / 2};
}

// Opaque pixels over paper, as a new picture shows them.
void over_paper(const platform::RGBAImage& image, ZuColor paper, uint16_t* out)
{
    const size_t n = size_t(image.width) * size_t(image.height);
    const uint8_t* p = image.rgba.data();
    for (size_t i = 0; i < n; ++i, p += 4) {
        const unsigned a = p[3];
        auto mix = [a](unsigned c, unsigned under) { return uint8_t((c * a + under * (255 - a) + 127) / 255); };
        out[i] = SketchPainter::pack_color(ZuColor(mix(p[0], paper.red), mix(p[1], paper.green), mix(p[2], paper.blue)));
    }
}

// Pixels on a layer whose paper is key: more than half transparent becomes
// the key (the layers below show through), anything else keeps its color,
// moved by one step of blue when it happens to equal the key.
uint16_t keyed_pixel(const uint8_t* p, uint16_t key)
{
    if (p[3] < 128)
        return key;
    const uint16_t c = SketchPainter::pack_color(ZuColor(p[0], p[1], p[2]));
    return c == key ? uint16_t(c ^ (1u << 1)) : c;
}

// image into the w x h raster at its top-left; the rest stays as it is.
void keyed_into(const platform::RGBAImage& image, uint16_t key, uint16_t* raster, int w, int h)
{
    const int cols = std::min(image.width, w), rows = std::min(image.height, h);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* src = image.rgba.data() + size_t(y) * size_t(image.width) * 4;
        uint16_t* dst = raster + size_t(y) * size_t(w);
        for (int x = 0; x < cols; ++x)
            dst[x] = keyed_pixel(src + size_t(x) * 4, key);
    }
}

} // namespace

bool CanvasController::openImageFile(const std::string& path, bool asLayer, std::string* why)
{
    if (!painter) {
        *why = "there is no picture.";
        return false;
    }
    bool ok = false;
    try {
        platform::ImageReadResult read = platform::readImageFile(path, picture_limits());
        if (!read.ok) {
            *why = read.error;
        } else if (asLayer) {
            ok = add_image_layer(read.image, why);
        } else {
            const SketchPainter fresh(1, 1, 0);
            persist::StoredPicture picture;
            picture.width = read.image.width;
            picture.height = read.image.height;
            persist::StoredLayer layer;
            layer.composition_method = fresh.composition_method;
            layer.alpha = fresh.alpha;
            layer.paper_color = fresh.paper_color;
            // The image is the whole picture: shown even where the layer it
            // lands on was hidden.
            layer.showing = true;
            layer.pixels.resize(size_t(picture.width) * size_t(picture.height));
            over_paper(read.image, layer.paper_color, layer.pixels.data());
            read.image.rgba = {};
            picture.layers.push_back(std::move(layer));
            ok = open_stored_picture(picture, why);
        }
    } catch (const std::bad_alloc&) {
        *why = "there is not enough memory to open this image.";
        ok = false;
    }
    if (!ok) {
        platform::nslog("openImageFile: " + path + ": " + *why);
        AlertRequest alert;
        alert.title = kOpenTitle;
        alert.message = std::string(kCannotOpenMessage) + " " + *why;
        alerts.push_back(std::move(alert));
        if (alert_posted)
            alert_posted();
    }
    return ok;
}

bool CanvasController::add_image_layer(const platform::RGBAImage& image, std::string* why)
{
    if (painter->numOfLayers() >= persist::kMaxLayers) {
        *why = "the picture holds as many layers as it can.";
        return false;
    }
    // The layer has the picture's size: the image sits at its top-left, cut
    // at the picture's edges, and paper fills what it does not cover.
    const bool added = painter->recordWholePicture(StepKind::Open, [&] {
        if (!painter->createLayer())
            return false;
        const int top = painter->numOfLayers() - 1;
        SketchPainter& L = *painter->layers[size_t(top)];
        keyed_into(image, SketchPainter::pack_color(L.paper_color), L.buf, L.width, L.height);
        painter->setLayer(top);
        painter->updateRect(painter->wholeCanvas());
        return true;
    });
    if (!added) {
        *why = "there is not enough memory for another layer.";
        return false;
    }
    full_refresh();
    update_panels();
    view->setNeedsDisplay();
    return true;
}

bool CanvasController::hasSelection() const
{
    return state_.selection == interaction::Selection::Placing && SketchPainter::clipboard.buf;
}

void CanvasController::copyToSystemClipboard(CopyWhat what)
{
    if (!painter)
        return;
    PlatformImage image;
    const char* name = "picture";
    switch (what) {
    case CopyWhat::Picture:
        image = painter->getUIImage(ZuRect());
        break;
    case CopyWhat::CurrentLayer:
        image = painter->getUIImageOfCurrentLayer(ZuRect());
        name = "layer";
        break;
    case CopyWhat::Selection: {
        const QoClipboard& clip = SketchPainter::clipboard;
        name = "selection";
        if (hasSelection())
            image = ZuImageUtil::uint16toUIImage(clip.buf, clip.width, 0, 0, clip.width, clip.height);
        break;
    }
    }
    if (image.isNull()) {
        show_notice(std::string("not copied: there is no ") + name);
        return;
    }
    if (!platform::putImageOnClipboard(image)) {
        show_notice("not copied: there is no desktop clipboard");
        return;
    }
    show_notice(std::string("copied: the ") + name);
}

bool CanvasController::pasteFromSystemClipboard(std::string* why)
{
    if (!painter) {
        *why = "there is no picture.";
        return false;
    }
    if (state_.finger != interaction::Finger::Up) {
        *why = "a finger is on the canvas.";
        return false;
    }
    // A block no larger than a picture may be: it is placed on one layer.
    platform::ImageReadResult read = platform::imageFromClipboard(picture_limits());
    if (!read.ok) {
        *why = read.error;
        show_notice("not pasted: " + read.error);
        return false;
    }
    // A block already floating is placed where it is, as pressing Select
    // again would, so the new one does not drop it unseen; a frame being
    // drawn is given up.
    if (state_.selection == interaction::Selection::Placing)
        set_select_mode();
    if (state_.selection != interaction::Selection::Idle)
        set_select_mode_paste_cancel();
    SketchPainter& layer = *painter->layers[painter->current];
    QoClipboard& clip = SketchPainter::clipboard;
    uint16_t* buf = clip.resize(read.image.width, read.image.height);
    if (!buf) {
        *why = "there is not enough memory for the pasted image.";
        show_notice("not pasted: " + *why);
        return false;
    }
    const uint16_t key = SketchPainter::pack_color(layer.pen.paperColor());
    std::fill(buf, buf + size_t(clip.width) * size_t(clip.height), key);
    keyed_into(read.image, key, buf, clip.width, clip.height);
    // It appears in the middle of what the screen shows, clear of the panel
    // along the top edge; a block larger than the screen from its top-left.
    int cx = view_width / 2, cy = view_height / 2;
    convert_geometry(&cx, &cy);
    clip.x = std::clamp(cx - clip.width / 2, 0, std::max(0, canvasWidth() - 1));
    clip.y = std::clamp(cy - clip.height / 2, 0, std::max(0, canvasHeight() - 1));
    clip.source = &layer;
    clip.floating = true;
    state_.selection = interaction::Selection::Placing;
    mark_selection_cells(false, false, true);
    painter->updateRect(clip.rect() & painter->wholeCanvas());
    full_refresh();
    draw_paste_rectangle();
    return true;
}
