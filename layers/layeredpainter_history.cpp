// The history of the whole picture: every change as a step, applied back
// and forth through the same code that made it.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/constants.h"
#include "core/signalpool.h"
#include "layers/layeredpainter.h"

namespace {

// Red takes bits 16 to 23, green 8 to 15 and blue 0 to 7, so a color fits the same int64_t as the
// other settings: (1, 2, 3) becomes 66051. The channels must lie in 0..255, or they would run into
// each other.
int64_t packed(const ZuColor& c)
{
    return int64_t(c.red) << 16 | int64_t(c.green) << 8 | int64_t(c.blue);
}

// Undoes packed(): each channel is shifted down and masked to 8 bits, so 66051 gives (1, 2, 3)
// again.
ZuColor unpacked(int64_t v)
{
    return ZuColor(int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255));
}

// The shift that takes d back; apply_step uses it to undo both kinds of shift step.
ZuPair minus(const ZuPair& d)
{
    return ZuPair(-d.x, -d.y);
}

} // namespace

// Reads any layer field as one integer, so that a step can hold its old and new value in the same
// two members whatever the field. The index is not checked here; apply_step checks it before it
// calls set_setting.
int64_t LayeredPainter::setting(int i, LayerField f) const
{
    const SketchPainter& L = *layers[size_t(i)];
    switch (f) {
    case LayerField::Showing:
        return L.showing ? 1 : 0;
    case LayerField::Alpha:
        return int64_t(L.alpha);
    case LayerField::Method:
        return L.composition_method;
    case LayerField::Paper:
        return packed(L.paper_color);
    }
    return 0;
}

// The inverse of setting(): casts the integer back to the field's type and hands it to that
// field's setter.
void LayeredPainter::set_setting(int i, LayerField f, int64_t v)
{
    switch (f) {
    case LayerField::Showing:
        setShowing(i, v != 0);
        break;
    case LayerField::Alpha:
        setLayerAlpha(i, int(v));
        break;
    case LayerField::Method:
        setCompositionMethod(i, int(v));
        break;
    case LayerField::Paper:
        // The caller sets the composite's paper too, then recomposites once.
        layers[size_t(i)]->setPaperColor(unpacked(v));
        break;
    }
}

// Called once the change is made: the new value is read from the layer, while the old one must be
// passed in because it is already gone.
void LayeredPainter::record_setting(int i, LayerField f, int64_t before)
{
    // Undo, redo and replay hold a Pause while they work, so settings they put back do not become
    // new steps.
    if (history.paused())
        return;
    const int64_t after = setting(i, f);
    // A slider dragged on, or a switch tapped back, amends the step it made.
    if (history.coalescable()) {
        // Only the newest step is amended, and only for the same layer and field. Its before is
        // kept: alpha dragged 200, 180, 150 is one step from 200 to 150, and dragging on to 200
        // retracts it.
        HistoryStep& last = history.at(history.cursor() - 1);
        if (last.kind == StepKind::LayerSetting && last.layer == i && last.other == int32_t(f)) {
            last.after = after;
            last.color = paper_color;
            if (last.after == last.before && last.color == last.composite_paper_before)
                history.retract();
            else
                history.amend();
            return;
        }
    }
    // Tested only after the merge above, so a setting that did not change adds no step of its own.
    if (after == before)
        return;
    HistoryStep s;
    s.kind = StepKind::LayerSetting;
    s.layer = i;
    s.other = int32_t(f);
    s.before = before;
    s.after = after;
    s.color = paper_color;
    s.composite_paper_before = paper_color;
    s.current_before = s.current_after = current;
    history.push(std::move(s));
}

// Paints the recorded segments again with the pen stored in each record, through the same
// paint_segment as replayPart. A pen-up record paints nothing but clears the masks, so the
// segments after it start afresh.
void LayeredPainter::replay_stroke(const HistoryStep& s)
{
    // Each stroke starts and ends with a clear mask, as when it was drawn.
    SketchPainter::clearMask();
    alpha_mask->fill(false);
    for (const pen_stroke& r : s.records) {
        if (r.isPenUp()) {
            SketchPainter::clearMask();
            alpha_mask->fill(false);
        } else {
            paint_segment(uint32_t(s.layer), r.pen, r.x0, r.y0, r.x1, r.y1);
        }
    }
    SketchPainter::clearMask();
    alpha_mask->fill(false);
}

