#pragma once

#include <QImage>

#include <functional>
#include <iosfwd>
#include <string>

#include "core/zupair.h"

class CanvasController;

// Plays a touch recording without a window: a new picture of the given size
// in a throw-away preferences store (the user's saved work is neither read
// nor touched), the recording fed through the same touch logic as live
// input, then the picture as the layers combine.
class ZuReplay {
public:
    // The composite after the replay, or a null image with *error set.
    // after, when given, runs on the controller once the replay is done; its
    // failure (with *error set) also gives a null image.
    static QImage play(const std::string& recordingText, ZuPair size, std::string* error,
                       const std::function<bool(CanvasController&, std::string*)>& after = {});

    // The --replay command: reads recordingPath, plays it and writes the
    // picture to exportPath as PNG (OpenRaster for a name ending in .ora)
    // when that is not empty. Returns the exit
    // status; problems are told on err.
    static int run(const std::string& recordingPath, const std::string& exportPath, ZuPair size, std::ostream& err);

    // The --open/--export commands: the saved picture at documentPath (read
    // through the same loader as the picture list), or, when documentPath is
    // empty, the stored working picture (read only, the store left as it
    // is), written to exportPath as PNG at the size it was stored, or as
    // OpenRaster for a name ending in .ora. documentPath may itself be an
    // OpenRaster file. Returns
    // the exit status; problems are told on err in the words the app uses.
    static int exportPicture(const std::string& documentPath, const std::string& exportPath, std::ostream& err);

    // The --timelapse command: the making of the saved picture at
    // documentPath, or of the stored working picture when it is empty (read
    // only), as a video at videoPath; progress and problems on err.
    static int timelapse(const std::string& documentPath, const std::string& videoPath, int seconds, int longSide,
                         std::ostream& err);
};
