#include "panels/toolpanel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/sketchpainter.h"
#include "panels/colorpalette.h"
#include "platform/platformlog.h"
#include "platform/resourceimage.h"

const char* const ToolPanel::ToolPanelFileName = "brindlefen_toolpanel.tiff";

namespace {

// Pixels of the composed picture.
constexpr uint16_t kShownLayer = 0xFFE0; // pale yellow
constexpr uint16_t kHiddenLayer = 0xFFFF; // white
// Black in even columns, white in odd ones: the pen dot shows on either.
constexpr uint32_t kPreviewPattern = 0xFFFF0000u;

int ceil_div(int v, double ratio)
{
    return int(std::ceil(v / ratio));
}

int floor_div(int v, double ratio)
{
    return int(std::floor(v / ratio));
}

// Left edge of tool button i (1..9) on the design grid.
int design_x(int i)
{
    return 1 + 48 * (i - 1);
}

} // namespace

ToolPanel::ToolPanel(int w)
{
    initialize(ToolPanelFileName, w);
}

ToolPanel::~ToolPanel()
{
    delete[] buf;
    delete painter;
    delete palette;
}

void ToolPanel::initialize(const char* name, int w)
{
    if (!name)
        name = ToolPanelFileName;
    std::optional<ResourceImage> image = loadResourceImage(name);
    if (!image) {
        platform::nslogf("cannot open image %s\n", name);
        image = plainImage();
    }
    initialize(*image, w);
}

void ToolPanel::initialize(const ResourceImage& image, int w)
{
    const int iw = image.width;
    const int ih = image.height;
    platform::nslogf("ToolPanel::initialize: %d %d\n", iw, ih);

    width = std::min(iw, w) & ~1;
    height = ih + kImageTop;

    delete[] buf;
    delete painter;
    buf = new uint16_t[size_t(width) * size_t(height)];
    // Building a raster sizes the shared stroke mask to it; a panel built
    // after the canvas must not shrink the mask the canvas strokes rely on.
    SketchPainter::useThreadScratch();
    const uint32_t mask_bits = SketchPainter::mask->size;
    painter = new SketchPainter(width, height, 0);
    if (SketchPainter::mask->size < mask_bits)
        SketchPainter::mask->fill(false, mask_bits);

    ratio = iw > width ? double(iw) / double(width) : 1.0;
    platform::nslogf("ToolPanel::initialize() ratio %f\n", ratio);

    // Rows above the artwork show outside the palette strip only (the top of
    // the layer column); give them the artwork's corner color.
    const uint8_t* corner = image.rgb.data() + size_t(iw - 1) * 3;
    std::fill(buf, buf + size_t(kImageTop) * size_t(width),
              SketchPainter::pack_color(ZuColor(corner[0], corner[1], corner[2])));

    // Nearest neighbour horizontally, rows as they are.
    for (int i = 0; i < ih; ++i) {
        uint16_t* dst = buf + size_t(i + kImageTop) * size_t(width);
        const uint8_t* row = image.rgb.data() + size_t(i) * size_t(iw) * 3;
        for (int j = 0; j < width; ++j) {
            const uint8_t* p = row + size_t(std::floor(j * ratio)) * 3;
            dst[j] = SketchPainter::pack_color(ZuColor(p[0], p[1], p[2]));
        }
    }

    setup_tools();
    setColorPalette("");
}

void ToolPanel::setup_tools()
{
    cells.assign(kCells, ZuRect(0, 0, 0, 0));
    cells[kPaletteCell] = ZuRect(0, 0, floor_div(460, ratio), 29);

    delete palette;
    palette = new ColorPalette(uint32_t(cells[kPaletteCell].w), uint32_t(cells[kPaletteCell].h));

    const int bw = floor_div(44, ratio);
    const int hw = bw / 2;
    for (int i = kUndoCell; i <= kPencilCell; ++i) {
        const int x = ceil_div(design_x(i), ratio);
        cells[i] = ZuRect(x, 32, bw, 24);
        if (i >= kSelectCell) {
            cells[2 * i + 6] = ZuRect(x, 32, hw, 24);
            cells[2 * i + 7] = ZuRect(x + hw, 32, hw, 24);
        }
    }

    cells[kColorPickerCell] = ZuRect(ceil_div(432, ratio), 30, floor_div(29, ratio), 29);
    const int lx = ceil_div(461, ratio);
    const int lw = floor_div(19, ratio);
    cells[kLayerCell] = ZuRect(lx, 0, lw, 60);
    for (int k = 0; k < kIndicators; ++k)
        cells[kLayerIndicator + k] = ZuRect(lx, 52 - 8 * k, lw, 8);

    actives.assign(kCells, false);
    showings.assign(kIndicators, false);
}

