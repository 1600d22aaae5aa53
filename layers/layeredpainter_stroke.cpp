// Strokes through the stack, undo and redo, and moving layers.

#include <algorithm>
#include <utility>

#include "core/constants.h"
#include "layers/layeredpainter.h"

namespace {

// copyWithShift takes offsets within one canvas size either way; a longer
// move is the same move modulo the size.
ZuPair within_canvas(const ZuPair& d, int width, int height)
{
    return ZuPair(width > 0 ? d.x % width : 0, height > 0 ? d.y % height : 0);
}

} // namespace

bool LayeredPainter::alpha_path(uint32_t layer) const
{
    return layer > 0 && layer < layers.size() && layers[layer - 1]->composition_method == kCompAlpha;
}

void LayeredPainter::paint_segment(uint32_t index, const ZuPen& p, int x0, int y0, int x1, int y1)
{
    SketchPainter* layer = layers[index];
    const ZuPen own = pen;
    pen = p;
    layer->setPen(pen);
    if (alpha_path(index))
        draw_line_with_alpha(x0, y0, x1, y1, layer, layers[index - 1]);
    else
        layer->drawLine(x0, y0, x1, y1);
    pen = own;
}

void LayeredPainter::begin_stroke(bool through_alpha)
{
    // The snapshot is what the finished stroke is compared with, and what a
    // cancelled one goes back to.
    if (snapshot_stale)
        copy_entire_buf(*currentLayer(), *backup_layer);
    snapshot_stale = false;
    stroke = HistoryStep();
    stroke.kind = StepKind::Stroke;
    stroke.layer = int32_t(current);
    stroke.other = through_alpha ? 1 : 0;
    stroke.current_before = stroke.current_after = current;
    if (through_alpha)
        copy_entire_buf(*layers[current - 1], *alpha_backup);
    stroke_open = true;
}

void LayeredPainter::end_stroke()
{
    if (!stroke_open)
        return;
    stroke_open = false;
    HistoryStep s = std::move(stroke);
    stroke = HistoryStep();
    if (s.layer < 0 || size_t(s.layer) >= layers.size())
        return;
    SketchPainter& L = *layers[size_t(s.layer)];
    s.before_pixels = TilePatch::diff(backup_layer->buf, L.buf, width, height);
    // The snapshot follows the layer in the tiles that changed.
    s.before_pixels.copyTiles(L.buf, backup_layer->buf);
    if (s.other != 0 && s.layer > 0)
        s.before_alpha = TilePatch::diff(alpha_backup->buf, layers[size_t(s.layer) - 1]->buf, width, height);
    // A stroke that changed no pixel is no step to undo.
    if (s.before_pixels.empty() && s.before_alpha.empty())
        return;
    s.before_pixels.seal();
    s.before_alpha.seal();
    pen_stroke up;
    up.x0 = -1;
    s.records.push_back(up);
    history.push(std::move(s));
}

ZuRect LayeredPainter::drawLine(int x0, int y0, int x1, int y1, bool update)
{
    ZuRect changed;
    if (info_showing) {
        updateRect(info_rect);
        changed = info_rect;
        info_showing = false;
    }
    SketchPainter* layer = currentLayer();
    // A hidden layer takes no paint, so the history takes no segment either:
    // an undo or redo would otherwise draw strokes nobody saw.
    if (!layer->showing)
        return changed;
    if (stroke_open && stroke.layer != int32_t(current))
        end_stroke();
    if (!stroke_open)
        begin_stroke(alpha_path(current));
    paint_segment(current, pen, x0, y0, x1, y1);
    stroke.records.push_back(pen_stroke{pen, x0, x1, y0, y1});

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
    const ZuRect r(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
    updateRect(r);
    return changed | r;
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
    end_stroke();
    SketchPainter::clearMask();
    alpha_mask->fill(false);
}

void LayeredPainter::shift_layer(SketchPainter& L, ZuPair d)
{
    std::swap(L.buf, backup_layer->buf);
    L.copyWithShift(backup_layer->buf, d);
    L.shift = ZuPair(0, 0);
    // The shift used the snapshot as scratch.
    snapshot_stale = true;
}

void LayeredPainter::shiftAllLayers(ZuPair& d)
{
    end_stroke();
    const ZuPair step = within_canvas(d, width, height);
    HistoryStep s;
    s.kind = StepKind::ShiftPicture;
    s.d = step;
    s.current_before = s.current_after = current;
    for (size_t i = 0; i < layers.size(); ++i) {
        if (!layers[i]->showing)
            continue;
        shift_layer(*layers[i], step);
        s.moved.push_back(uint32_t(i));
    }
    snapshot_stale = true;
    updateRect(wholeCanvas());
    if (!history.paused() && (step.x != 0 || step.y != 0) && !s.moved.empty())
        history.push(std::move(s));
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

void LayeredPainter::fixShiftCurrentLayer(bool record)
{
    SketchPainter* layer = currentLayer();
    const ZuPair d = within_canvas(layer->shift, width, height);
    layer->shift = ZuPair(0, 0);
    if (!record || history.paused() || (d.x == 0 && d.y == 0))
        return;
    HistoryStep s;
    s.kind = StepKind::ShiftLayer;
    s.layer = int32_t(current);
    s.d = d;
    s.current_before = s.current_after = current;
    history.push(std::move(s));
}
