// The layer stack: layers, their settings, the snapshots, the pen and the
// reports it sends through the signal hub.

#include "layers/layeredpainter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/constants.h"
#include "core/signalpool.h"
#include "panels/toolpanel.h"

namespace {
// Holds a stack of layer rasters over a composite, which is this object's own raster and is
// rebuilt from the layers by updateRect. An edit typically ends the open stroke, saves what undo
// needs, changes a layer, recomposites, tells the signal hub and tool panel, and pushes a history
// step unless the history is paused. That order matters, because old values and pixels can only be
// read before the change and a stroke left open would record its step after the edit. The backup
// layers hold what a cancelled stroke goes back to, and snapshot_stale says when the current
// layer's copy must be taken again. The stroke masks belong to the thread, not to one stack.
thread_local ZuBitArray alpha_scratch;
} // namespace

// Points at this thread's own array, so stacks living on the same thread share it. It has no size
// until a stack fills it to match the first mask.
thread_local ZuBitArray* LayeredPainter::alpha_mask = &alpha_scratch;
thread_local LayeredPainter* LayeredPainter::latest = nullptr;

namespace {

const ZuColor kWhite(255, 255, 255);

} // namespace

// The base constructor makes the composite raster. The layers and both snapshots are separate
// painters of the same size, held by raw pointers that the destructor deletes.
LayeredPainter::LayeredPainter(int w, int h) : SketchPainter(w, h, 0)
{
    SketchPainter* bottom = new SketchPainter(w, h, 0);
    // Method and alpha have no effect while this layer is at index 0: updateRect starts from its
    // pixels, or from its paper colour when it is hidden. They count once the layer is moved up.
    bottom->composition_method = kCompMin;
    bottom->alpha = 255;
    layers.push_back(bottom);
    current = 0;

    // Both snapshots are copied whole from a layer before they are read.
    backup_layer = new SketchPainter(w, h, 0, Contents::Unset);
    alpha_backup = new SketchPainter(w, h, 0, Contents::Unset);
    snapshot_stale = true;

    tool_panel = nullptr;
    info_showing = false;
    showing_tools = false;

    alpha_mask->fill(false, mask->size);

    // Entries 0 to 256 each hold their own index, so a density of 200 looks up 200.
    sqrt_tbl.resize(257);
    for (int i = 0; i <= 256; ++i)
        sqrt_tbl[i] = i;

    latest = this;
}

// The tool panel is not owned and is left alone. The latest pointer is cleared only when it names
// this stack, so destroying an older stack does not lose a newer one.
LayeredPainter::~LayeredPainter()
{
    for (SketchPainter* layer : layers)
        delete layer;
    delete backup_layer;
    delete alpha_backup;
    if (latest == this)
        latest = nullptr;
}

void LayeredPainter::setSize(int w, int h, int orientation)
{
    SketchPainter::setSize(w, h, orientation);
    for (SketchPainter* layer : layers)
        layer->setSize(w, h, orientation);
    backup_layer->setSize(w, h, orientation);
    alpha_backup->setSize(w, h, orientation);
    // The second stroke mask has to cover the new canvas as the first does.
    alpha_mask->fill(false, mask->size);
    // An unfinished stroke is dropped here without becoming a step.
    stroke_open = false;
    snapshot_stale = true;
    updateRect(0, 0, w, h);
}