int ToolPanel::getIndex(int x, int y) const
{
    for (int i = 0; i < int(cells.size()); ++i)
        if (cells[i].contains(x, y))
            return i;
    return -1;
}

bool ToolPanel::isLeftside(int x, int y) const
{
    static const int lefts[] = {leftHalf(kZoomCell), leftHalf(kCloudCell), leftHalf(kEraserCell),
                                leftHalf(kBrushCell), leftHalf(kPencilCell)};
    for (int i : lefts)
        if (i < int(cells.size()) && cells[i].contains(x, y))
            return true;
    return false;
}

void ToolPanel::setActive(int i, bool b)
{
    if (i < 0 || i >= int(actives.size()))
        return;
    actives[i] = b;
}

void ToolPanel::clearSelection()
{
    static const int infos[] = {kCloudCell, kEraserCell, kBrushCell, kPencilCell, kSelectCell};
    for (int i : infos)
        setActive(i, false);
}

void ToolPanel::clearSelectionHalf()
{
    static const int infos[] = {leftHalf(kCloudCell),  rightHalf(kCloudCell),  leftHalf(kEraserCell),
                                rightHalf(kEraserCell), leftHalf(kBrushCell),  rightHalf(kBrushCell),
                                leftHalf(kPencilCell),  rightHalf(kPencilCell), leftHalf(kMoveCell),
                                rightHalf(kMoveCell),   leftHalf(kSelectCell), rightHalf(kSelectCell)};
    for (int i : infos)
        setActive(i, false);
}

void ToolPanel::setShowLayer(int i, bool b)
{
    if (i < 0 || i >= int(showings.size()))
        return;
    showings[i] = b;
}

void ToolPanel::setPen(const ZuPen& p)
{
    pen = p;
    painter->setPen(p);
}

void ToolPanel::setPenDensity(int d)
{
    density = d;
    painter->setPenDensity(unsigned(d));
}

void ToolPanel::setPenMethod(int m)
{
    painter->setPenMethod(m);
}

void ToolPanel::setColorPalette(const char* name)
{
    if (!name)
        return;
    palette->setImage(name);

    const ZuRect r = cells[kPaletteCell];
    if (r.w <= 0 || r.h <= 0)
        return;
    std::vector<uint16_t> strip(size_t(r.w) * size_t(r.h));
    palette->infoImage(strip.data());
    // An image narrower than the design grid gives a strip wider than the panel.
    const int n = std::min(r.w, width - r.x);
    for (int row = 0; row < r.h && r.y + row < height && n > 0; ++row)
        std::memcpy(buf + size_t(r.y + row) * size_t(width) + r.x, strip.data() + size_t(row) * size_t(r.w),
                    size_t(n) * sizeof(uint16_t));
}

void ToolPanel::copy_buf()
{
    // A screen under two pixels wide leaves a panel without pixels, and a work
    // raster that could not be allocated has none either: nothing to copy.
    uint16_t* work = painter ? painter->frameBuffer() : nullptr;
    if (!work || !buf || width <= 0 || height <= 0)
        return;
    std::memcpy(work, buf, size_t(width) * size_t(height) * sizeof(uint16_t));
}

uint16_t* ToolPanel::infoImage()
{
    copy_buf();

    for (int k = 0; k < kIndicators; ++k)
        painter->fillRect16(cells[kLayerIndicator + k], showings[k] ? kShownLayer : kHiddenLayer);

    for (int i = 0; i < kCells; ++i)
        if (actives[i])
            painter->invertRect(cells[i]);

    const ZuRect& preview = cells[kColorPickerCell];
    painter->fillRect32(preview, kPreviewPattern);
    SketchPainter::clearMask();
    const int cx = preview.x + preview.w / 2;
    const int cy = preview.y + preview.h / 2;
    // The stroke primitives trust their point to lie inside the raster, which
    // only an image smaller than the design grid could break.
    if (cx < width && cy < height)
        painter->drawPoint(cx, cy);
    SketchPainter::clearMask();

    // An armed picker: only the top half inverted, so the dot stays readable.
    if (actives[kColorPickerCell])
        painter->invertRect(preview.x, preview.y, preview.w, preview.h / 2);

    return painter->frameBuffer();
}
