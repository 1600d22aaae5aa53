#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

#include "shell/zuframestats.h"

class ZuCanvasWidget;
class ZuTouchWidget;

// The --stats overlay: notes when input reaches the touch layer and when the
// canvas finishes a paint, and keeps a line of figures on the canvas,
// refreshed a few times a second. Without it nothing is watched.
class ZuStatsOverlay : public QObject {
public:
    // clockMs: a steady clock in milliseconds; the monotonic clock when empty.
    ZuStatsOverlay(ZuTouchWidget* touch, ZuCanvasWidget* canvas, std::function<double()> clockMs = {});
    // Takes the line off the canvas and stops watching.
    ~ZuStatsOverlay() override;

    // The input that reached the touch layer last has been handled.
    void inputHandled(bool repaintAsked) { frame_stats.inputHandled(repaintAsked); }
    // In the top corner, or the bottom one when the tool panel is at the top.
    void setAtTop(bool top);
    // Puts the figures as they are now on the canvas (the timer calls it).
    void refresh();

    ZuFrameStats& stats() { return frame_stats; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    ZuTouchWidget* touch;
    ZuCanvasWidget* canvas;
    std::function<double()> clock;
    ZuFrameStats frame_stats;
    QTimer timer;
    bool at_top = true;
};
