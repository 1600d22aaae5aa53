/*
 * Keeps the view of the canvas, a zoom step and a shift in canvas pixels, and paints the screen
 * from it as 16-bit pixels. A positive zoom enlarges by powers of two, and a negative one averages
 * square blocks of canvas pixels. The methods that move the view change this state, bring the
 * shift into range for the new zoom and mark the screen for redrawing. composeScreen() later reads
 * the same state, drawing the canvas first and the panels over it. Messages take a similar path:
 * notice() queues words, update_info_string() hands them to the view, and a timer clears them.
 */
#include <algorithm>
#include <cstring>

#include "controller/canvascontroller.h"
#include "controller/zuview.h"
#include "core/zucoordinate.h"
#include "layers/layeredpainter.h"
#include "panels/toolpanel.h"
#include "platform/oneshottimer.h"

namespace {

// Screen area that a reduced (or smaller) canvas does not cover.
constexpr uint16_t kUncovered = 0x8420;
constexpr uint16_t kBlack = 0x0000;
// Five bits each of red, green and blue sit at bits 11, 6 and 1, so bit 0 is clear even in white.
constexpr uint16_t kWhite = 0xFFFE;

// Brings v into 0..n-1 for a positive n. The remainder takes the sign of v in C++, so wrap(-3, 10)
// first gets -3 and then 7.
int wrap(int v, int n)
{
    int m = v % n;
    return m < 0 ? m + n : m;
}

}  // namespace

int CanvasController::canvasWidth() const
{
    return painter ? painter->width : 0;
}

int CanvasController::canvasHeight() const
{
    return painter ? painter->height : 0;
}

// Screen to canvas. At zoom 2 with shift_x 10, screen column 13 gives (13 >> 2) + 10 = 13. At zoom
// 0 the point is left as it is, shift included. The result is neither wrapped nor clamped, so it
// may lie off the canvas.
void CanvasController::convert_geometry(int* x, int* y) const
{
    if (zoom > 0) {
        *x = (*x >> zoom) + shift_x;
        *y = (*y >> zoom) + shift_y;
    } else if (zoom < 0) {
        // Multiplied, not shifted left, because a coordinate may be negative.
        int n = -zoom;
        *x = (*x * (1 << n)) + shift_x;
        *y = (*y * (1 << n)) + shift_y;
    }
}

// Canvas to screen. Enlarged, the result is the top left screen pixel of the canvas pixel's
// square: at zoom 2 with shift_x 10, column 13 gives 12. Reduced, 2^n neighbouring columns share
// one screen column.
void CanvasController::disconvert_geometry(int* x, int* y) const
{
    if (zoom > 0) {
        *x = (*x - shift_x) * (1 << zoom);
        *y = (*y - shift_y) * (1 << zoom);
    } else if (zoom < 0) {
        int n = -zoom;
        *x = (*x - shift_x) >> n;
        *y = (*y - shift_y) >> n;
    }
}

void CanvasController::setSize(int w, int h)
{
    set_orientation();
    // Rounds down to a multiple of 16, so 1000 becomes 992. The view size is applied as a minimum
    // afterwards, unrounded, so that the canvas still fills the view.
    w &= ~15;
    h &= ~15;
    painter->setSize(std::max(w, view_width), std::max(h, view_height), 0);
    shift_x = shift_y = 0;
}

void CanvasController::set_orientation()
{
    if (painter)
        painter->setOrientation(0);
}

void CanvasController::adjust_shift()
{
    int cw = canvasWidth(), ch = canvasHeight();
    if (cw <= 0 || ch <= 0)
        return;
    // Enlarged, the view may run past the canvas edge, but the shift stays smaller than the canvas
    // in both directions.
    if (zoom > 0) {
        shift_x = std::clamp(shift_x, 1 - cw, cw - 1);
        shift_y = std::clamp(shift_y, 1 - ch, ch - 1);
    } else {
        // At actual size or reduced, the picture wraps round: on a canvas 640 wide, a shift of -10
        // becomes 630. A shift below -cw stays negative here, and the compositors wrap it again.
        shift_x = (cw + shift_x) % cw;
        shift_y = (ch + shift_y) % ch;
    }
}

