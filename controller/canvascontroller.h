#pragma once

#include <memory>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "controller/canvasinput.h"
#include "controller/interaction.h"
#include "controller/persist_keys.h"
#include "controller/timelapse.h"
#include "core/zucolor.h"
#include "core/zupair.h"
#include "core/zupen.h"
#include "layers/layeredpainter.h"
#include "panels/colorpanel.h"
#include "panels/layerpanel.h"

class ZuView;
class ZuLoupe;
class ToolPanel;
class KeyedArchiver;
class OneShotTimer;
class HistoryJournal;
namespace persist {
struct StoredPicture;
}
namespace platform {
struct RGBAImage;
}

// The central object between the views and the paint engine: it receives
// single-finger canvas events in screen pixels, keeps the interaction state,
// maps screen to canvas through zoom and view origin, composes what the
// screen shows and marks what changed, selects tools and pens, and runs the
// panels, the loupe panel and the copy and paste. What a finger is doing is
// one private state (controller/interaction.h) that only the event routing
// changes; the views and dialogs read and write the pens, panels and view
// fields directly.
class CanvasController : public CanvasInput {
public:
    enum OptionalPanel { kNoPanel = 0, kColorPanelShown = 2, kLayerPanelShown = 3, kLoupePanelShown = 4 };

    static constexpr double autosave_interval = 60.0;

    // Names of the entries of the working state and of saved documents.
    static constexpr const char* kNumOfLayersKey = persist::kNumOfLayersKey;
    static constexpr const char* kImageWidthKey = persist::kImageWidthKey;
    static constexpr const char* kImageHeightKey = persist::kImageHeightKey;
    static constexpr const char* kCompositionMethodKeyI = persist::kCompositionMethodKeyI;
    static constexpr const char* kPaperAlphaKeyI = persist::kPaperAlphaKeyI;
    static constexpr const char* kPaperRedKeyI = persist::kPaperRedKeyI;
    static constexpr const char* kPaperGreenKeyI = persist::kPaperGreenKeyI;
    static constexpr const char* kPaperBlueKeyI = persist::kPaperBlueKeyI;
    static constexpr const char* kPixelsKeyI = persist::kPixelsKeyI;
    static constexpr const char* kPencilKey = persist::kPencilKey;
    static constexpr const char* kBrushKey = persist::kBrushKey;
    static constexpr const char* kEraserKey = persist::kEraserKey;
    static constexpr const char* kCloudKey = persist::kCloudKey;
    static constexpr const char* kCurrentLayerIndexKey = persist::kCurrentLayerIndexKey;
    // A move longer than this (squared screen pixels) starts a new segment.
    static constexpr int kJumpLimit2 = 20000;

    double last_save_time = 0.0;
    ZuView* view = nullptr;
    ZuLoupe* loupe = nullptr;
    int view_width = 0, view_height = 0;
    ZuPen pencil_pen;
    ZuPen brush_pen;
    ZuPen eraser_pen;
    ZuPen cloud_pen;
    ZuPen* current_pen = nullptr;
    LayeredPainter* painter = nullptr;
    ToolPanel* tool_panel = nullptr;
    ColorPanel color_panel;
    LayerPanel layer_panel;
    bool layer_dirty = true;
    // The press on Undo has scrubbed: its release takes no further step.
    bool undo_scrubbed = false;
    // The history kept in the state store as it is made; none while the
    // store cannot be written (a replay, a read-only folder).
    std::unique_ptr<HistoryJournal> journal;
    // Set while the journal cannot write, so the user is told once.
    bool journal_failing = false;
    // Opens the journal and brings back what it holds beyond the picture
    // just loaded or made (base: a HistoryJournal::Base).
    void open_journal(int base);
    // Tells the user when recent strokes stop being kept, and when they are kept again.
    void check_journal();
    ZuRect drawn_rect;
    ZuRect optional_rect;
    int zoom = 0;
    int shift_x = 0, shift_y = 0;
    int loupe_shift_x = 0, loupe_shift_y = 0;
    int loupe_zoom = 1;
    ZuRect tools_rect;
    int tools_mode = 1;
    int optional_panel = kNoPanel;
    int color_tool = 0;
    // Nothing in the interface sets these two; both start off.
    bool link_widths = false;
    bool pen_per_layer = false;

