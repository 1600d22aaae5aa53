#pragma once

#include <QImage>

#include <iosfwd>
#include <string>

#include "core/zupair.h"

// Plays a touch recording without a window: a new picture of the given size
// in a throw-away preferences store (the user's saved work is neither read
// nor touched), the recording fed through the same touch logic as live
// input, then the picture as the layers combine.
class ZuReplay {
public:
    // The composite after the replay, or a null image with *error set.
    static QImage play(const std::string& recordingText, ZuPair size, std::string* error);

    // The --replay command: reads recordingPath, plays it and writes the
    // picture to exportPath as PNG when that is not empty. Returns the exit
    // status; problems are told on err.
    static int run(const std::string& recordingPath, const std::string& exportPath, ZuPair size, std::ostream& err);

    // The --open/--export commands: the saved picture at documentPath (read
    // through the same loader as the picture list), or, when documentPath is
    // empty, the stored working picture (read only, the store left as it
    // is), written to exportPath as PNG at the size it was stored. Returns
    // the exit status; problems are told on err in the words the app uses.
    static int exportPicture(const std::string& documentPath, const std::string& exportPath, std::ostream& err);
};