// Takes canvas coordinates and puts them in the middle of the view, as far as adjust_shift()
// allows. The zoom must already have its new value.
void CanvasController::set_shift_by_center(int x, int y)
{
    if (zoom >= 0) {
        // Half the view, measured in canvas pixels: at zoom 2 a view 800 wide shows 200 columns,
        // and 800 >> 3 is 100.
        shift_x = x - (view_width >> (zoom + 1));
        shift_y = y - (view_height >> (zoom + 1));
    } else {
        // Half of view_width << n is view_width << (n - 1): at zoom -2, a view 800 wide spans 3200
        // columns, and half is 1600.
        int m = -zoom - 1;
        shift_x = x - (view_width << m);
        shift_y = y - (view_height << m);
    }
    adjust_shift();
}

// Enlarges by one step around canvas point (x, y). The tools are switched off while the zoom
// changes and then put back in the mode they had.
void CanvasController::set_zoom(int x, int y)
{
    int saved_mode = tools_mode;
    hideInfo();
    if (saved_mode != 0) {
        tools_mode = 0;
        painter->setShowingTools(false);
        update_info_rect();
    }
    // A reduced view goes straight to actual size, whether it was at -1 or -4, and the point is
    // not used.
    if (zoom < 0) {
        zoom = 0;
        shift_x = shift_y = 0;
    } else {
        zoom = zoom + 1;
    }
    painter->setToolPanelActive(ToolPanel::kZoomCell, false);
    // At the largest zoom a further call changes no scale but still centres on the new point.
    if (zoom > 3) {
        zoom = 3;
        set_shift_by_center(x, y);
    } else if (zoom != 0) {
        set_shift_by_center(x, y);
    }
    state_.zoom_tap = false;
    if (saved_mode != 0) {
        tools_mode = saved_mode;
        painter->setShowingTools(true);
        update_info_rect();
    }
    view->setNeedsDisplay();
    notice("zoom in");
    full_refresh();
}

void CanvasController::set_unzoom()
{
    // One step at a time, down to -4. While the view stays enlarged, the shift is kept, so the
    // canvas pixel in the top left corner holds its place, not the one in the middle.
    zoom = std::max(zoom - 1, -4);
    if (zoom == 0)
        shift_x = shift_y = 0;
    // Comes after the zoom change because the sign of the zoom decides between clamping and
    // wrapping.
    adjust_shift();
    view->setNeedsDisplay();
    notice("zoom out");
    full_refresh();
}

void CanvasController::setZoom(int steps, int x, int y)
{
    zoom_by(steps, x, y, false);
}

void CanvasController::zoomAround(int steps, int x, int y)
{
    zoom_by(steps, x, y, true);
    // No finger lifts after a wheel or a touchpad pinch to show the words:
    // show them now, where the panels are.
    if (tools_mode != 0)
        update_info_string(false);
}

void CanvasController::panBy(int dx, int dy)
{
    setShift(dx, dy);
    if (tools_mode != 0)
        update_info_string(false);
}

void CanvasController::zoom_by(int steps, int x, int y, bool keep_under)
{
    x = zuClampCoordinate(x);
    y = zuClampCoordinate(y);
    // The steps are limited before they are added, so a huge value cannot overflow the sum.
    int t = std::clamp(zoom + std::clamp(steps, -8, 8), -4, 3);
    // An enlarged view stops at actual size on the way down: zoom 2 with -5 steps gives -3, which
    // becomes 0. Reducing takes another call.
    if (zoom > 0 && t < 0)
        t = 0;
    // Compares with the old zoom, so it has to come before the assignment below.
    notice(t > zoom ? "zoom in" : t < zoom ? "zoom out" : "zoom");
    if (t < 1) {
        zoom = t;
        shift_x = shift_y = 0;
    } else {
        // The canvas pixel under the point is found with the old zoom and shift, before either
        // changes.
        int cx = x, cy = y;
        convert_geometry(&cx, &cy);
        zoom = t;
        // Going from zoom 1 with no shift to zoom 2 at screen column 100, cx is 50 and the new
        // shift is 50 - 25 = 25. Column 100 then shows 25 + 25 = 50 again, unless adjust_shift()
        // has to pull the shift back.
        if (keep_under) {
            // Screen pixel (x, y) shows canvas pixel (x >> zoom) + shift.
            shift_x = cx - (x >> zoom);
            shift_y = cy - (y >> zoom);
            adjust_shift();
        } else {
            set_shift_by_center(cx, cy);
        }
    }
    view->setNeedsDisplay();
    full_refresh();
    update_panels();
}

