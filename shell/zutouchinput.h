#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "shell/zutapcounter.h"
#include "shell/zutouch.h"
#include "shell/zutouchrecording.h"

class ZuTouchView;

// Turns finger events, live or replayed, into the touch records of the touch
// view: a fresh identity for every landing, the previous location of each
// finger and tap counts. It also writes what it is given to a recording.
class ZuTouchInput {
public:
    ZuTouchInput(ZuTouchView* view, int64_t doubleTapIntervalMs, double doubleTapDistance);

    // Each finger event handed in is passed here as a recording line.
    void setRecorder(std::function<void(const ZuTouchLine&)> recorder);

    // One platform event: the fingers that changed, all at time timeMs.
    // Fingers are small numbers, reused once lifted. Delivered to the view
    // as landings, then moves, then lifts, then cancellations.
    void handle(int64_t timeMs, const std::vector<ZuTouchLine>& changed);

    // Feeds a whole recording, lines of one time and phase as one event.
    // beforeEvent, when given, learns each event's time first.
    void replay(const std::vector<ZuTouchLine>& lines, const std::function<void(int64_t)>& beforeEvent = {});

    // Fingers the input believes are down.
    size_t fingersDown() const { return fingers.size(); }

private:
    struct Finger {
        ZuTouchId id;
        ZuLocation last;
    };
    ZuTouchView* view;
    ZuTapCounter taps;
    std::function<void(const ZuTouchLine&)> recorder;
    std::map<int, Finger> fingers;
    ZuTouchId next_id = 1;
};
