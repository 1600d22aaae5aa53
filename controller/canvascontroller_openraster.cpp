// The layered exchange file: export to the pictures folder or a path, and
// opening one as the picture.

#include <new>
#include <string>
#include <vector>

#include "controller/canvascontroller.h"
#include "controller/persist_openraster.h"
#include "controller/persist_ui.h"
#include "layers/layeredpainter.h"
#include "platform/files.h"
#include "platform/imageservices.h"
#include "platform/openraster.h"
#include "platform/platformlog.h"

namespace {

// Converts the layers and the image of the whole picture to file bytes in memory. Both conversions
// sit inside the try, so running out of memory in either becomes a false with a readable reason
// instead of an exception.
bool encode(LayeredPainter& painter, std::vector<uint8_t>* bytes, std::string* why)
{
    try {
        const platform::OraPicture ora = persist::openRasterOf(painter);
        return platform::encodeOpenRaster(ora, painter.getUIImage(ZuRect()), bytes, why);
    } catch (const std::bad_alloc&) {
        *why = "There is not enough memory to export the picture.";
        return false;
    }
}

} // namespace

void CanvasController::exportOpenRaster()
{
    if (!painter)
        return;
    platform::ExportResult r;
    std::vector<uint8_t> bytes;
    // encode puts its reason straight into r.error. On success r is replaced whole by the result
    // of the export; on failure r.ok keeps its default, and the text is copied to r.reason, which
    // the notice prefers over r.error.
    if (encode(*painter, &bytes, &r.error))
        r = platform::exportOpenRasterToPicturesFolder(bytes, platform::picturesFolder());
    else
        r.reason = r.error;
    persist_ui::reportExport(*this, r, "picture");
}

bool CanvasController::exportOpenRasterTo(const std::string& path, std::string* why)
{
    std::string reason;
    // encode writes through this pointer unchecked, so a caller that passes null gets a local
    // string instead.
    if (!why)
        why = &reason;
    if (!painter) {
        *why = "There is no picture to export.";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!encode(*painter, &bytes, why))
        return false;
    const platform::FileResult written = platform::writeFileAtomically(path, bytes);
    if (!written.ok)
        *why = written.error;
    return written.ok;
}

// Reads, converts and applies in turn, each step only if the one before succeeded. A refusal is
// alerted and also returned in *why, which may be null.
bool CanvasController::openOpenRaster(const std::string& path, std::string* why)
{
    std::string reason;
    if (!why)
        why = &reason;
    platform::nslog("openOpenRaster: " + path);
    if (!painter) {
        *why = "There is no picture to open into.";
        return false;
    }
    persist::ReadOutcome r;
    std::vector<std::string> notices;
    try {
        persist::StoredPicture picture;
        {
            // Scoped so that the decoded file is freed before open_stored_picture builds the new
            // layers; only the converted picture is held by then.
            platform::OraPicture ora;
            const platform::OraReadResult read = platform::readOpenRaster(path, persist::openRasterLimits(), &ora);
            if (read.ok)
                r = persist::pictureOfOpenRaster(ora, &picture, &notices);
            else
                r.error = read.error;
        }
        // Opening is a step: undo brings back the picture before.
        if (r.ok && !open_stored_picture(picture, &r.error))
            r.ok = false;
    } catch (const std::bad_alloc&) {
        r = persist::ReadOutcome{false, "There is not enough memory to open this picture."};
    }
    if (!r.ok) {
        platform::nslog("openOpenRaster: refused: " + r.error);
        persist_ui::alert(*this, r.error, true);
        *why = r.error;
        return false;
    }
    if (!notices.empty()) {
        std::string words;
        // Two notices a and b are shown as one line, "a; b".
        for (const std::string& n : notices)
            words += (words.empty() ? "" : "; ") + n;
        show_notice(words);
    }
    return true;
}
