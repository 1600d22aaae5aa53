#pragma once

#include "core/zupair.h"

// What the touch view asks of the canvas controller. The application wires
// the real controller behind it; tests record the calls.
class ZuCanvasTarget {
public:
    virtual ~ZuCanvasTarget() = default;

    virtual void mousePressEvent(const ZuPair& p) = 0;
    virtual void mouseMoveEvent(const ZuPair& p) = 0;
    virtual void mouseReleaseEvent(const ZuPair& p) = 0;
    virtual void mousePressEventCancelled() = 0;
    virtual void set_pen_width(int w) = 0;
    virtual void setZoom(int steps, int x, int y) = 0;
    virtual void setShift(int dx, int dy) = 0;
    virtual void undoOneStep() = 0;
    virtual void redoOneStep() = 0;
    virtual void show_hide_tools(int mode) = 0;
    virtual void show_hide_layers() = 0;
    virtual void updateRect(const ZuRect& r) = 0;
    virtual void saveDefaults() = 0;

    // The controller state the gestures read.
    virtual ZuRect tools_rect() const = 0;
    virtual ZuRect optional_rect() const = 0;
    virtual unsigned current_pen_width() const = 0;
    virtual int zoom() const = 0;
};
