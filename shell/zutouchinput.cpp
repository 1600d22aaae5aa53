/*
 * Keeps the table of fingers that are down and turns each event's lines into touch records for the
 * view. handle makes one pass over the lines per phase, updating the table, the tap counter and
 * the recording as it goes, and hands the touches to the view only after all the passes. replay
 * cuts a recording into events and sends them through the same handle, so live and replayed input
 * share one path.
 */
#include "shell/zutouchinput.h"

#include "core/zucoordinate.h"
#include "shell/zutouchview.h"

#include <algorithm>
#include <cmath>

ZuTouchInput::ZuTouchInput(ZuTouchView* view_, int64_t doubleTapIntervalMs, double doubleTapDistance)
    : view(view_), taps(doubleTapIntervalMs, doubleTapDistance)
{
    // The view gets the same limits as the tap counter, so both work from one pair of numbers.
    view->setTapLimits(doubleTapIntervalMs, doubleTapDistance);
}

void ZuTouchInput::setRecorder(std::function<void(const ZuTouchLine&)> r)
{
    recorder = std::move(r);
}

void ZuTouchInput::handle(int64_t timeMs, const std::vector<ZuTouchLine>& changed)
{
    std::vector<ZuTouch> began, moved, ended;
    bool cancelled = false;
    view->setEventTime(timeMs);

    // Landings first, then moves, lifts and cancellations, as the view
    // would get them from the platform for one event.
    for (ZuTouchPhase phase : {ZuTouchPhase::Down, ZuTouchPhase::Move, ZuTouchPhase::Up, ZuTouchPhase::Cancel}) {
        for (ZuTouchLine line : changed) {
            if (line.phase != phase)
                continue;
            line.time_ms = timeMs;
            // The recording keeps what the program acted on.
            line.x = zuClampCoordinate(line.x);
            line.y = zuClampCoordinate(line.y);
            // A pressure the pen does not follow changes nothing: left out,
            // a replay, whose pens follow any pressure given, draws the same.
            // One that is no number is none; the rest is held to 0..1.
            if (line.pressure && (!view->followsPressure() || !std::isfinite(*line.pressure)))
                line.pressure.reset();
            if (line.pressure)
                line.pressure = std::clamp(*line.pressure, 0.0f, 1.0f);
            const ZuLocation p{line.x, line.y};
            auto it = fingers.find(line.finger);
            if (phase == ZuTouchPhase::Down) {
                if (it != fingers.end())
                    continue; // a landing we already know of
                ZuTouch t;
                t.id = next_id++;
                t.location = p;
                t.pressure = line.pressure;
                if (fingers.empty() && began.empty()) {
                    t.tapCount = taps.press(timeMs, p, &t.previous);
                } else {
                    // A further finger ends the run of taps, so the next lone landing counts as 1
                    // again.
                    taps.reset();
                    t.previous = p;
                    t.tapCount = 1;
                }
                fingers[line.finger] = Finger{t.id, p};
                began.push_back(t);
            } else {
                if (it == fingers.end())
                    continue; // lifted or never landed
                ZuTouch t;
                t.id = it->second.id;
                t.location = p;
                t.pressure = line.pressure;
                // The old location has to be read before the next statement overwrites it.
                t.previous = it->second.last;
                it->second.last = p;
                if (phase == ZuTouchPhase::Move) {
                    moved.push_back(t);
                } else {
                    if (phase == ZuTouchPhase::Up)
                        ended.push_back(t);
                    else
                        cancelled = true;
                }
            }
            // Lines skipped above never get here, so a repeated landing or a move of an unknown
            // finger isn't recorded.
            if (recorder)
                recorder(line);
        }
    }

    if (!began.empty())
        view->touchesBegan(began);
    if (!moved.empty())
        view->touchesMoved(moved);
    if (!ended.empty()) {
        // The event holds every finger still down, those lifting included.
        const size_t forView = fingers.size();
        if (forView == 1)
            taps.release(ended.front().location);
        // Erased before the view is called, so fingersDown already leaves these out during
        // touchesEnded.
        for (const ZuTouchLine& line : changed)
            if (line.phase == ZuTouchPhase::Up)
                fingers.erase(line.finger);
        view->touchesEnded(ended, forView);
    }
    if (cancelled) {
        for (const ZuTouchLine& line : changed)
            if (line.phase == ZuTouchPhase::Cancel)
                fingers.erase(line.finger);
        taps.reset();
        view->touchesCancelled();
    }
}

void ZuTouchInput::replay(const std::vector<ZuTouchLine>& lines, const std::function<void(int64_t)>& beforeEvent)
{
    size_t i = 0;
    while (i < lines.size()) {
        std::vector<ZuTouchLine> event{lines[i]};
        size_t j = i + 1;
        // A finger may appear only once in an event, as a second line for it is a later step of
        // the same finger. Moves of fingers 0, 1 and 0 at one time become an event of two lines
        // and then one of a single line.
        while (j < lines.size() && lines[j].time_ms == lines[i].time_ms && lines[j].phase == lines[i].phase) {
            bool sameFinger = false;
            for (const ZuTouchLine& l : event)
                sameFinger = sameFinger || l.finger == lines[j].finger;
            if (sameFinger)
                break;
            event.push_back(lines[j]);
            ++j;
        }
        if (beforeEvent)
            beforeEvent(lines[i].time_ms);
        handle(lines[i].time_ms, event);
        i = j;
    }
}
