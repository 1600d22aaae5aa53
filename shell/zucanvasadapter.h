/*
 * Lets code written against the abstract canvas interface drive the real controller, by holding a
 * pointer to it and overriding each call.
 */
#pragma once

#include "shell/zucanvastarget.h"

class CanvasController;

// The touch view's calls, answered by the canvas controller.
class ZuCanvasAdapter : public ZuCanvasTarget {
public:
    // The null default allows an adapter to be made before its controller; the pointer is then
    // filled in later.
    explicit ZuCanvasAdapter(CanvasController* canvas = nullptr) : canvas(canvas) {}

    // Not owned: the adapter never deletes it, so the controller must outlive the last call made
    // through here.
    CanvasController* canvas;

    void mousePressEvent(const ZuPair& p) override;
    void mouseMoveEvent(const ZuPair& p) override;
    void mouseReleaseEvent(const ZuPair& p) override;
    void mousePressEventCancelled() override;
    void set_pen_width(int w) override;
    void setZoom(int steps, int x, int y) override;
    void setShift(int dx, int dy) override;
    void undoOneStep() override;
    void redoOneStep() override;
    void show_hide_tools(int mode) override;
    void show_hide_layers() override;
    void updateRect(const ZuRect& r) override;
    void saveDefaults() override;
    ZuRect tools_rect() const override;
    ZuRect optional_rect() const override;
    unsigned current_pen_width() const override;
    int zoom() const override;
};
