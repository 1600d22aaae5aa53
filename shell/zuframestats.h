#pragma once

#include <deque>
#include <optional>
#include <string>

// What the --stats overlay shows: how long input waits to reach the screen
// and how many frames the canvas paints a second. Times are milliseconds on
// any steady clock the caller chooses, so tests drive it without waiting.
//
// An input's wait runs from its arrival to the end of the first canvas paint
// after it; several inputs shown by one paint count once, from the oldest.
// An input that asks for no repaint is never waiting.
class ZuFrameStats {
public:
    // Samples older than this fall out of the median and the frame count.
    static constexpr double kWindowMs = 1000.0;

    void inputArrived(double nowMs);
    // The input that arrived last has been handled; `repaintAsked` tells
    // whether it asked the canvas to repaint.
    void inputHandled(bool repaintAsked);
    // The canvas finished a paint. A paint of the overlay alone (its own
    // refresh) is no frame and shows no input.
    void framePainted(double nowMs, bool overlayOnly = false);

    struct Summary {
        std::optional<double> last_ms;   // the latest wait, however old
        std::optional<double> median_ms; // over the last second
        int fps = 0;                      // frames in the last second
    };
    Summary summary(double nowMs);

    // The overlay's line, e.g. "touch to screen 0.42 ms, median 0.40 ms, 60 fps".
    static std::string text(const Summary& s);

private:
    void forget(double nowMs);

    std::optional<double> arrived;       // the input being handled
    std::optional<double> waiting_since; // the oldest input no paint has shown yet
    std::optional<double> last;
    struct Sample {
        double at, ms;
    };
    std::deque<Sample> waits;
    std::deque<double> frames;
};