// Does one step, or takes it back, and returns false if it cannot be applied to the present
// layers. It neither records nor moves the cursor; callers pause the history first and move the
// cursor only on success.
bool LayeredPainter::apply_step(const HistoryStep& s, bool forward)
{
    if (!forward && !s.undoable)
        return false;
    const auto valid = [this](int i) { return i >= 0 && i < numOfLayers(); };
    // Selects layer c, or the last one if there are fewer: c = 3 with three layers lands on 2.
    const auto land_on = [this](uint32_t c) {
        setLayer(int(std::min<uint32_t>(c, uint32_t(numOfLayers() - 1))));
    };
    switch (s.kind) {
    case StepKind::Stroke: {
        // A nonzero s.other means the stroke also changed the layer below, so layer 0 cannot have
        // such a stroke.
        if (!valid(s.layer) || (s.other != 0 && s.layer == 0))
            return false;
        SketchPainter& L = *layers[size_t(s.layer)];
        // True while backup_layer still matches the current layer. It must be read before
        // painting, since the stroke changes the layer but not the backup.
        const bool mirrored = uint32_t(s.layer) == current && !snapshot_stale;
        if (forward) {
            replay_stroke(s);
            // Bringing just the stroke's own tiles over keeps the backup in step. A step that
            // cannot be undone is not relied on for its tiles, so the whole backup is marked stale
            // instead.
            if (mirrored && s.undoable)
                s.before_pixels.copyTiles(L.buf, backup_layer->buf);
            else if (uint32_t(s.layer) == current)
                snapshot_stale = true;
        } else {
            if (!s.before_pixels.restore(L.buf, width, height))
                return false;
            // The layer below gets its own saved tiles back, as the stroke had altered it too.
            if (s.other != 0)
                s.before_alpha.restore(layers[size_t(s.layer) - 1]->buf, width, height);
            if (mirrored)
                s.before_pixels.restore(backup_layer->buf, width, height);
        }
        // Only the saved tiles need recompositing; without them the extent is unknown and the
        // whole canvas is taken.
        updateRect(s.undoable ? (s.before_pixels.bounds() | s.before_alpha.bounds()) : wholeCanvas());
        return true;
    }
    case StepKind::FillLayer:
    case StepKind::Paste: {
        if (!valid(s.layer))
            return false;
        SketchPainter& L = *layers[size_t(s.layer)];
        if (!forward) {
            // Fill and paste are undone alike, from the saved pixels. Forward, a fill is computed
            // again from its color while a paste is copied from after_pixels.
            if (!s.before_pixels.restore(L.buf, width, height))
                return false;
        } else if (s.kind == StepKind::FillLayer) {
            pen.setPaperColor(s.color);
            L.fill(s.color);
        } else if (!s.after_pixels.restore(L.buf, width, height)) {
            return false;
        }
        if (uint32_t(s.layer) == current)
            snapshot_stale = true;
        updateRect(wholeCanvas());
        return true;
    }
    case StepKind::Clear:
    case StepKind::Open: {
        // A step with no picture on the side asked for, such as the before side of an origin,
        // fails here and leaves the canvas alone.
        const auto& p = forward ? s.picture_after : s.picture_before;
        return p && setPicture(*p);
    }
    case StepKind::InsertLayers:
        if (forward) {
            if (!addLayers(s.other))
                return false;
        } else {
            // At least one layer must remain: undoing an insertion of 2 is refused when only 2
            // layers exist.
            if (numOfLayers() <= s.other)
                return false;
            for (int k = 0; k < s.other; ++k)
                deleteLayer(numOfLayers() - 1);
        }
        land_on(forward ? s.current_after : s.current_before);
        return true;
    case StepKind::DeleteLayer:
        if (forward) {
            if (!valid(s.layer) || numOfLayers() <= 1)
                return false;
            deleteLayer(s.layer);
        } else {
            // s.layer may equal the present count, since the deleted layer can have been the last;
            // valid() would refuse that. The range is tested first, so no layer is added for a bad
            // index.
            if (s.layer < 0 || s.layer > numOfLayers() || !addLayers(1))
                return false;
            // The new layer is at the end and goes to its old index before its settings and pixels
            // are filled in.
            exchangeLayers(numOfLayers() - 1, s.layer);
            SketchPainter& L = *layers[size_t(s.layer)];
            L.composition_method = s.deleted.method;
            L.alpha = s.deleted.alpha;
            L.setPaperColor(s.deleted.paper);
            L.setShowing(s.deleted.showing);
            s.before_pixels.restore(L.buf, width, height);
            updateRect(wholeCanvas());
        }
        land_on(forward ? s.current_after : s.current_before);
        return true;
    case StepKind::MoveLayer:
        if (!valid(s.layer) || !valid(s.other))
            return false;
        // Undo passes the two indices in reverse order.
        if (forward)
            exchangeLayers(s.layer, s.other);
        else
            exchangeLayers(s.other, s.layer);
        land_on(forward ? s.current_after : s.current_before);
        return true;
    case StepKind::LayerSetting:
        if (!valid(s.layer))
            return false;
        set_setting(s.layer, LayerField(s.other), forward ? s.after : s.before);
        if (LayerField(s.other) == LayerField::Paper) {
            // The qualified call sets the composite's own paper, where set_setting has set only
            // the layer's.
            SketchPainter::setPaperColor(forward ? s.color : s.composite_paper_before);
            updateRect(wholeCanvas());
        }
        // Every layer's settings are reported again, as after any change.
        setLayer(int(current));
        return true;
    case StepKind::ShiftLayer:
        if (!valid(s.layer))
            return false;
        shift_layer(*layers[size_t(s.layer)], forward ? s.d : minus(s.d));
        updateRect(wholeCanvas());
        return true;
    case StepKind::ShiftPicture:
        // All indices are checked before the first layer moves, so a refused step leaves no
        // picture half shifted.
        for (uint32_t i : s.moved)
            if (!valid(int(i)))
                return false;
        for (uint32_t i : s.moved)
            shift_layer(*layers[i], forward ? s.d : minus(s.d));
        updateRect(wholeCanvas());
        return true;
    }
    return false;
}

