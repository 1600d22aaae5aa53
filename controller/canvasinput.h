#pragma once

#include "core/zupair.h"
#include "core/zupen.h"

// What the touch view asks of the canvas controller: single-finger events in
// screen pixels (with a stylus's pressure, none for a finger), the gestures'
// zoom, shift and pen width, and the controller state the gestures read. The
// controller answers it; tests record the calls.
class CanvasInput {
public:
    virtual ~CanvasInput() = default;

    virtual void mousePressEvent(const ZuPair& p, ZuPressure pressure = std::nullopt) = 0;
    virtual void mouseMoveEvent(const ZuPair& p, ZuPressure pressure = std::nullopt) = 0;
    virtual void mouseReleaseEvent(const ZuPair& p, ZuPressure pressure = std::nullopt) = 0;
    virtual void mousePressEventCancelled() = 0;
    virtual void set_pen_width(int w) = 0;
    virtual void setZoom(int steps, int x, int y) = 0;
    // Zooms by `steps` keeping the canvas pixel under screen point (x, y)
    // there, as far as the zoom allows (below one step in the picture is
    // not moved).
    virtual void zoomAround(int steps, int x, int y) = 0;
    virtual void setShift(int dx, int dy) = 0;
    // setShift for a wheel: no finger lifts afterwards, so the words show at once.
    virtual void panBy(int dx, int dy) = 0;
    virtual void undoOneStep() = 0;
    virtual void redoOneStep() = 0;
    virtual void show_hide_tools(int mode) = 0;
    virtual void show_hide_layers() = 0;
    // The first tap of a double tap on the layer panel is taken back.
    virtual void revertLayerTap() = 0;
    virtual void updateRect(const ZuRect& r) = 0;
    // False when the settings could not be stored.
    virtual bool saveDefaults() = 0;

    virtual ZuRect toolsRect() const = 0;
    virtual ZuRect optionalRect() const = 0;
    virtual unsigned penWidth() const = 0;
    // Whether a stroke drawn now would follow a stylus's pressure.
    virtual bool followsPressure() const = 0;
    virtual int zoomLevel() const = 0;
};
