#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "controller/canvasinput.h"
#include "core/zupair.h"
#include "shell/zudialogpresenter.h"
#include "shell/zupreviewtarget.h"
#include "shell/zutouch.h"

// The gesture logic that lies over the canvas: up to three finger slots,
// turned into canvas presses, moves and releases, double taps that open
// dialogs, two-finger pen-width, zoom and shift gestures, two- and
// three-finger taps (undo, redo) and three-finger swipes. It sees only touch
// records, so the Qt widget and a replayed recording drive it the same way.
class ZuTouchView {
public:
    ZuTouchView();
    ~ZuTouchView();
    ZuTouchView(const ZuTouchView&) = delete;
    ZuTouchView& operator=(const ZuTouchView&) = delete;

    // viewWidth and viewHeight are the view's bounds; the width is truncated
    // and rounded down to even, the height truncated.
    void setup(float viewWidth, float viewHeight, CanvasInput* controller, ZuPreviewTarget* preview,
               ZuDialogPresenter* dialogs);
    void applicationWillTerminate();

    // The time of the event about to be handed in, on the input's clock.
    void setEventTime(int64_t ms);
    // A tap of several fingers: all of them down and up within interval_ms
    // of the first landing, none moving `distance` or more. Until this is
    // called no gesture counts as a tap.
    void setTapLimits(int64_t interval_ms, double distance);

    // `touches` are the fingers that changed. For an end, `touchesForView`
    // is how many fingers the event holds in all, those just lifted included.
    // Locations are clamped on the way in (NaN reads 0, the rest is held to
    // plus or minus kZuCoordinateLimit), so no cast to int can overflow.
    void touchesBegan(const std::vector<ZuTouch>& touches);
    void touchesMoved(const std::vector<ZuTouch>& touches);
    void touchesEnded(const std::vector<ZuTouch>& touches, size_t touchesForView);
    void touchesCancelled();

    // Whether the controller's pen would follow a stylus's pressure now.
    bool followsPressure() const { return controller && controller->followsPressure(); }

    // The pen settings, unless a dialog covers the canvas already: a double
    // tap on the tool panel, a right click or a long press there.
    void openPenSettings();

    bool isDoubleTap(const ZuTouch& t) const;
    void updateEPt(const std::vector<ZuTouch>& touches);
    // The distance of the first two fingers where they landed, and the
    // distance now as a fraction of it (1 when they landed on one point).
    float startSpread() const;
    float spreadRatio() const;
    void set_diff_scale();
    void transformWith();
    void transformCancel();
    void changePenWidth();
    // A three-finger swipe: +1 left (or up), -1 right (or down), 0 none.
    int swipeAlong(bool horizontal) const;
    void checkSwipes();

    ZuPair* _size = nullptr;
    CanvasInput* controller = nullptr;
    ZuLocation _spt0, _spt1, _spt2;
    ZuLocation _ept0, _ept1, _ept2;
    ZuTouchId _st0 = 0, _st1 = 0, _st2 = 0;
    bool _moved = false;
    bool prev_moved = false;
    uint32_t _sPenWidth = 0;
    double animation_duration = 0.0;
    float diffx = 0.0f, diffy = 0.0f;
    float scale = 0.0f;
    ZuPreviewTarget* preview = nullptr;
    ZuDialogPresenter* dialogs = nullptr;

private:
    void doubleTapAt(ZuLocation p);
    bool dialogOpen() const;
    // Spoils the tap when a finger of the gesture is `distance` or more from
    // where it landed.
    void noteTapMoves(const std::vector<ZuTouch>& touches);
    bool stillATap() const;

    int64_t now_ms = 0;
    int64_t first_down_ms = 0;
    int64_t tap_interval_ms = 0;
    double tap_distance = 0.0;
    bool tap_spoiled = false;
    // 2 or 3: the fingers of a tap, waiting for the last of them to lift.
    int pending_tap = 0;
};
