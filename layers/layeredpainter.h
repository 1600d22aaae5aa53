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
#include "platform/platformimage.h"

class ToolPanel;
class UndoPainter;

// The picture being painted: a stack of layer rasters, one of them current,
// composited into this object's own raster (the composite), which is what
// the canvas controller copies to the screen.
class LayeredPainter : public SketchPainter {
public:
    std::vector<SketchPainter*> layers;  // index 0 is the bottom layer; never empty
    SketchPainter* backup_layer = nullptr;      // snapshot at the last checkpoint; shift scratch
    SketchPainter* old_backup_layer = nullptr;  // the snapshot before that one
    UndoPainter* undo_painter = nullptr;
    uint32_t current = 0;
    ToolPanel* tool_panel = nullptr;  // not owned
    ZuRect info_rect;
    bool info_showing = false;
    bool showing_tools = false;
    std::vector<int32_t> sqrt_tbl;  // pen density -> density on an alpha layer

    // Second stroke mask, swapped in while a stroke also paints an alpha layer.
    static ZuBitArray* alpha_mask;

    // The stack made last and still alive; nothing in the program reads it.
    static LayeredPainter* latest;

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
    void backupCurrentLayer();
    // Called as every press begins: the snapshot a cancelled press goes back
    // to is brought up to date when something changed the layer without
    // taking one (undo, redo, an undo scrub, the Undo tap, a fill, a shift),
    // and the history position is noted.
    void beginPress();
    // Called as every press ends with its finger's release.
    void endPress();
    // Back to the picture and the history position the press began with.
    void cancelCurrentLayer();
    void exchangeCurrentLayer();
    // The history starts afresh from the current layer as it is.
    void restartHistory();
    // Where the history stands: records shown of records kept.
    struct HistoryMark {
        uint32_t shown = 0, kept = 0;
        bool operator==(const HistoryMark&) const = default;
    };
    HistoryMark historyMark() const;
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
    void clearMask();
    // One stroke back or forward on the current layer; false when there was
    // none to undo or redo.
    bool undo();
    bool redo();
    void undo(unsigned f);
    void shiftAllLayers(ZuPair& d);
    ZuPair shiftCurrentLayer(ZuPair& d, ZuRect& r);
    void unshiftCurrentLayer();
    void fixShiftCurrentLayer(bool reset_history);

    ZuRect wholeCanvas() const { return ZuRect(0, 0, width, height); }

private:
    // Writes the current layer from the history (rebuild gets its buffer).
    void from_history(const std::function<void(uint16_t*)>& rebuild);
    // The snapshot no longer shows the current layer as a press would find it.
    bool snapshot_stale = false;
    uint32_t press_index = 0;
    bool press_open = false;
    bool validIndex(int i) const { return i >= 0 && i < numOfLayers(); }
    SketchPainter* currentLayer() const { return layers[current]; }
    // Tool panel calls; a stack without a panel simply has nothing to light.
    void panelShowLayer(int i, bool b);
    void panelActive(int cell, bool b);
};
