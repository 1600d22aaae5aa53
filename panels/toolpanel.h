#pragma once

#include <cstdint>
#include <vector>

#include "core/zupair.h"
#include "core/zupen.h"

class SketchPainter;
class ColorPalette;
struct ResourceImage;

// The strip of buttons drawn over the canvas: the palette strip, nine tool
// buttons, the pen preview (also the color-picker button) and a column of six
// layer indicators. It keeps a pristine picture built once from its image and
// composes the current state (lit cells, indicators, pen dot) on demand. What
// the buttons do is the controller's business.
class ToolPanel {
public:
    // Cell indices. Buttons 3..9 also have a left and a right half
    // (2i + 6 and 2i + 7); layer k's indicator is kLayerIndicator + k.
    enum Cell {
        kPaletteCell = 0,
        kUndoCell = 1,
        kPanelCell = 2,
        kSelectCell = 3,
        kMoveCell = 4,
        kZoomCell = 5,
        kCloudCell = 6,
        kEraserCell = 7,
        kBrushCell = 8,
        kPencilCell = 9,
        kColorPickerCell = 10,
        kLayerCell = 11,
        kLayerIndicator = 26,
    };
    // The halves of buttons kSelectCell .. kPencilCell.
    static constexpr int leftHalf(Cell c) { return 2 * int(c) + 6; }
    static constexpr int rightHalf(Cell c) { return 2 * int(c) + 7; }
    static constexpr int kCells = 32;
    static constexpr int kIndicators = 6;
    // The artwork is drawn on a grid this wide; the cells scale from it.
    static constexpr int kDesignWidth = 480;
    static constexpr int kDesignHeight = 48;
    // Panel rows above the artwork (panel row = image row + kImageTop).
    static constexpr int kImageTop = 12;

    uint16_t* buf = nullptr;
    SketchPainter* painter = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    double ratio = 1.0;
    ZuPen pen;
    int32_t density = 0;
    ColorPalette* palette = nullptr;
    std::vector<ZuRect> cells;
    std::vector<bool> actives;
    std::vector<bool> showings;

    static const char* const ToolPanelFileName;

    // w is the screen width; the panel is never wider than its image.
    explicit ToolPanel(int w);
    ~ToolPanel();
    ToolPanel(const ToolPanel&) = delete;
    ToolPanel& operator=(const ToolPanel&) = delete;

    // name == nullptr means ToolPanelFileName. A missing or undecodable image
    // still gives a plain panel of the same geometry.
    void initialize(const char* name, int w);
    // Builds the picture and the cells from decoded artwork.
    void initialize(const ResourceImage& image, int w);
    void setup_tools();

    ZuPair size() const { return ZuPair(width, height); }
    // The lowest cell index containing (x, y), or -1. Panel coordinates.
    int getIndex(int x, int y) const;
    // In the left half of the zoom, cloud, eraser, brush or pencil button.
    bool isLeftside(int x, int y) const;

    void setActive(int i, bool b);
    void clearSelection();
    void clearSelectionHalf();
    void setShowLayer(int i, bool b);

    void setPen(const ZuPen& p);
    void setPenDensity(int d);
    void setPenMethod(int m);

    // nullptr does nothing; "" shows the palette the settings name.
    void setColorPalette(const char* name);
    void copy_buf();
    // The composed panel, width x height pixels; owned by the panel and valid
    // until the next call.
    uint16_t* infoImage();

    // The artwork drawn when the panel image is missing: same geometry,
    // plain faces.
    static ResourceImage plainImage();
};
