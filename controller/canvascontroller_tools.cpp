/*
 * Switches the canvas between pencil, brush, eraser and cloud, and changes the width, density and
 * colour of the pen in use. current_pen points at one of the controller's own pens, and the
 * painter receives it through setPen, so a change has to reach both. Setters for tool, width and
 * density return early during a stroke; otherwise they fill drawn_rect and pending_info before
 * calling update_info_rect. color_tool remembers whether pencil (0) or brush (1) was chosen last,
 * which decides where a new colour goes.
 */
#include <string>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "engine/sketchpainter.h"
#include "layers/layeredpainter.h"
#include "panels/toolpanel.h"
#include "platform/platformlog.h"

namespace {

// The values on the information line, each with its name, so that the line
// reads on its own. The dot between two values is U+00B7 (UTF-8).
constexpr char kBetween[] = " \xC2\xB7 ";

std::string width_words(int w)
{
    return "width " + std::to_string(w);
}

}  // namespace

void CanvasController::set_pencil()
{
    if (stroke_in_progress())
        return;
    current_pen = &pencil_pen;
    // current_pen must already point at the new tool, because set_pen_width writes through it.
    // With link_widths on, this also spreads the chosen pen's width to the other linked pens.
    set_pen_width(int(current_pen->width()));
    tool_panel->clearSelection();
    tool_panel->setActive(ToolPanel::kPencilCell, true);
    painter->setPenMethod(kPencilMethod);
    painter->setPen(*current_pen, true, false);
    drawn_rect = painter->showPenInfo();
    pending_info = width_words(int(current_pen->width()));
    update_info_rect();
    color_tool = 0;
}

void CanvasController::set_brush()
{
    if (stroke_in_progress())
        return;
    current_pen = &brush_pen;
    set_pen_width(int(current_pen->width()));
    tool_panel->clearSelection();
    tool_panel->setActive(ToolPanel::kBrushCell, true);
    painter->setPenMethod(kBrushMethod);
    painter->setPen(*current_pen, true, false);
    drawn_rect = painter->showPenInfo();
    // set_pen_width has already put the width alone into pending_info, so the longer text has to
    // be set after it. Width 12 with density 128 gives "width 12 · density 128".
    pending_info = width_words(int(current_pen->width())) + kBetween + "density " + std::to_string(current_pen->density);
    update_info_rect();
    color_tool = 1;
}

// Leaves color_tool alone, so a colour chosen while erasing goes to whichever of pencil and brush
// was used last.
void CanvasController::set_eraser()
{
    if (stroke_in_progress())
        return;
    // Erasing paints the paper of the layer it is selected on.
    eraser_pen.setColor(painter->layers[painter->current]->paper_color);
    current_pen = &eraser_pen;
    set_pen_width(int(current_pen->width()));
    tool_panel->clearSelection();
    tool_panel->setActive(ToolPanel::kEraserCell, true);
    painter->setPenMethod(kEraserMethod);
    painter->setPen(*current_pen, true, false);
    drawn_rect = painter->showPenInfo();
    pending_info = width_words(int(current_pen->width()));
    update_info_rect();
}

void CanvasController::set_cloud()
{
    if (stroke_in_progress())
        return;
    current_pen = &cloud_pen;
    set_pen_width(int(current_pen->width()));
    tool_panel->clearSelection();
    tool_panel->setActive(ToolPanel::kCloudCell, true);
    painter->setPenMethod(kCloudWideMethod);
    painter->setPen(*current_pen, true, false);
    drawn_rect = painter->showPenInfo();
    pending_info =
        width_words(int(current_pen->width())) + kBetween + "cloud density " + std::to_string(cloud_pen.cloud_density);
    update_info_rect();
}

// Changes just the panel's half-cell marking; unlike set_brush_mode, it selects no pen and leaves
// the painter as it is.
void CanvasController::set_pencil_mode(bool left)
{
    if (stroke_in_progress())
        return;
    tool_panel->clearSelectionHalf();
    tool_panel->setActive(left ? ToolPanel::leftHalf(ToolPanel::kPencilCell) : ToolPanel::rightHalf(ToolPanel::kPencilCell), true);
}

void CanvasController::set_eraser_mode(bool left)
{
    if (stroke_in_progress())
        return;
    tool_panel->clearSelectionHalf();
    tool_panel->setActive(left ? ToolPanel::leftHalf(ToolPanel::kEraserCell) : ToolPanel::rightHalf(ToolPanel::kEraserCell), true);
}

void CanvasController::set_brush_mode(bool left)
{
    if (stroke_in_progress())
        return;
    // Has to run first: it lights the whole brush cell, and the two clears below remove that so
    // that just the chosen half is lit.
    set_brush();
    tool_panel->clearSelection();
    tool_panel->clearSelectionHalf();
    tool_panel->setActive(left ? ToolPanel::leftHalf(ToolPanel::kBrushCell) : ToolPanel::rightHalf(ToolPanel::kBrushCell), true);
}

