/*
 * Turns the painter's history into a source for a time-lapse, and turns the finished time-lapse's
 * result into messages. A source that can't be built comes back as an empty optional with a
 * sentence in the caller's string, while a failed result is logged, posted and shown as a notice.
 */
#include "controller/canvascontroller.h"
#include "controller/persist_ui.h"
#include "layers/historycodec.h"
#include "platform/imageservices.h"
#include "platform/platformlog.h"

std::optional<timelapse::Source> CanvasController::timelapseSource(std::string* why) const
{
    std::string ignored;
    // Callers may pass null; the local string then takes the text, so later branches write without
    // checking.
    if (!why)
        why = &ignored;
    if (!painter) {
        *why = "There is no picture.";
        return std::nullopt;
    }
    timelapse::Source s;
    try {
        s.making = historycodec::encodeMaking(painter->history);
    } catch (const std::bad_alloc&) {
        *why = "There is not enough memory for the time-lapse.";
        return std::nullopt;
    }
    // The making holds the picture it starts from; nothing after it is
    // nothing to replay.
    if (historycodec::makingLength(s.making) < 2) {
        *why = timelapse::kNoHistory;
        return std::nullopt;
    }
    s.width = painter->width;
    s.height = painter->height;
    return s;
}

void CanvasController::reportTimelapse(const timelapse::Result& r)
{
    // Tested before ok, so a cancelled run is never reported as a failure.
    if (r.cancelled)
        return;
    if (r.ok) {
        platform::ExportResult e;
        e.ok = true;
        e.path = r.path;
        persist_ui::reportExport(*this, e, "time-lapse");
        if (!r.warning.empty())
            persist_ui::post(*this, "time-lapse", r.warning);
        return;
    }
    platform::nslog("timelapse: " + r.error);
    persist_ui::post(*this, "time-lapse", r.error);
    // The notice prefers the reason and falls back to the error when that is empty.
    show_notice("no time-lapse: " + (r.reason.empty() ? r.error : r.reason));
}