bool LayeredPainter::resize(int w, int h)
{
    // The layers come first, then the composite and both snapshots. The made list keeps the same
    // order, so index i pairs each painter with its new raster.
    std::vector<SketchPainter*> all(layers.begin(), layers.end());
    all.insert(all.end(), {this, backup_layer, alpha_backup});
    // The rasters are made first; each new painter also sizes the shared
    // stroke mask, which goes back to this size when one cannot be had.
    std::vector<std::unique_ptr<SketchPainter>> made;
    bool complete = true;
    try {
        made.reserve(all.size());
        for (size_t i = 0; i < all.size() && complete; ++i) {
            made.push_back(std::make_unique<SketchPainter>(w, h, 0, all[i]->contents));
            // A painter may come back without a raster, or with another size, without throwing, so
            // both are checked as well as catching bad_alloc.
            complete = made.back()->buf && made.back()->width == w && made.back()->height == h;
        }
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    if (!complete) {
        made.clear();
        // Width and height are still the old ones here, since no painter of the stack has been
        // touched yet.
        mask->fill(false, uint32_t(width) * uint32_t(height));
        alpha_mask->fill(false, mask->size);
        return false;
    }
    // Nothing in this loop allocates, so once it starts all painters reach the new size together.
    // Only the raster pointer and the geometry change; each layer keeps its pen, method, alpha and
    // visibility.
    for (size_t i = 0; i < all.size(); ++i) {
        SketchPainter& p = *all[i];
        // The old raster leaves with the made painter.
        std::swap(p.buf, made[i]->buf);
        // The new raster was made by a painter that does not know this one's paper colour, so it
        // is filled again with the right one.
        if (p.contents == Contents::Paper)
            std::fill(p.buf, p.buf + size_t(w) * size_t(h), pack_color(p.paper_color));
        p.width = w;
        p.height = h;
        p.shift = ZuPair(0, 0);
    }
    made.clear();
    // The snapshots hold paper now, not the layer.
    snapshot_stale = true;
    stroke_open = false;
    mask->fill(false, uint32_t(w) * uint32_t(h));
    alpha_mask->fill(false, mask->size);
    updateRect(0, 0, w, h);
    return true;
}

// Every raster has to turn with the composite, the snapshots included, because they are copied to
// and from layers pixel by pixel in buffer order.
void LayeredPainter::setOrientation(int o)
{
    SketchPainter::setOrientation(o);
    for (SketchPainter* layer : layers)
        layer->setOrientation(o);
    backup_layer->setOrientation(o);
    alpha_backup->setOrientation(o);
}

// ---------------------------------------------------------------------------
// Layers

bool LayeredPainter::createLayer()
{
    return addLayers(1);
}

bool LayeredPainter::addLayers(int count)
{
    // Adding no layers succeeds without signals or a step; a negative count fails.
    if (count <= 0)
        return count == 0;
    const int n = numOfLayers();
    // Every raster first: the stack changes only when all of them are had.
    std::vector<std::unique_ptr<SketchPainter>> made;
    try {
        made.reserve(size_t(count));
        // Room is reserved before any raster is made, so the push_back calls below cannot throw
        // after release() has given up ownership, which would leak a layer.
        layers.reserve(layers.size() + size_t(count));
        for (int i = 0; i < count; ++i) {
            made.push_back(std::make_unique<SketchPainter>(width, height, 0));
            const SketchPainter& L = *made.back();
            if (L.width != width || L.height != height)
                return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (auto& L : made)
        layers.push_back(L.release());
    SignalPool::numOfLayersChanged(n + count);
    // The new layers take the indices from the old count up: adding 2 to a stack of 3 reports
    // layers 3 and 4. The current layer stays as it was.
    for (int i = n; i < n + count; ++i) {
        SignalPool::alphaChanged(i, 128);
        SignalPool::showingChanged(i, true);
        panelShowLayer(i, true);
    }
    SignalPool::toolPanelChanged();
    setLayer(int(current));
    if (!history.paused()) {
        HistoryStep s;
        s.kind = StepKind::InsertLayers;
        s.layer = n;
        s.other = count;
        s.current_before = s.current_after = current;
        history.push(std::move(s));
    }
    return true;
}

// The last remaining layer cannot be deleted, which keeps the stack from ever being empty. The
// stroke is ended before anything is erased, because it names its layer by index.
void LayeredPainter::deleteLayer(int n)
{
    if (numOfLayers() <= 1 || !validIndex(n))
        return;
    end_stroke();
    HistoryStep step;
    if (!history.paused()) {
        const SketchPainter& L = *layers[n];
        step.kind = StepKind::DeleteLayer;
        step.layer = n;
        step.current_before = current;
        step.deleted = LayerState{L.composition_method, L.alpha, L.paper_color, L.showing};
        // The pixels and settings are copied while the layer still exists; undo has no other
        // source for them.
        step.before_pixels = TilePatch::sealedWhole(L.buf, width, height);
    }
    delete layers[n];
    layers.erase(layers.begin() + n);
    const int count = numOfLayers();
    // The current index moves only when it would point past the top: with 3 layers and current 2,
    // a deletion leaves 2 layers and current 1.
    if (int(current) >= count)
        current = uint32_t(count - 1);

    SignalPool::numOfLayersChanged(count);
    // Layers above the deleted one have each moved down an index, so listeners need their settings
    // again from n up.
    for (int i = n; i < count; ++i) {
        SignalPool::alphaChanged(i, int(layers[i]->alpha));
        SignalPool::showingChanged(i, layers[i]->showing);
        panelShowLayer(i, layers[i]->showing);
    }
    SignalPool::toolPanelChanged();
    setLayer(int(current));
    updateRect(wholeCanvas());
    if (!history.paused()) {
        step.current_after = current;
        history.push(std::move(step));
    }
}

// This moves one layer and slides those between, rather than swapping two. With layers A B C D,
// from 0 to 2 gives B C A D, and from 2 to 0 gives C A B D.
void LayeredPainter::exchangeLayers(int from, int to)
{
    const int count = numOfLayers();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    end_stroke();
    const uint32_t current_before = current;
    int cur = int(current);
    SketchPainter* moving = layers[from];
    if (from < to) {
        std::move(layers.begin() + from + 1, layers.begin() + to + 1, layers.begin() + from);
        if (from < cur && cur < to)
            --cur;
    } else {
        std::move_backward(layers.begin() + to, layers.begin() + from, layers.begin() + from + 1);
        if (to < cur && cur < from)
            ++cur;
    }
    layers[to] = moving;
    if (cur == from)
        cur = to;
    else if (cur == to)
        cur = from;
    current = uint32_t(cur);
    updateRect(wholeCanvas());
    setLayer(int(current));
    if (!history.paused()) {
        HistoryStep s;
        s.kind = StepKind::MoveLayer;
        s.layer = from;
        s.other = to;
        s.current_before = current_before;
        s.current_after = current;
        history.push(std::move(s));
    }
}

// Goes back to a single white layer. The open stroke is dropped before setLayer runs, which could
// otherwise end it as a step naming a deleted layer. No step is recorded here, nor by fill with
// all set.
void LayeredPainter::clear()
{
    for (size_t i = 1; i < layers.size(); ++i)
        delete layers[i];
    layers.resize(1);
    stroke_open = false;
    snapshot_stale = true;
    SignalPool::numOfLayersChanged(1);
    setLayer(0);
    fill(kWhite, true);
}

// Also serves as a refresh: an invalid index leaves the current layer alone, yet the signals and
// panel cells are still sent. Callers pass the current index after changing the stack for this
// reason.
void LayeredPainter::setLayer(int n)
{
    const int count = numOfLayers();
    if (validIndex(n))
        current = uint32_t(n);
    SignalPool::currentChanged(int(current));
    for (int i = 0; i < count; ++i) {
        SignalPool::showingChanged(i, layers[i]->showing);
        SignalPool::compositionChanged(i, layers[i]->composition_method);
        SignalPool::alphaChanged(i, int(layers[i]->alpha));
    }
    panelActive(ToolPanel::kLayerCell, false);
    for (int k = 0; k < ToolPanel::kIndicators; ++k)
        panelActive(ToolPanel::kLayerIndicator + k, false);
    if (current < unsigned(ToolPanel::kIndicators))
        panelActive(ToolPanel::kLayerIndicator + int(current), true);
    // Panel cells 0 to 5 are all set, so those beyond the layer count go dark; the count is tested
    // first to keep the lookup in range.
    for (int i = 0; i <= 5; ++i)
        panelShowLayer(i, i < count && layers[i]->showing);
    SignalPool::toolPanelChanged();
    // Another layer's stroke compares with its own snapshot, taken as it begins.
    if (stroke_open && stroke.layer != int32_t(current))
        end_stroke();
    snapshot_stale = true;
}

// ---------------------------------------------------------------------------
// Per-layer settings

void LayeredPainter::setCompositionMethod(int i, int m)
{
    if (!validIndex(i))
        return;
    // Read before the assignment, since record_setting runs after it and can no longer see the old
    // value.
    const int64_t before = setting(i, LayerField::Method);
    layers[i]->composition_method = m;
    updateRect(wholeCanvas());
    // Resends the settings of every layer, which is how listeners learn of the new method.
    setLayer(int(current));
    record_setting(i, LayerField::Method, before);
}

void LayeredPainter::setLayerAlpha(int i, int a)
{
    if (!validIndex(i))
        return;
    const int64_t before = setting(i, LayerField::Alpha);
    layers[i]->alpha = uint32_t(a);
    SignalPool::alphaChanged(i, a);
    updateRect(wholeCanvas());
    record_setting(i, LayerField::Alpha, before);
}

void LayeredPainter::setShowing(int i, bool b)
{
    if (!validIndex(i))
        return;
    const int64_t before = setting(i, LayerField::Showing);
    layers[i]->setShowing(b);
    panelShowLayer(i, b);
    SignalPool::toolPanelChanged();
    SignalPool::showingChanged(i, b);
    updateRect(wholeCanvas());
    record_setting(i, LayerField::Showing, before);
}

bool LayeredPainter::getShowing(int i) const
{
    return validIndex(i) && layers[i]->showing;
}

// Changes the composite's paper along with the current layer's and records nothing itself; the
// overload taking an index does the recording.
void LayeredPainter::setPaperColor(ZuColor c)
{
    SketchPainter::setPaperColor(c);
    currentLayer()->setPaperColor(c);
    updateRect(wholeCanvas());
}

void LayeredPainter::setPaperColor(int i, ZuColor c)
{
    if (!validIndex(i))
        return;
    const int64_t before = setting(i, LayerField::Paper);
    const ZuColor composite_before = paper_color;
    // Only a change to the current layer touches the composite's paper, through the other
    // overload, so the composite's old colour was saved above.
    if (uint32_t(i) == current) {
        setPaperColor(c);
    } else {
        layers[i]->setPaperColor(c);
        updateRect(wholeCanvas());
    }
    const size_t steps = history.end();
    record_setting(i, LayerField::Paper, before);
    // A new step keeps the composite's paper too; an amended one keeps its first.
    if (history.end() > steps)
        history.at(history.end() - 1).composite_paper_before = composite_before;
}

// With all set, every layer is reset to the min method, alpha 128 and visible, and no step is
// made. Otherwise only the current layer's pixels change, as one undoable step.
void LayeredPainter::fill(const ZuColor& c, bool all)
{
    pen.setPaperColor(c);
    if (all) {
        for (int i = 0; i < numOfLayers(); ++i) {
            SketchPainter* layer = layers[i];
            layer->composition_method = kCompMin;
            layer->alpha = 128;
            layer->setShowing(true);
            SignalPool::alphaChanged(i, 128);
            panelShowLayer(i, true);
            SignalPool::showingChanged(i, true);
            layer->fill(c);
        }
        // The composite can be filled directly without updateRect: every layer holds the same
        // colour, and the minimum of a colour with itself is that colour.
        SketchPainter::fill(c);
    } else {
        end_stroke();
        HistoryStep s;
        const bool record = !history.paused();
        if (record) {
            s.kind = StepKind::FillLayer;
            s.layer = int32_t(current);
            s.color = c;
            s.current_before = s.current_after = current;
            s.before_pixels = TilePatch::sealedWhole(currentLayer()->buf, width, height);
        }
        currentLayer()->fill(c);
        updateRect(wholeCanvas());
        if (record)
            history.push(std::move(s));
    }
    snapshot_stale = true;
    SignalPool::toolPanelChanged();
}

// ---------------------------------------------------------------------------
// Snapshots

void LayeredPainter::backupCurrentLayer()
{
    end_stroke();
    // The whole-layer copy is skipped while the snapshot still matches, so repeated calls cost
    // little.
    if (snapshot_stale)
        copy_entire_buf(*currentLayer(), *backup_layer);
    snapshot_stale = false;
}

void LayeredPainter::beginPress()
{
    press_cursor = history.cursor();
    press_open = true;
}

void LayeredPainter::endPress()
{
    press_open = false;
}

// Restores the layers of an open stroke from the snapshots, then returns the history to where the
// press began. If the press began at position 7 and scrubbed back to 4, it seeks to 7 again. The
// press is closed first, so a second cancel does nothing.
void LayeredPainter::cancelCurrentLayer()
{
    // Fingers that land together cancel before any press: nothing to undo.
    if (!press_open)
        return;
    press_open = false;
    if (stroke_open) {
        stroke_open = false;
        // Both layers a stroke over an alpha layer painted go back.
        copy_entire_buf(*backup_layer, *layers[size_t(stroke.layer)]);
        // A nonzero other marks a stroke that also painted the layer directly below.
        if (stroke.other != 0 && stroke.layer > 0)
            copy_entire_buf(*alpha_backup, *layers[size_t(stroke.layer) - 1]);
        stroke = HistoryStep();
        // The base version is named on purpose: this class's own clearMask would end the stroke as
        // a step instead of discarding it.
        SketchPainter::clearMask();
        alpha_mask->fill(false);
    }
    // An undo scrub's position is undone too.
    seekHistory(press_cursor);
    updateRect(wholeCanvas());
}

void LayeredPainter::copy_entire_buf(SketchPainter& src, SketchPainter& dst)
{
    // Every pixel, also the last one of a raster with an odd pixel count.
    size_t n = size_t(std::max(0, src.width)) * size_t(std::max(0, src.height));
    size_t room = size_t(std::max(0, dst.width)) * size_t(std::max(0, dst.height));
    // Copies as many pixels as the smaller raster holds, and does nothing when a buffer is missing
    // or both are the same painter, since memcpy must not overlap.
    if (src.buf && dst.buf && &src != &dst)
        std::memcpy(dst.buf, src.buf, std::min(n, room) * sizeof(uint16_t));
}

// Uses this stack's size for both, so each raster must hold at least width times height pixels.
void LayeredPainter::exchange_entire_buf(SketchPainter& a, SketchPainter& b)
{
    size_t n = size_t(std::max(0, width)) * size_t(std::max(0, height));
    if (a.buf && b.buf && &a != &b)
        std::swap_ranges(a.buf, a.buf + n, b.buf);
}

// ---------------------------------------------------------------------------
// Pen

void LayeredPainter::setPen(const ZuPen& p, bool to_panel, bool to_layer)
{
    SketchPainter::setPen(p);
    if (to_panel && tool_panel)
        tool_panel->setPen(p);
    if (to_layer && current < layers.size())
        currentLayer()->setPen(p);
}

void LayeredPainter::setPenDensity(int d, bool to_panel, bool to_layer)
{
    SketchPainter::setPenDensity(unsigned(d));
    if (to_panel && tool_panel)
        tool_panel->setPenDensity(d);
    if (to_layer && current < layers.size())
        currentLayer()->setPenDensity(unsigned(d));
}

void LayeredPainter::setPenMethod(int m)
{
    SketchPainter::setPenMethod(m);
    if (tool_panel)
        tool_panel->setPenMethod(m);
}

// Reads the current layer's pen, not the composite's, so a pen set without to_layer does not show
// up here.
ZuPen LayeredPainter::getPen() const
{
    return currentLayer()->pen;
}

int LayeredPainter::getPenMethod() const
{
    return currentLayer()->pen.brush_method;
}

int LayeredPainter::getPenDensity() const
{
    return int(currentLayer()->pen.density);
}

// ---------------------------------------------------------------------------
// Tool panel and the pen information box

void LayeredPainter::panelShowLayer(int i, bool b)
{
    if (tool_panel)
        tool_panel->setShowLayer(i, b);
}

void LayeredPainter::panelActive(int cell, bool b)
{
    if (tool_panel)
        tool_panel->setActive(cell, b);
}

void LayeredPainter::setToolPanelActive(int cell, bool on)
{
    panelActive(cell, on);
}

// With the tools showing, the pen goes to the panel and nothing is drawn. Otherwise a box is
// painted on the composite alone, leaving the layers untouched, so that hideInfo can remove it by
// recompositing.
ZuRect& LayeredPainter::showPenInfo()
{
    if (showing_tools) {
        if (tool_panel)
            tool_panel->setPen(pen);
        return info_rect;
    }
    // The left edge is rounded down to an even column so that the two-pixel fill keeps its
    // pattern: a width of 320 gives 235, then 234.
    info_rect = ZuRect((width - 85) & ~1, 4, 54, 54);
    // Even columns black, odd columns white: the pen shows on either.
    fillRect32(info_rect, 0xFFFF0000u);
    // Column 27 of the box and row 31, which is the top at 4 plus 27, put the footprint in the
    // middle.
    draw_circle(info_rect.x + 27, 31, true);
    // The footprint marks the shared stroke mask as it draws; the box is not a
    // stroke, and marks left there would keep the next stroke's edges from
    // blending inside it.
    int32_t x0 = info_rect.x, y0 = info_rect.y;
    int32_t x1 = info_rect.x + info_rect.w - 1, y1 = info_rect.y + info_rect.h - 1;
    clip_to_this(&x0, &y0, 0);
    clip_to_this(&x1, &y1, 0);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            uint32_t i = uint32_t(get_index(x, y));
            if (i < mask->size)
                mask->set(i, false);
        }
    info_showing = true;
    return info_rect;
}

ZuRect& LayeredPainter::hideInfo()
{
    if (info_showing) {
        updateRect(info_rect);
        info_showing = false;
    }
    return info_rect;
}

std::vector<std::string> LayeredPainter::infoStrings() const
{
    std::vector<std::string> out;
    out.reserve(layers.size() + 1);
    for (size_t i = 0; i < layers.size(); ++i) {
        // The current layer's line starts with a star, the others with a space to keep them
        // aligned.
        std::string line(1, i == current ? '*' : ' ');
        line += layers[i]->infoString();
        out.push_back(line);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Images and the clipboard

PlatformImage LayeredPainter::getUIImageOfCurrentLayer(const ZuRect& r)
{
    return currentLayer()->getUIImage(r);
}

void LayeredPainter::copyClipboard(ZuRect& r, unsigned i)
{
    if (i < layers.size())
        layers[i]->copyClipboard(r);
}

// An index past the top is ignored. The step keeps the block's pixels from before and after the
// paste, so only that area is stored, not the whole layer.
void LayeredPainter::pasteClipboard(ZuPair& pos, unsigned i)
{
    if (i >= layers.size())
        return;
    end_stroke();
    SketchPainter& L = *layers[i];
    const ZuRect block(pos.x, pos.y, clipboard.width, clipboard.height);
    HistoryStep s;
    // Without clipboard pixels there is nothing to undo, so no step is made.
    const bool record = !history.paused() && clipboard.buf;
    if (record) {
        s.kind = StepKind::Paste;
        s.layer = int32_t(i);
        s.current_before = s.current_after = current;
        s.before_pixels = TilePatch::of(L.buf, width, height, block);
    }
    L.pasteClipboard(pos);
    // The snapshot copies the current layer only, so a paste into another layer leaves it valid.
    if (i == current)
        snapshot_stale = true;
    updateRect(pos.x, pos.y, clipboard.width, clipboard.height);
    if (record) {
        s.after_pixels = TilePatch::of(L.buf, width, height, block);
        s.before_pixels.seal();
        s.after_pixels.seal();
        history.push(std::move(s));
    }
}