    // Seams to the platform, replaceable by tests. `clock` gives absolute time in
    // seconds; `press_timer` (not owned; none until the shell sets one) runs the
    // half-second timer of every press; `save_current_layer` is what the
    // autosave check runs.
    std::function<double()> clock;
    OneShotTimer* press_timer = nullptr;
    // Told when a finger has held a tool-panel button still until the press
    // timer ran out (its press taken back, a pen held chosen); the shell
    // opens the pen settings then.
    std::function<void()> tools_long_pressed;
    // How far (screen pixels) a finger may stray from its press and still
    // be held still.
    static constexpr int kLongPressSlop = 8;
    // Takes away words that only report what just happened (the undo label,
    // "zoom", "loupe", ...) a moment later; none: they stay until replaced.
    // `refreshed` tells the shell the screen changed outside any input.
    OneShotTimer* notice_timer = nullptr;
    std::function<void()> refreshed;
    static constexpr double kNoticeSeconds = 1.5;
    // A report of a save or an export stays longer: it may name a folder.
    static constexpr double kReportSeconds = 4.0;
    std::function<void()> save_current_layer;

    // Alerts for the user ("file error" and the like). The shell shows each
    // with its title, its message and one button that dismisses it, then
    // takes it off the list; alert_posted, when set, tells it a new one came.
    // Alerts posted before the shell is listening (at start-up) wait here.
    // An alert may instead offer buttons of its own: the shell then shows
    // those and calls chosen with the index of the one pressed.
    struct AlertRequest {
        std::string title;
        std::string message;
        std::vector<std::string> buttons;
        std::function<void(int)> chosen;
    };
    std::vector<AlertRequest> alerts;
    std::function<void()> alert_posted;

    explicit CanvasController(ZuView* view);
    ~CanvasController() override;
    // Makes this controller the one the hub's canvas signals reach (the constructor does).
    void attachToHub();
    CanvasController(const CanvasController&) = delete;
    CanvasController& operator=(const CanvasController&) = delete;

    // What the finger is doing now.
    const interaction::State& interaction() const { return state_; }
    // A Pencil drag that ended on the left half keeps that half lit until the next stroke.
    bool pencilHalfLit() const { return pencil_half_lit; }
    // Puts the controller in a state a gesture would have left it in.
    void setInteractionForTesting(const interaction::State& s) { state_ = s; }

    // Core and input dispatch
    void setupPainter();
    void mousePressEvent(const ZuPair& p, ZuPressure pressure = std::nullopt) override;
    void mouseMoveEvent(const ZuPair& p, ZuPressure pressure = std::nullopt) override;
    void mouseReleaseEvent(const ZuPair& p, ZuPressure pressure = std::nullopt) override;
    void mousePressEventCancelled() override;
    // What the touch view reads.
    ZuRect toolsRect() const override { return tools_rect; }
    ZuRect optionalRect() const override { return optional_rect; }
    unsigned penWidth() const override { return current_pen->width(); }
    bool followsPressure() const override;
    int zoomLevel() const override { return zoom; }
    void tapping();
    void undoOneStep() override;
    // One step back (or forward), its label shown.
    void step_history(bool back);
    void redoOneStep() override;
    void clearImage(bool dirty);
    void clearCurrentLayer();
    void layerChanged(int index);
    void hideInfo();
    void autosave_check();

    // View geometry and screen refresh
    void convert_geometry(int* x, int* y) const;
    void disconvert_geometry(int* x, int* y) const;
    int canvasWidth() const;
    int canvasHeight() const;
    void setSize(int w, int h);
    void set_orientation();
    void set_zoom(int x, int y);
    void set_unzoom();
    void setZoom(int steps, int x, int y) override;
    void zoomAround(int steps, int x, int y) override;
    void panBy(int dx, int dy) override;
    void setShift(int dx, int dy) override;
    void adjust_shift();
    void set_shift_by_center(int x, int y);
    void shift_image(int dx, int dy);
    void shift_image_by_mouse();
    void set_shift_mode();
    void unset_shift_mode();
    void set_layer_shift_mode();
    void unset_layer_shift_mode();
    void layer_shift_image(int dx, int dy);
    void layer_shift_image_by_mouse();
    // What the screen shows in r (inside the view): the picture at the view's
    // zoom and origin with the panels over it, written into out, rows
    // `stride` pixels apart. The view asks for it at paint time.
    void composeScreen(const ZuRect& r, uint16_t* out, size_t stride) const;
    // The picture alone in r at zoom z with origin (sx, sy), as the view or
    // the loupe panel shows it.
    void compose_canvas(const ZuRect& r, int z, int sx, int sy, uint16_t* out, size_t stride) const;
    void compose_canvas_nozoom(const ZuRect& r, int sx, int sy, uint16_t* out, size_t stride) const;
    void compose_canvas_zoom(const ZuRect& r, int z, int sx, int sy, uint16_t* out, size_t stride) const;
    void compose_canvas_unzoom(const ZuRect& r, int z, int sx, int sy, uint16_t* out, size_t stride) const;
    // The loupe panel's frame and close cell over what r holds of it.
    void compose_loupe_frame(const ZuRect& r, uint16_t* out, size_t stride) const;
    // Averages channel sums of 2^n x 2^n pixels (each channel a sum of 5-bit
    // values) into one pixel with bit 0 clear.
    static uint16_t pack_each_color(unsigned long& r, unsigned long& g, unsigned long& b, int n);
    void updateView(const ZuRect& r);
    void updateRect(const ZuRect& r) override;
    void update_info_string(bool);
    // Words on the information line that go by themselves.
    void notice(const std::string& words);
    // Words mid-screen that go by themselves.
    void show_label(const std::string& words);
    // What a save or an export did, or why it failed, in the view's own
    // place for it; goes by itself after kReportSeconds.
    void show_notice(const std::string& words);
    // Takes *words away after a moment unless *count moved on meanwhile.
    void fade_later(std::optional<std::string>* words, const unsigned* count, double seconds = kNoticeSeconds);
    void full_refresh();

