#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/zucolor.h"
#include "core/zupair.h"
#include "core/zupen.h"
#include "engine/sketchpainter.h"
#include "engine/zubitarray.h"
#include "layers/picturehistory.h"
#include "platform/platformimage.h"

class ToolPanel;

// The picture being painted: a stack of layer rasters, one of them current,
// composited into this object's own raster (the composite), which is what
// the canvas controller copies to the screen.
class LayeredPainter : public SketchPainter {
public:
    std::vector<SketchPainter*> layers;  // index 0 is the bottom layer; never empty
    // The current layer as the last stroke left it (what a cancelled stroke
    // goes back to and a finished one is compared with); shift scratch.
    SketchPainter* backup_layer = nullptr;
    // The same for the alpha layer below, while a stroke paints it too.
    SketchPainter* alpha_backup = nullptr;
    // Every change of the picture, undoable and redoable.
    PictureHistory history;
    uint32_t current = 0;
    ToolPanel* tool_panel = nullptr;  // not owned
    ZuRect info_rect;
    bool info_showing = false;
    bool showing_tools = false;
    std::vector<int32_t> sqrt_tbl;  // pen density -> density on an alpha layer

    // Second stroke mask, swapped in while a stroke also paints an alpha
    // layer; each thread's own, like the first.
    static thread_local ZuBitArray* alpha_mask;

    // The stack this thread made last and still alive; nothing in the
    // program reads it.
    static thread_local LayeredPainter* latest;

    LayeredPainter(int width, int height);
    ~LayeredPainter();
    LayeredPainter(const LayeredPainter&) = delete;
    LayeredPainter& operator=(const LayeredPainter&) = delete;

    void setSize(int width, int height, int orientation);
    // Every raster of the stack at a new size, all or none: false, and the
    // stack as it was, when they cannot all be had. The layers come out as
    // plain paper; the caller puts the pixels in.
    bool resize(int width, int height);
    void setOrientation(int o);

    // Layers
    int numOfLayers() const { return int(layers.size()); }
    // Adds a layer on top, or reports false (the stack as it was) when its
    // raster cannot be allocated: a layer without one cannot be composited.
    bool createLayer();
    // Adds count layers on top, all or none.
    bool addLayers(int count);
    void deleteLayer(int n);
    void deleteCurrentLayer() { deleteLayer(int(current)); }
    void exchangeLayers(int from, int to);
    void clear();
    void setLayer(int n);

    // Per-layer settings
    void setCompositionMethod(int i, int m);
    void setCompositionMethod(int m) { setCompositionMethod(int(current), m); }
    void setLayerAlpha(int i, int a);
    void setLayerAlpha(int a) { setLayerAlpha(int(current), a); }
    void setShowing(int i, bool b);
    bool getShowing(int i) const;
    void setPaperColor(ZuColor c);
    void setPaperColor(int i, ZuColor c);
    void fill(const ZuColor& c, bool all);

    // Snapshots
    // Ends a stroke in progress (it becomes a step) and brings the snapshot
    // up to date.
    void backupCurrentLayer();
    // Called as every press begins: notes where the history stands.
    void beginPress();
    // Called as every press ends with its finger's release.
    void endPress();
    // Back to the picture and the history position the press began with: a
    // stroke in progress is taken off both layers it painted.
    void cancelCurrentLayer();
    // Where the history stands: steps applied of steps kept.
    struct HistoryMark {
        size_t shown = 0, kept = 0;
        bool operator==(const HistoryMark&) const = default;
    };
    HistoryMark historyMark() const { return {history.cursor(), history.end()}; }
    static void copy_entire_buf(SketchPainter& src, SketchPainter& dst);
    void exchange_entire_buf(SketchPainter& a, SketchPainter& b);

    // Pen (the stack's pen is the composite's own pen)
    void setPen(const ZuPen& p, bool to_panel, bool to_layer);
    void setPenDensity(int d, bool to_panel, bool to_layer);
    void setPenMethod(int m);
    ZuPen getPen() const;
    int getPenMethod() const;
    int getPenDensity() const;

    // Tool panel and the pen information box
    void setToolPanel(ToolPanel* p) { tool_panel = p; }
    void setToolPanelActive(int cell, bool on);
    void setShowingTools(bool b) { showing_tools = b; }
    ZuRect& showPenInfo();
    ZuRect& hideInfo();
    std::vector<std::string> infoStrings() const;

    // Other
    PlatformImage getUIImageOfCurrentLayer(const ZuRect& r);
    void copyClipboard(ZuRect& r, unsigned i);
    void pasteClipboard(ZuPair& pos, unsigned i);