// Steps below the cursor are applied. With the cursor at 5, undo takes back step 4 and leaves the
// cursor at 4; a redo then applies step 4 again.
bool LayeredPainter::undo(std::string* what)
{
    end_stroke();
    // A layer being moved lands where it is first: the undo takes the move back.
    if (currentLayer()->shift.x != 0 || currentLayer()->shift.y != 0)
        fixShiftCurrentLayer(true);
    if (!history.canUndo())
        return false;
    const HistoryStep& s = history.at(history.cursor() - 1);
    bool ok;
    {
        // The pause ends with this block, before the cursor is moved.
        PictureHistory::Pause pause(history);
        ok = apply_step(s, false);
    }
    if (!ok)
        return false;
    // Described while s still refers to the step just undone, before the history is told of the
    // move.
    if (what)
        *what = describeStep(s);
    history.moved(history.cursor() - 1, false);
    return true;
}

bool LayeredPainter::redo(std::string* what)
{
    end_stroke();
    // A pending move is settled before canRedo() is asked, so the answer reflects the history as
    // it stands afterwards.
    if (currentLayer()->shift.x != 0 || currentLayer()->shift.y != 0)
        fixShiftCurrentLayer(true);
    if (!history.canRedo())
        return false;
    const HistoryStep& s = history.at(history.cursor());
    bool ok;
    {
        PictureHistory::Pause pause(history);
        ok = apply_step(s, true);
    }
    if (!ok)
        return false;
    if (what)
        *what = describeStep(s);
    history.moved(history.cursor() + 1, true);
    return true;
}

// Applies a step that is not yet in the history, then hands it over. On failure s has not been
// moved from and the history is unchanged.
bool LayeredPainter::replayStep(HistoryStep&& s)
{
    end_stroke();
    {
        PictureHistory::Pause pause(history);
        if (!apply_step(s, true))
            return false;
    }
    history.adopt(std::move(s));
    return true;
}

// Replays records from up to, but not including, to, so a long stroke can be shown in pieces. The
// parts must come in order, starting at 0, because the masks carry over between calls. The step is
// not added to the history.
bool LayeredPainter::replayPart(const HistoryStep& s, size_t from, size_t to, ZuRect* dirty)
{
    PictureHistory::Pause pause(history);
    if (s.kind != StepKind::Stroke) {
        // Other steps cannot be divided: the call with from 0 does the whole step and later ones
        // do nothing.
        if (from != 0)
            return true;
        end_stroke();
        *dirty = wholeCanvas();
        return apply_step(s, true);
    }
    if (s.layer < 0 || s.layer >= numOfLayers() || (s.other != 0 && s.layer == 0))
        return false;
    // A caller may pass any large to; the clamp also lets the end of the stroke be recognized
    // below.
    to = std::min(to, s.records.size());
    // Masks are cleared where the stroke starts and ends, as when it was
    // drawn, and kept between the parts.
    if (from == 0) {
        end_stroke();
        SketchPainter::clearMask();
        alpha_mask->fill(false);
    }
    for (size_t i = from; i < to; ++i) {
        const pen_stroke& r = s.records[i];
        if (r.isPenUp()) {
            SketchPainter::clearMask();
            alpha_mask->fill(false);
        } else {
            // The dirty rectangle grows by m on each side: with pen width 10, m is 6, and a
            // segment from x 20 to 30 covers 14 to 36, 23 pixels wide.
            paint_segment(uint32_t(s.layer), r.pen, r.x0, r.y0, r.x1, r.y1);
            // The rectangle a live segment recomposites.
            const int m = int(r.pen.width() / 2 + 1);
            *dirty = *dirty | (ZuRect(std::min(r.x0, r.x1) - m, std::min(r.y0, r.y1) - m,
                                      std::abs(r.x1 - r.x0) + 2 * m + 1, std::abs(r.y1 - r.y0) + 2 * m + 1) &
                               wholeCanvas());
        }
    }
    if (to == s.records.size()) {
        SketchPainter::clearMask();
        alpha_mask->fill(false);
    }
    // The backup is not updated part by part, so it is marked stale for the current layer.
    if (uint32_t(s.layer) == current)
        snapshot_stale = true;
    return true;
}