void CanvasController::setShift(int dx, int dy)
{
    // Panning needs an enlarged view. Otherwise the shift goes back to zero and no message is
    // queued.
    if (zoom < 1) {
        shift_x = shift_y = 0;
        return;
    }
    notice("moving the view");
    // dx and dy are canvas pixels, as the shift is, and are limited before they are added.
    shift_x += zuClampCoordinate(dx);
    shift_y += zuClampCoordinate(dy);
    adjust_shift();
    view->setNeedsDisplay();
    full_refresh();
    update_panels();
}

// Works at every zoom, unlike setShift(): at actual size or reduced, the wrapped shift previews a
// move of the whole picture.
void CanvasController::shift_image(int dx, int dy)
{
    shift_x += dx;
    shift_y += dy;
    adjust_shift();
    full_refresh();
}

namespace {

// Turns a distance on the screen into canvas pixels: 10 becomes 2 at zoom 2 and 40 at zoom -2.
// When enlarged, fractions round down, so -10 becomes -3 at zoom 2.
int scale_displacement(int d, int zoom)
{
    return zoom >= 0 ? (d >> zoom) : d * (1 << -zoom);
}

}  // namespace

void CanvasController::shift_image_by_mouse()
{
    // The difference is taken as from minus to: a move to the right lowers the shift, and the
    // picture follows it to the right.
    shift_image(scale_displacement(from_sx - to_sx, zoom), scale_displacement(from_sy - to_sy, zoom));
}

void CanvasController::set_shift_mode()
{
    state_.picture_move = interaction::toggled(state_.picture_move, interaction::PictureMove::Picture);
    apply_shift_mode();
}

void CanvasController::apply_shift_mode()
{
    const bool on = state_.picture_move == interaction::PictureMove::Picture;
    painter->setToolPanelActive(ToolPanel::kMoveCell, on);
    update_panels();
    // Leaving the mode makes the previewed shift real: it is handed to the layers, then cleared so
    // that it does not count twice. In an enlarged view the shift is a scroll position, and the
    // layers are left alone.
    if (!on && zoom <= 0) {
        ZuPair d(shift_x, shift_y);
        painter->shiftAllLayers(d);
        shift_x = shift_y = 0;
        full_refresh();
        view->setNeedsDisplay();
        notice("picture moved");
    }
    hideInfo();
}

void CanvasController::unset_shift_mode()
{
    if (state_.picture_move == interaction::PictureMove::Picture)
        state_.picture_move = interaction::PictureMove::None;
    apply_unset_shift_mode();
}

// Leaves the mode without moving the picture. At zoom 0 or below the previewed shift is dropped
// instead of going to shiftAllLayers(); an enlarged view keeps its scroll position.
void CanvasController::apply_unset_shift_mode()
{
    painter->setToolPanelActive(ToolPanel::kMoveCell, false);
    update_panels();
    if (zoom <= 0) {
        shift_x = shift_y = 0;
        full_refresh();
    }
    hideInfo();
}

void CanvasController::set_layer_shift_mode()
{
    state_.picture_move = interaction::toggled(state_.picture_move, interaction::PictureMove::Layer);
    apply_layer_shift_mode();
}

void CanvasController::apply_layer_shift_mode()
{
    const bool on = state_.picture_move == interaction::PictureMove::Layer;
    painter->setToolPanelActive(ToolPanel::kMoveCell, on);
    update_panels();
    if (!on)
        painter->fixShiftCurrentLayer(true);
    hideInfo();
}

void CanvasController::unset_layer_shift_mode()
{
    if (state_.picture_move == interaction::PictureMove::Layer)
        state_.picture_move = interaction::PictureMove::None;
    apply_unset_layer_shift_mode();
}

// Gives the layer's shift up, where apply_layer_shift_mode() fixes it when the mode is switched
// off. The whole view is redrawn, since dragging refreshed no more than a window around the
// pointer.
void CanvasController::apply_unset_layer_shift_mode()
{
    painter->setToolPanelActive(ToolPanel::kMoveCell, false);
    update_panels();
    painter->unshiftCurrentLayer();
    full_refresh();
    hideInfo();
}

void CanvasController::layer_shift_image_by_mouse()
{
    layer_shift_image(scale_displacement(from_sx - to_sx, zoom), scale_displacement(from_sy - to_sy, zoom));
}