    // Tool selection and pen settings
    void set_pencil();
    void set_brush();
    void set_eraser();
    void set_cloud();
    void set_pencil_mode(bool left);
    void set_brush_mode(bool left);
    void set_eraser_mode(bool left);
    void set_cloud_mode(bool left);
    void set_pen_width(int w) override;
    void set_pen_density(int d);
    void set_cloud_density(int d);
    void set_antialias(bool b);
    // The current pen's width follows a stylus's pressure (not the cloud's).
    void set_pressure(bool b);
    void getColor(unsigned short p);
    void pick_color(const ZuPair& p);
    void set_pen_color_dlg(ZuColor c);
    void setUserPalette();
    void getPenProperties();

    // Panels, loupe panel, selection and paste
    void update_info_rect();
    void update_panels();
    void update_panel_rect(const ZuPair& size, const uint16_t* pixels);
    void update_tools_rect();
    void update_optional_panel();
    void update_optional_panel_rect(const ZuPair& size, const uint16_t* pixels);
    void update_layers_rect();
    // Asks for the loupe panel's pixels in r to be shown again.
    void update_loupe_rect(ZuRect r);
    // The close cell of the loupe panel on the screen; empty when the panel
    // is not shown.
    ZuRect loupe_close_rect() const;
    // Closes the loupe panel; the finger that did it draws nothing.
    void close_loupe_panel();
    void show_hide_tools(int n) override;
    void show_hide_layers() override;
    void set_color_panel();
    void finishColorPanel();
    void colorpanel_event(const ZuPair& p);
    void colorpanel_move_event(const ZuPair& p);
    void layerpanel_event(const ZuPair& p);
    void layerpanel_move_event(const ZuPair& p);
    void layerpanel_release_event(const ZuPair& p);
    // Puts back what the last tap on a layer row changed (its visibility,
    // the current layer): the tap was the first of a double tap.
    void revertLayerTap() override;
    void set_loupe_panel();
    void set_loupe_by_center(int x, int y);
    void adjust_loupe();
    void loupe_event(const ZuPair& p);
    void loupe_move_event(const ZuPair& p);
    void loupe_release_event(const ZuPair& p);
    void set_select_mode();
    void select_copy_press_event(const ZuPair& p);
    void select_copy_move_event(const ZuPair& p);
    void select_copy_release_event(const ZuPair& p);
    void select_paste_move_event(const ZuPair& p, bool moving);
    void draw_paste_rectangle();
    void set_select_mode_paste_cancel();