    // Compositing: every method reads the composite and one layer over the
    // pair-widened region of r and writes the composite.
    void updateRect(const ZuRect& r);
    void updateRect(int x, int y, int w, int h) { updateRect(ZuRect(x, y, w, h)); }
    void update_rect_copy(const uint16_t* src, const ZuRect& r);
    void update_rect_min(const uint16_t* below, const uint16_t* layer, const ZuRect& r);
    void update_rect_max(const uint16_t* below, const uint16_t* layer, const ZuRect& r);
    void update_rect_mul(const uint16_t* below, const uint16_t* layer, const ZuRect& r);
    void update_rect_screen(const uint16_t* below, const uint16_t* layer, const ZuRect& r);
    void update_rect_col(const uint16_t* below, const uint16_t* layer, const ZuRect& r);
    void update_rect_sat(const uint16_t* below, const uint16_t* layer, const ZuRect& r);
    void update_rect_dodge(const uint16_t* below, const uint16_t* layer, const ZuRect& r);
    void update_rect_mask(const uint16_t* below, const uint16_t* mask_layer, const uint16_t* above,
                          const ZuRect& r);
    void update_rect_normal(SketchPainter* below, SketchPainter* layer, const ZuRect& r);
    static uint16_t update_over16(uint16_t d, uint16_t s, uint16_t t, unsigned w);
    void update_rect_clipboard();

    // Strokes, undo, redo, shifting
    // Draws a segment on the current layer and, with update, recomposites
    // around it; returns the canvas rectangle recomposited (empty when none).
    ZuRect drawLine(int x0, int y0, int x1, int y1, bool update);
    void draw_line_with_alpha(int x0, int y0, int x1, int y1, SketchPainter* layer,
                              SketchPainter* alpha_layer);
    // Ends a stroke in progress: it becomes a step of the history.
    void clearMask();
    // One step of the history back or forward, on whatever layer it changed;
    // false when there was none. what gets the step's description.
    bool undo(std::string* what = nullptr);
    bool redo(std::string* what = nullptr);
    // To a fraction (in 1/65536) of the undoable history.
    void undo(unsigned f);
    // To the position where cursor() is n (within floor .. end).
    void seekHistory(size_t n);
    // Applies a step brought back from the journal and appends it with its
    // id; false (nothing appended) when it does not apply.
    bool replayStep(HistoryStep&& s);
    // Draws records [from, to) of a stroke step, or the whole of any other
    // step when from is 0, without recording it: a replay that shows a step
    // as it was made, a part at a time. The strokes are not recomposited:
    // *dirty grows by what they changed, as drawing them live would have
    // recomposited (other steps recomposite what they change and give the
    // whole canvas). False when the step does not apply to the picture as it
    // stands.
    bool replayPart(const HistoryStep& s, size_t from, size_t to, ZuRect* dirty);
    // A stack drawn away from the screen (a time-lapse): the floating block
    // belongs to the stack on screen and is never shown here.
    void drawOffscreen() { shows_clipboard = false; }
    void shiftAllLayers(ZuPair& d);
    ZuPair shiftCurrentLayer(ZuPair& d, ZuRect& r);
    void unshiftCurrentLayer();
    // The move of the current layer is done: with record, it becomes a step.
    void fixShiftCurrentLayer(bool record);

    // Whole pictures: what the stack is now, and putting one in its place.
    PictureImage snapshotPicture() const;
    bool setPicture(const PictureImage& p);
    // Runs change (which may build a whole new picture) as one step of kind;
    // nothing is recorded when change returns false.
    bool recordWholePicture(StepKind kind, const std::function<bool()>& change,
                            std::shared_ptr<const std::vector<uint8_t>> making = {});
    // The picture as it is starts the history's record of its making (kind:
    // Clear for a new picture, Open for one brought back).
    void recordOrigin(StepKind kind);

    ZuRect wholeCanvas() const { return ZuRect(0, 0, width, height); }

private:
    // The snapshot no longer shows the current layer as a stroke would find it.
    bool snapshot_stale = false;
    bool shows_clipboard = true;
    size_t press_cursor = 0;
    bool press_open = false;
    // The stroke being drawn: its layer, whether it paints the alpha layer
    // below too, and its records.
    bool stroke_open = false;
    HistoryStep stroke;
    void begin_stroke(bool alpha_path);
    void end_stroke();
    void paint_segment(uint32_t layer, const ZuPen& p, int x0, int y0, int x1, int y1);
    bool alpha_path(uint32_t layer) const;
    bool apply_step(const HistoryStep& s, bool forward);
    void replay_stroke(const HistoryStep& s);
    void set_setting(int layer, LayerField f, int64_t v);
    int64_t setting(int layer, LayerField f) const;
    void record_setting(int layer, LayerField f, int64_t before);
    void shift_layer(SketchPainter& L, ZuPair d);
    bool validIndex(int i) const { return i >= 0 && i < numOfLayers(); }
    SketchPainter* currentLayer() const { return layers[current]; }
    // Tool panel calls; a stack without a panel simply has nothing to light.
    void panelShowLayer(int i, bool b);
    void panelActive(int cell, bool b);
};