void CanvasController::layer_shift_image(int dx, int dy)
{
    // The window is recomposited by the stack, so it must lie in the canvas too.
    ZuRect bounds(0, 0, std::min(view_width, canvasWidth()), std::min(view_height, canvasHeight()));
    // A 200 by 200 window around the pointer keeps dragging quick. With to_x at 50 it covers
    // columns 0 to 149.
    ZuRect r = bounds & ZuRect(to_x - 100, to_y - 100, 200, 200);
    // With the pointer far outside, the layer still shifts, with an all-zero rectangle to
    // recomposite.
    if (r.isEmpty())
        r = ZuRect(0, 0, 0, 0);
    ZuPair d(dx, dy);
    painter->shiftCurrentLayer(d, r);
    updateView(r);
}

void CanvasController::full_refresh()
{
    updateView(ZuRect(0, 0, view_width, view_height));
}

void CanvasController::composeScreen(const ZuRect& r0, uint16_t* out, size_t stride) const
{
    // After this cut, out[0] stands for the corner of r, not of r0. stride counts pixels, not
    // bytes.
    const ZuRect r = r0 & ZuRect(0, 0, view_width, view_height);
    if (r.isEmpty() || !out)
        return;
    compose_canvas(r, zoom, shift_x, shift_y, out, stride);
    if (tools_mode == 0)
        return;
    // Panel pictures are copied over the picture as they were last drawn.
    auto over = [&](const ShownPanel& panel) {
        // Both offsets start from the overlap: if r begins at column 100 and the panel at 80,
        // copying starts at column 20 of the panel and column 0 of out.
        const ZuRect a = panel.rect & r;
        if (!panel.pixels || a.isEmpty())
            return;
        for (int y = a.y; y < a.y + a.h; ++y)
            std::memcpy(out + size_t(y - r.y) * stride + size_t(a.x - r.x),
                        panel.pixels + size_t(y - panel.rect.y) * size_t(panel.rect.w) + size_t(a.x - panel.rect.x),
                        size_t(a.w) * sizeof(uint16_t));
    };
    if (tool_panel)
        over(shown_tools);
    if (optional_panel == kColorPanelShown) {
        over(shown_color);
    } else if (optional_panel == kLoupePanelShown && painter) {
        const ZuRect a = optional_rect & r;
        if (!a.isEmpty()) {
            // The loupe is drawn from the canvas itself, with a zoom and shift of its own, so it
            // needs no stored picture.
            compose_canvas(a, loupe_zoom, loupe_shift_x, loupe_shift_y,
                           out + size_t(a.y - r.y) * stride + size_t(a.x - r.x), stride);
            compose_loupe_frame(r, out, stride);
        }
    }
}

void CanvasController::compose_canvas(const ZuRect& r, int z, int sx, int sy, uint16_t* out, size_t stride) const
{
    if (z == 0)
        compose_canvas_nozoom(r, sx, sy, out, stride);
    else if (z > 0)
        compose_canvas_zoom(r, z, sx, sy, out, stride);
    else
        compose_canvas_unzoom(r, z, sx, sy, out, stride);
}

void CanvasController::compose_canvas_nozoom(const ZuRect& r, int sx, int sy, uint16_t* out, size_t stride) const
{
    const int cw = canvasWidth(), ch = canvasHeight();
    const uint16_t* src = cw > 0 && ch > 0 && painter ? painter->buf : nullptr;
    // The view moves in whole pixel pairs.
    sx &= ~1;
    const int x_end = r.x + r.w;
    const int x_in = std::min(x_end, cw);  // past the last column the canvas covers
    for (int y = r.y; y < r.y + r.h; ++y) {
        // Moved back by r.x so that the row can be indexed by screen column.
        uint16_t* row = out + size_t(y - r.y) * stride - r.x;
        int x = r.x;
        if (y < ch && src) {
            const uint16_t* srow = src + size_t(wrap(y + sy, ch)) * size_t(cw);
            // Copies runs up to the canvas edge, then goes on from column 0. With cw 640 and sx
            // 600, the first run is 40 pixels and the next starts at the left edge.
            while (x < x_in) {
                const int cx = wrap(x + sx, cw);
                const int n = std::min(x_in - x, cw - cx);
                std::memcpy(row + x, srow + cx, size_t(n) * sizeof(uint16_t));
                x += n;
            }
        }
        for (; x < x_end; ++x)
            row[x] = kUncovered;
    }
}