// Walks one step at a time to position n, clamped to what the history still holds. A step that
// fails ends the walk, so the cursor may stop short of n.
void LayeredPainter::seekHistory(size_t n)
{
    n = std::clamp(n, history.floor(), history.end());
    while (history.cursor() > n && undo()) {
    }
    while (history.cursor() < n && redo()) {
    }
}

void LayeredPainter::undo(unsigned f)
{
    const size_t span = history.end() - history.floor();
    // f is a fraction in 65536ths, from the floor at 0 to the end at 65536; larger values count as
    // 65536. With a span of 10, 32768 gives 5 steps above the floor. The 64-bit product keeps the
    // multiplication from overflowing.
    seekHistory(history.floor() + size_t((uint64_t(span) * std::min(f, 65536u)) >> 16));
}

// States and pixels are pushed in pairs, so one index serves both; setPicture refuses an image
// where the counts differ.
PictureImage LayeredPainter::snapshotPicture() const
{
    PictureImage p;
    p.width = width;
    p.height = height;
    p.current = current;
    p.paper = paper_color;
    for (const SketchPainter* L : layers) {
        p.states.push_back(LayerState{L->composition_method, L->alpha, L->paper_color, L->showing});
        p.pixels.push_back(TilePatch::sealedWhole(L->buf, width, height));
    }
    return p;
}

bool LayeredPainter::setPicture(const PictureImage& p)
{
    const int n = int(p.states.size());
    if (n < 1 || p.pixels.size() != p.states.size())
        return false;
    PictureHistory::Pause pause(history);
    end_stroke();
    // The size comes first, since the pixels below are restored at the canvas's width and height.
    if ((p.width != width || p.height != height) && !resize(p.width, p.height))
        return false;
    if (numOfLayers() < n && !addLayers(n - numOfLayers()))
        return false;
    while (numOfLayers() > n)
        deleteLayer(numOfLayers() - 1);
    for (int i = 0; i < n; ++i) {
        SketchPainter& L = *layers[size_t(i)];
        const LayerState& st = p.states[size_t(i)];
        L.composition_method = st.method;
        L.alpha = st.alpha;
        L.setPaperColor(st.paper);
        L.setShowing(st.showing);
        // A PictureImage holds no shift, so one left from the old picture must not move the
        // restored pixels.
        L.shift = ZuPair(0, 0);
        p.pixels[size_t(i)].restore(L.buf, width, height);
        SignalPool::alphaChanged(i, int(st.alpha));
    }
    SketchPainter::setPaperColor(p.paper);
    // Adding and deleting layers may have changed the selection, so it is set from the image, held
    // within 0..n-1.
    current = std::min<uint32_t>(p.current, uint32_t(n - 1));
    setLayer(int(current));
    snapshot_stale = true;
    updateRect(wholeCanvas());
    return true;
}

// Records the present picture as a starting point, with an after side only; apply_step cannot take
// it back.
void LayeredPainter::recordOrigin(StepKind kind)
{
    end_stroke();
    HistoryStep s;
    s.kind = kind;
    s.current_before = s.current_after = current;
    s.picture_after = std::make_shared<PictureImage>(snapshotPicture());
    history.pushOrigin(std::move(s));
}

// Runs change() as a single step, with the whole picture kept from before and after. If change()
// fails, nothing is pushed.
bool LayeredPainter::recordWholePicture(StepKind kind, const std::function<bool()>& change,
                                        std::shared_ptr<const std::vector<uint8_t>> making)
{
    end_stroke();
    // Inside another paused operation the change is just made, without the cost of two snapshots.
    if (history.paused())
        return change();
    HistoryStep s;
    s.kind = kind;
    s.current_before = current;
    s.picture_before = std::make_shared<PictureImage>(snapshotPicture());
    bool ok;
    {
        // Steps that change() would record itself are held back, as the two snapshots already
        // cover them.
        PictureHistory::Pause pause(history);
        ok = change();
    }
    if (!ok)
        return false;
    s.picture_after = std::make_shared<PictureImage>(snapshotPicture());
    s.current_after = current;
    s.making = std::move(making);
    history.push(std::move(s));
    return true;
}
