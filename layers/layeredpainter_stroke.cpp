// Strokes through the stack, undo and redo, and moving layers.

#include <algorithm>
#include <utility>

#include "core/constants.h"
#include "engine/undopainter.h"
#include "layers/layeredpainter.h"

namespace {

// copyWithShift takes offsets within one canvas size either way; a longer
// move is the same move modulo the size.
ZuPair within_canvas(const ZuPair& d, int width, int height)
{
    return ZuPair(width > 0 ? d.x % width : 0, height > 0 ? d.y % height : 0);
}

} // namespace

ZuRect LayeredPainter::drawLine(int x0, int y0, int x1, int y1, bool update)
{
    // Until the stroke's end takes a snapshot, the next press must take one.
    snapshot_stale = true;
    ZuRect changed;
    if (info_showing) {
        updateRect(info_rect);
        changed = info_rect;
        info_showing = false;
    }
    SketchPainter* layer = currentLayer();
    // A hidden layer takes no paint, so its history takes no segment either:
    // an undo or redo would otherwise draw strokes nobody saw.
    if (!layer->showing)
        return changed;
    layer->setPen(pen);
    if (current > 0 && layers[current - 1]->composition_method == kCompAlpha)
        draw_line_with_alpha(x0, y0, x1, y1, layer, layers[current - 1]);
    else
        layer->drawLine(x0, y0, x1, y1);
    undo_painter->enque(pen, x0, y0, x1, y1);

    if (!update)
        return changed;
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    const int m = int(pen.width() / 2 + 1);
    x0 -= m;
    y0 -= m;
    x1 += m;
    y1 += m;
    clip_to_this(&x0, &y0, 0);
    clip_to_this(&x1, &y1, 0);
    const ZuRect stroke(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    updateRect(stroke);
    return changed | stroke;
}

void LayeredPainter::draw_line_with_alpha(int x0, int y0, int x1, int y1, SketchPainter* layer,
                                          SketchPainter* alpha_layer)
{
    const uint32_t a = alpha_layer->alpha;
    layer->setPen(pen);
    alpha_layer->setPen(pen);
    if (pen.brush_method == kEraserMethod) {
        // Erasing above an alpha layer whitens the mask instead, which hides
        // what was painted above without touching it.
        alpha_layer->setPenMethod(kBrushMethod);
        alpha_layer->setPenDensity(a / 2);
        alpha_layer->setPenColor(ZuColor(255, 255, 255));
        alpha_layer->drawLine(x0, y0, x1, y1);
        return;
    }
    const uint32_t density = std::min<uint32_t>(pen.density, uint32_t(sqrt_tbl.size() - 1));
    const unsigned d = unsigned(sqrt_tbl[density]);
    // The darker the mask, the more of the stroke shows: the alpha layer's own
    // opacity becomes the opacity of the strokes above it. 256 - 0 wraps to black.
    const int grey = int(256 - a);
    alpha_layer->setPenColor(ZuColor(grey, grey, grey));
    layer->setPenDensity(d);
    alpha_layer->setPenDensity(d);
    layer->drawLine(x0, y0, x1, y1);

    // Each raster keeps its own marks of what this stroke already painted.
    std::swap(SketchPainter::mask, alpha_mask);
    alpha_layer->drawLine(x0, y0, x1, y1);
    std::swap(SketchPainter::mask, alpha_mask);
}

void LayeredPainter::clearMask()
{
    SketchPainter::clearMask();
    alpha_mask->fill(false);
    undo_painter->enquePenUp();
}

void LayeredPainter::from_history(const std::function<void(uint16_t*)>& rebuild)
{
    // The history holds the layer where it lies; a layer moved in the move
    // mode is moved again after, so the mode's way back still fits.
    SketchPainter* layer = currentLayer();
    ZuPair moved = layer->shift;
    layer->shift = ZuPair(0, 0);
    rebuild(layer->buf);
    if (moved.x == 0 && moved.y == 0)
        return;
    std::swap(layer->buf, backup_layer->buf);
    layer->copyWithShift(backup_layer->buf, moved);
    snapshot_stale = true;
}

bool LayeredPainter::undo()
{
    // Rebuilt even when nothing is left to undo: a stroke in progress goes.
    const bool stepped = undo_painter->setPreviousPenup(false);
    from_history([this](uint16_t* buf) { undo_painter->getBufferForInterIndex(buf); });
    copy_entire_buf(*currentLayer(), *backup_layer);
    snapshot_stale = false;
    updateRect(wholeCanvas());
    return stepped;
}

bool LayeredPainter::redo()
{
    const bool stepped = undo_painter->setNextPenup();
    from_history([this](uint16_t* buf) { undo_painter->getBufferForInterIndex(buf); });
    snapshot_stale = true;
    updateRect(wholeCanvas());
    return stepped;
}

void LayeredPainter::undo(unsigned f)
{
    from_history([this, f](uint16_t* buf) { undo_painter->getBuffer(buf, std::min(f, 65536u)); });
    snapshot_stale = true;
    updateRect(wholeCanvas());
}

void LayeredPainter::shiftAllLayers(ZuPair& d)
{
    ZuPair step = within_canvas(d, width, height);
    for (SketchPainter* layer : layers) {
        if (!layer->showing)
            continue;
        std::swap(layer->buf, backup_layer->buf);
        layer->copyWithShift(backup_layer->buf, step);
        layer->shift = ZuPair(0, 0);
    }
    // The shift used the snapshot as scratch.
    snapshot_stale = true;
    undo_painter->changePainter(currentLayer());
    updateRect(wholeCanvas());
}

ZuPair LayeredPainter::shiftCurrentLayer(ZuPair& d, ZuRect& r)
{
    SketchPainter* layer = currentLayer();
    if (d.x == 0 && d.y == 0)
        return layer->shift;
    // Small moves keep single pixels; larger ones stay even so the cyclic copy
    // moves whole pixel pairs.
    if (d.x < -8 || d.x > 8)
        d.x &= ~1;
    ZuPair step = within_canvas(d, width, height);
    std::swap(layer->buf, backup_layer->buf);
    layer->copyWithShift(backup_layer->buf, step);
    snapshot_stale = true;
    updateRect(r);
    return layer->shift;
}

void LayeredPainter::unshiftCurrentLayer()
{
    // Back exactly where it was: a large step is made even, so an odd
    // offset goes back as an even step and a one-pixel step of its own.
    const ZuPair s = currentLayer()->shift;
    ZuPair even(-(s.x - s.x % 2), -(s.y - s.y % 2));
    ZuPair odd(-(s.x % 2), -(s.y % 2));
    ZuRect all = wholeCanvas();
    shiftCurrentLayer(even, all);
    shiftCurrentLayer(odd, all);
    fixShiftCurrentLayer(false);
}

void LayeredPainter::fixShiftCurrentLayer(bool reset_history)
{
    currentLayer()->shift = ZuPair(0, 0);
    if (reset_history)
        undo_painter->changePainter(currentLayer());
}