void CanvasController::compose_canvas_zoom(const ZuRect& r, int z, int sx, int sy, uint16_t* out,
                                           size_t stride) const
{
    const int cw = canvasWidth(), ch = canvasHeight();
    const uint16_t* src = cw > 0 && ch > 0 && painter ? painter->buf : nullptr;
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint16_t* row = out + size_t(y - r.y) * stride - r.x;
        // An enlarged view does not wrap: rows and columns beyond the canvas are filled by
        // outside_pixel().
        const int py = (y >> z) + sy;
        const bool row_in = src && py >= 0 && py < ch;
        const uint16_t* srow = row_in ? src + size_t(py) * size_t(cw) : nullptr;
        for (int x = r.x; x < r.x + r.w; ++x) {
            const int px = (x >> z) + sx;
            row[x] = (row_in && px >= 0 && px < cw) ? srow[px] : outside_pixel(x);
        }
    }
}

// Averages channel sums over 4^n pixels: with n = 1, reds of 31, 31, 30 and 30 add up to 122, and
// 122 >> 2 is 30. The sums passed in are changed.
uint16_t CanvasController::pack_each_color(unsigned long& r, unsigned long& g, unsigned long& b, int n)
{
    r >>= 2 * n;
    g >>= 2 * n;
    b >>= 2 * n;
    return uint16_t((r & 31) << 11 | (g & 31) << 6 | (b & 31) << 1);
}

void CanvasController::compose_canvas_unzoom(const ZuRect& r, int z, int sx0, int sy0, uint16_t* out,
                                             size_t stride) const
{
    const int cw = canvasWidth(), ch = canvasHeight();
    const uint16_t* src = cw > 0 && ch > 0 && painter ? painter->buf : nullptr;
    const int n = -z;
    const int k = 1 << n;
    // The preview of a pending picture shift moves in whole source words.
    const int sx = sx0 & ~(2 * k - 1);
    const int sy = sy0 & ~(k - 1);
    // The last screen column with canvas under it: 650 columns at zoom -2 give 649 >> 2 = 162.
    // Without a canvas, -1 leaves the whole area uncovered.
    const int last_x = cw > 0 ? (cw - 1) >> n : -1;
    const int last_y = ch > 0 ? (ch - 1) >> n : -1;
    for (int y = r.y; y < r.y + r.h; ++y) {
        uint16_t* row = out + size_t(y - r.y) * stride - r.x;
        for (int x = r.x; x < r.x + r.w; ++x) {
            if (x > last_x || y > last_y || !src) {
                row[x] = kUncovered;
                continue;
            }
            int bx = wrap(k * x + sx, cw);
            int by = wrap(k * y + sy, ch);
            unsigned long rs = 0, gs = 0, bs = 0;
            // Reads k * k canvas pixels for one screen pixel, 256 of them at zoom -4.
            for (int j = 0; j < k; ++j) {
                // Each coordinate wraps on its own, so odd-sized canvases stay in bounds.
                const uint16_t* srow = src + size_t(wrap(by + j, ch)) * size_t(cw);
                for (int i = 0; i < k; ++i) {
                    uint16_t p = srow[wrap(bx + i, cw)];
                    rs += (p >> 11) & 31;
                    gs += (p >> 6) & 31;
                    bs += (p >> 1) & 31;
                }
            }
            row[x] = pack_each_color(rs, gs, bs, n);
        }
    }
}

void CanvasController::updateView(const ZuRect& r)
{
    view->setNeedsDisplayInRect(float(r.x), float(r.y), float(r.w), float(r.h));
}

void CanvasController::updateRect(const ZuRect& r)
{
    updateView(r);
}

void CanvasController::update_info_string(bool)
{
    if (!pending_info)
        return;
    int x = tools_rect.w / 2 + tools_rect.x - 10;
    int y = tools_rect.y;
    view->info_string = *pending_info;
    view->info_string_pt = ZuPointF{float(x), float(y)};
    // True while the waiting words are still those notice() queued. Other words get no timer and
    // stay until replaced. It must be worked out before both are cleared.
    const bool passing = !pending_notice.empty() && *pending_info == pending_notice;
    pending_info.reset();
    pending_notice.clear();
    // Counted even for words that do not fade, so that an older timer cannot clear them.
    ++notice_count;
    if (passing)
        fade_later(&view->info_string, &notice_count);
}