    // Document persistence (saving and loading the working state and documents)
    void saveImage();
    void archiveCurrentLayer(KeyedArchiver* archiver);
    void loadImage(const std::string& path);
    // loadImage, true when the picture was taken.
    bool load_picture(const std::string& path);
    // True when the working state reached storage; otherwise last_save_error
    // says why, in words for the user.
    bool saveDefaults() override;
    // The same without an alert, for a caller that asks the user itself.
    // closing: the window is about to go. The composite, which the layers
    // always give again, then lends its memory to the save (a layer's
    // record is a full copy on its way into storage) and is composed anew
    // before the launch image, whether the save worked or not.
    bool saveWorkingState(bool closing = false);
    void saveDefaultsForCurrentLayer();
    // "backup current status" in the file menu: saveDefaults, with a notice
    // of the outcome (the save at the end of the program stays silent).
    bool backupCurrentStatus();
    std::string last_save_error;
    // The picture as a saved document at path (a file that is not there
    // yet); false with the reason in *why.
    bool saveDocumentTo(const std::string& path, std::string* why);
    // The picture as a saved document's bytes; false with the reason.
    bool encodeDocument(std::vector<uint8_t>* data, std::string* why);
    // After a save that failed where nobody can answer (a termination
    // signal): the picture as a document in the first recovery folder that
    // takes it. Returns where it went, or nothing.
    std::string saveRecovery();
    // Tells the user of a store that was set aside or cannot keep changes,
    // and offers a picture kept by saveRecovery at an earlier exit.
    void reportStorageAtLaunch();
    // False when the stored state cannot be used: nothing is changed then.
    bool loadDefaults();
    // The stored "NumOfLayers": 1 or more when a working state can be restored.
    int storedNumOfLayers();
    void exportToPhotosAlbum();
    void exportCurrentLayerToPhotosAlbum();
    // Writes the picture as OpenRaster into the pictures folder (named like
    // the PNG exports, .ora), with the notice the PNG export shows.
    void exportOpenRaster();
    // Writes the picture as OpenRaster to path; false with the reason in *why.
    bool exportOpenRasterTo(const std::string& path, std::string* why);
    // The making of the picture on screen, copied for a time-lapse that may
    // render on another thread; nothing, with the reason, when the picture
    // has no history to replay.
    std::optional<timelapse::Source> timelapseSource(std::string* why) const;
    // Tells the user where a time-lapse went (a notice), why it failed (an
    // alert), or what of the history did not replay; a cancel says nothing.
    void reportTimelapse(const timelapse::Result& r);
    // Opens an OpenRaster file as the picture, a step undo takes back; false
    // with the reason in *why and the picture unchanged. What the file holds
    // that the picture cannot (other layer methods) is told in a notice.
    bool openOpenRaster(const std::string& path, std::string* why);

    // A checked picture in place of the one on screen, as one step to undo;
    // false (the picture unchanged) when memory runs out.
    bool open_stored_picture(const persist::StoredPicture& picture, std::string* why);

    // Images in and out (canvascontroller_exchange.cpp).
    // An image file as a new picture at its own size, or as a new layer on
    // top of this one, one step to undo; false with the reason in *why (also
    // shown as an alert) and the picture unchanged.
    bool openImageFile(const std::string& path, bool asLayer, std::string* why);
    enum class CopyWhat { Picture, CurrentLayer, Selection };
    // Puts the picture, the current layer or the copied rectangle on the
    // desktop clipboard as an image, with a notice of the outcome.
    void copyToSystemClipboard(CopyWhat what);
    // A copied rectangle floats, ready to be placed.
    bool hasSelection() const;
    // The image on the desktop clipboard as a floating block on the current
    // layer, placed like a pasted rectangle; false with the reason in *why.
    bool pasteFromSystemClipboard(std::string* why);

private:
    // Routes one event through the interaction table and runs its effects.
    void handle(interaction::Input in, const ZuPair& p);
    interaction::Facts facts_at(const ZuPair& p) const;
    void run(interaction::Effect e, int cell, const interaction::State& before, const ZuPair& p);
    void start_stroke(const ZuPair& p);
    void stroke_move(const ZuPair& p);
    // The current pen as the event being handled draws with it: thinner
    // under a light stylus when the pen follows pressure.
    ZuPen stroke_pen() const;
    // setZoom and zoomAround: the origin centres the point or keeps it under (x, y).
    void zoom_by(int steps, int x, int y, bool keep_under);
    // The rectangle a frame released at p copies: on the canvas, maybe empty.
    ZuRect framed_rect(const ZuPair& p) const;
    // What the mode setters do besides changing the state; the event
    // routing has already changed it when it calls these.
    void apply_select_button(interaction::Selection from);
    void apply_paste_cancel(interaction::Selection from);
    // An image as a new top layer of the picture's size (one step to undo).
    bool add_image_layer(const platform::RGBAImage& image, std::string* why);
    void apply_shift_mode();
    void apply_unset_shift_mode();
    void apply_layer_shift_mode();
    void apply_unset_layer_shift_mode();