void CanvasController::set_cloud_mode(bool left)
{
    if (stroke_in_progress())
        return;
    set_cloud();
    tool_panel->clearSelection();
    tool_panel->clearSelectionHalf();
    tool_panel->setActive(left ? ToolPanel::leftHalf(ToolPanel::kCloudCell) : ToolPanel::rightHalf(ToolPanel::kCloudCell), true);
}

void CanvasController::set_pen_width(int w)
{
    if (stroke_in_progress())
        return;
    // A width out of range is ignored and the old one stays, whereas the density setters clamp.
    if (w < kMinPenWidth || w > kMaxPenWidth)
        return;
    // Linked widths are shared by pencil, brush and cloud, but the eraser keeps its own: a new
    // width set while erasing changes the eraser alone.
    if (link_widths && current_pen != &eraser_pen) {
        pencil_pen.setWidth(unsigned(w));
        brush_pen.setWidth(unsigned(w));
        cloud_pen.setWidth(unsigned(w));
    } else {
        current_pen->setWidth(unsigned(w));
    }
    painter->setPen(*current_pen, true, false);
    drawn_rect = painter->showPenInfo();
    pending_info = width_words(w);
    update_info_rect();
}

void CanvasController::set_pen_density(int d)
{
    if (stroke_in_progress())
        return;
    // Clamped while still signed, since -5 cast to unsigned would wrap to a huge density. Here -5
    // becomes 0 and 300 becomes 256.
    if (d < 0)
        d = 0;
    if (d > 256)
        d = 256;
    painter->setPenDensity(d, true, false);
    current_pen->density = unsigned(d);
    painter->setPen(*current_pen, true, false);
    drawn_rect = painter->showPenInfo();
    pending_info = "density " + std::to_string(current_pen->density);
    update_info_rect();
}

void CanvasController::set_cloud_density(int d)
{
    if (stroke_in_progress())
        return;
    if (d < 0)
        d = 0;
    // The cloud's top value is 255, one less than the limit in set_pen_density.
    if (d > 255)
        d = 255;
    painter->setCloudDensity(unsigned(d));
    // A method that draws nothing: the panel preview stays blank until the
    // stack's pen is set again, at the latest at the next release.
    painter->setPenMethod(6);
    cloud_pen.cloud_density = unsigned(d);
    pending_info = "cloud density " + std::to_string(d);
    drawn_rect = painter->showPenInfo();
    update_info_rect();
}

void CanvasController::set_antialias(bool b)
{
    painter->setAntialias(b);
    current_pen->antialias = b;
}

void CanvasController::set_pressure(bool b)
{
    if (stroke_in_progress())
        return;
    // Stored in the controller's pen alone; the painter is handed that pen at the next setPen
    // call.
    current_pen->pressure = b;
}

void CanvasController::getColor(unsigned short p)
{
    // The tool is set twice. The first call points current_pen at the pencil or brush, so that the
    // colour doesn't land in the eraser or cloud pen; the second passes the recoloured pen to the
    // painter. With the cloud selected after the brush, color_tool is still 1, so the brush takes
    // the colour and becomes the current tool.
    if (color_tool == 1)
        set_brush();
    else
        set_pencil();
    current_pen->setColor(SketchPainter::unpack_color(p));
    if (color_tool == 1)
        set_brush();
    else
        set_pencil();
}

void CanvasController::pick_color(const ZuPair& p)
{
    tool_panel->setActive(ToolPanel::kColorPickerCell, false);
    ZuColor c = view->getColorAtX(p.x, p.y);
    if (color_tool == 1)
        set_brush();
    else
        set_pencil();
    // Follows the same two-step pattern as getColor, and also brings color_panel in line with the
    // picked colour.
    current_pen->setColor(c);
    color_panel.setColor(c);
    if (color_tool == 1)
        set_brush();
    else
        set_pencil();
    state_.pick = false;
}

void CanvasController::set_pen_color_dlg(ZuColor) {}

void CanvasController::setUserPalette()
{
    platform::nslog("canvas::setUserPalette");
    if (!tool_panel)
        return;
    tool_panel->setColorPalette("");
    // Comes after the palette change, so that the size and image are fetched from the updated
    // panel.
    update_panel_rect(tool_panel->size(), tool_panel->infoImage());
}

void CanvasController::getPenProperties()
{
    // Read before any tool setter runs, because those call setPenMethod and would replace the
    // value. The eraser's method selects the pencil, and a method with no branch below leaves
    // current_pen unchanged.
    int m = painter->getPenMethod();
    if (m == kPencilMethod || m == kEraserMethod)
        set_pencil();
    else if (m == kBrushMethod)
        set_brush();
    else if (m == kCloudWideMethod)
        set_cloud();
    ZuPen q = painter->getPen();
    current_pen->setWidth(q.width());
    current_pen->setColor(q.color());
    set_pen_density(painter->getPenDensity());
    painter->setPen(*current_pen, true, false);
}