// words and count are read again when the timer fires, so both must outlive it. The count is
// copied now: if 4 was copied and newer words have made it 5, the callback leaves them alone.
void CanvasController::fade_later(std::optional<std::string>* words, const unsigned* count, double seconds)
{
    if (!notice_timer)
        return;
    notice_timer->schedule(seconds, [this, words, count, shown = *count] {
        // Only if nothing newer took their place meanwhile.
        if (shown != *count || !*words)
            return;
        words->reset();
        view->setNeedsDisplay();
        if (refreshed)
            refreshed();
    });
}

// Queues words without showing them; a second call before update_info_string() replaces the first.
void CanvasController::notice(const std::string& words)
{
    pending_info = words;
    pending_notice = words;
}

void CanvasController::show_label(const std::string& words)
{
    view->btn_info_string = words;
    view->setNeedsDisplay();
    // Raised before fade_later() copies it, or the label's own timer would find a mismatch and
    // leave it up.
    ++label_count;
    fade_later(&view->btn_info_string, &label_count);
}

void CanvasController::show_notice(const std::string& words)
{
    if (!view)
        return;
    view->notice_string = words;
    // Above a tool panel along the bottom, where the palette would hide it.
    view->notice_bottom = tools_mode == 2 ? float(tools_rect.y) : 0.0f;
    view->setNeedsDisplay();
    ++report_count;
    fade_later(&view->notice_string, &report_count, kReportSeconds);
}

// Empty while the loupe is not on screen, and then no cell is drawn. A panel of 300 by 200 gives
// 200 / 8 = 25, made even as 24.
ZuRect CanvasController::loupe_close_rect() const
{
    if (optional_panel != kLoupePanelShown || tools_mode == 0 || optional_rect.isEmpty())
        return ZuRect();
    // A corner cell in proportion to the panel, large enough to hit.
    const int side = std::clamp(std::min(optional_rect.w, optional_rect.h) / 8, 16, 32) & ~1;
    return ZuRect(optional_rect.x + optional_rect.w - side, optional_rect.y, side, side) & optional_rect;
}

void CanvasController::compose_loupe_frame(const ZuRect& r, uint16_t* out, size_t stride) const
{
    const ZuRect panel = optional_rect & ZuRect(0, 0, view_width, view_height);
    if (panel.isEmpty())
        return;
    auto fill = [&](const ZuRect& f, uint16_t c) {
        // Cut to both the panel and the area being drawn, so callers may pass shapes that stick
        // out. The width is held at zero or more because a negative one would turn into a huge
        // count.
        const ZuRect a = f & panel & r;
        for (int y = a.y; y < a.y + a.h; ++y)
            std::fill_n(out + size_t(y - r.y) * stride + size_t(a.x - r.x), size_t(std::max(a.w, 0)), c);
    };
    // Black outside, white inside: the edge shows on any picture.
    auto frame = [&](const ZuRect& f, uint16_t c) {
        fill(ZuRect(f.x, f.y, f.w, 1), c);
        fill(ZuRect(f.x, f.y + f.h - 1, f.w, 1), c);
        fill(ZuRect(f.x, f.y, 1, f.h), c);
        fill(ZuRect(f.x + f.w - 1, f.y, 1, f.h), c);
    };
    frame(panel, kBlack);
    frame(ZuRect(panel.x + 1, panel.y + 1, panel.w - 2, panel.h - 2), kWhite);

    const ZuRect cell = loupe_close_rect() & panel;
    if (cell.isEmpty())
        return;
    fill(cell, kWhite);
    frame(cell, kBlack);
    // The cross, two pixels thick, a quarter of the cell in from its sides.
    const int m = cell.w / 4, n = cell.w - 2 * m;
    // In a cell 24 wide, m is 6 and n is 12: the first row fills columns 6-7 and 16-17, and the
    // last 17-18 and 5-6.
    for (int i = 0; i < n; ++i) {
        fill(ZuRect(cell.x + m + i, cell.y + m + i, 2, 1), kBlack);
        fill(ZuRect(cell.x + cell.w - m - 2 - i, cell.y + m + i, 2, 1), kBlack);
    }
}

void CanvasController::close_loupe_panel()
{
    if (optional_panel != kLoupePanelShown)
        return;
    // Copied first, so that the area to redraw does not depend on what update_info_rect() does
    // with optional_rect.
    const ZuRect was = optional_rect;
    optional_panel = kNoPanel;
    state_.finger = interaction::Finger::Up;
    reset_points();
    update_info_rect();
    // The panel's pixels give way to the picture under them.
    updateView(was);
    update_panels();
    view->setNeedsDisplay();
}