    // The tool-panel buttons' table (canvascontroller_cells.cpp): the row
    // of a cell, or nullptr for a gap.
    struct ToolCellActions;
    static const ToolCellActions* tool_cell(int index);
    void tool_press(int cell, const ZuPair& p, const interaction::State& before);
    void tool_press_cancel(int cell, const interaction::State& before);
    // The current tool chosen again: its button lit, the halves as they were.
    void reselect_current_tool();
    void reselect_halves();
    // A held button that lit itself on its press goes back to how it shows when idle.
    void unlight_held(int cell);
    void tool_drag_move(int cell, const ZuPair& p);
    void tool_drag_release(int cell, const ZuPair& p);
    void press_lit(int lx, int ly, const interaction::State& before);
    void press_undo(int lx, int ly, const interaction::State& before);
    void press_panel(int lx, int ly, const interaction::State& before);
    void press_select(int lx, int ly, const interaction::State& before);
    void press_move(int lx, int ly, const interaction::State& before);
    void press_cloud(int lx, int ly, const interaction::State& before);
    void press_eraser(int lx, int ly, const interaction::State& before);
    void press_brush(int lx, int ly, const interaction::State& before);
    void press_pencil(int lx, int ly, const interaction::State& before);
    void press_color_picker(int lx, int ly, const interaction::State& before);
    void press_layer(int lx, int ly, const interaction::State& before);
    // A density drag: the value at x, and the value and change on the canvas.
    int density_of_drag(int x) const;
    void show_density_drag(const char* name, int now, int change);
    void drag_undo(int x);
    void drag_select(int x);
    void drag_zoom(int x);
    void drag_cloud(int x);
    void drag_eraser(int x);
    void drag_brush(int x);
    void drag_pencil(int x);
    void drag_color_picker(int x);
    void release_undo(const ZuPair& p);
    void release_select(const ZuPair& p);
    void release_move(const ZuPair& p);
    void release_move_outside();
    void release_zoom(const ZuPair& p);
    void release_cloud(const ZuPair& p);
    void release_eraser(const ZuPair& p);
    void release_brush(const ZuPair& p);
    void release_pencil(const ZuPair& p);
    void release_color_picker(const ZuPair& p);

    // Tools and pen settings never change while a finger is drawing: the
    // stroke would change pen half-way.
    bool stroke_in_progress() const { return state_.drawing(); }
    void reset_points();
    void place_loupe_corner();
    void loupe_convert_geometry(int* x, int* y) const;
    // The screen rectangle that shows a canvas rectangle in the main view.
    ZuRect screen_rect_of(const ZuRect& canvas) const;
    // Marks the screen that shows a changed canvas rectangle for redrawing.
    void refresh_canvas_rect(const ZuRect& canvas);
    // The finger's previous point becomes the segment's start, p its end.
    void advance_points(const ZuPair& p);
    void mark_selection_cells(bool c3, bool c12, bool c13);
    // Screen pixel (x, y) of an outside-the-canvas cell at zoom > 0.
    static uint16_t outside_pixel(int x) { return (x & 1) ? 0x0000 : 0xFFFF; }

    // A panel picture as last drawn: owned by its panel, which keeps it
    // until it draws the panel again. Shown while its panel is.
    struct ShownPanel {
        ZuRect rect;
        const uint16_t* pixels = nullptr;
    };
    ShownPanel shown_tools;
    ShownPanel shown_color;

    interaction::State state_;
    // The stylus's pressure of the event being handled; none for a finger.
    ZuPressure event_pressure;
    // What the last press on a layer row changed, for revertLayerTap.
    struct LayerTap {
        int row = -1;
        bool toggled_showing = false;
        int previous_layer = -1;
    };
    LayerTap last_layer_tap;
    // The pen's color as the press began: a palette press that is cancelled
    // gives it back.
    ZuColor color_at_press;
    // Set while autosaves fail, so the user is told once, not every minute.
    bool autosave_failing = false;
    // A store set aside at launch, kept for reportStorageAtLaunch.
    std::string launch_moved_aside;
    ZuPair loupe_size;
    // Words for the information line, shown at its next update; a notice
    // goes again by itself.
    std::optional<std::string> pending_info;
    std::string pending_notice;
    unsigned notice_count = 0, label_count = 0, report_count = 0;
    // The press the timer runs for (an older press's timer finds a newer
    // count and does nothing), where it landed, and whether it stayed there.
    unsigned press_count = 0;
    ZuPair press_point;
    bool press_still = false;
    // A density drag's value when its button was pressed.
    int drag_start_value = 0;
    bool pencil_half_lit = false, eraser_half_lit = false;
    // The copy frame, on the canvas and on the screen.
    ZuRect select_rect;
    ZuRect select_screen_rect;
    // The stroke's segment, in canvas (x, y) and screen (sx, sy) pixels.
    int from_x = -1, from_y = -1;
    int to_x = -1, to_y = -1;
    int from_sx = -1, from_sy = -1;
    int to_sx = -1, to_sy = -1;

    // Last finger positions of the selection handlers, one finger at a time.
    int select_move_x = 0, select_move_y = 0;
    int paste_x0 = 0, paste_y0 = 0, paste_x1 = 0, paste_y1 = 0;
};
