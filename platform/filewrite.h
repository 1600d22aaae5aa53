#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {

// The checked writer behind every file the program saves. The data goes to a
// temporary file in the target's folder, every step is checked (each write,
// the flush of the file to disk, its close, the step that gives it its name
// and the flush of the folder), and any failure removes the temporary file,
// leaves what was there before untouched and says why in words ("the disk is
// full"). Two ways to give the file its name:
//   - writeFileAtomically (files.h) replaces the target, or a link of that
//     name, never writing through it; the old file keeps its mode;
//   - writeNewFile never replaces anything.

// Where a new file went, or why it did not happen.
struct NewFileResult {
    bool ok = false;
    std::string path;   // the name the file got
    std::string error;  // a sentence for the user
    std::string reason; // its cause alone, for a short notice ("the disk is full")
    bool taken = false; // refused only because the name is in use (exactName)
};

struct NewFileOptions {
    // Refuse a taken name instead of trying "name-2.ext", "name-3.ext", ...
    bool exactName = false;
    // Extensions that must be free beside the chosen name too: a thumbnail
    // keeps the name of its document free.
    std::vector<std::string> alsoFree;
};

// Why writing in folder failed, in words, from the errno of the failing step:
// "the disk is full", "no permission to write in /home/a/Pictures", ...;
// anything not named here gives the system's own message.
std::string writeFailureReason(int error, const std::string& folder);

// Highest suffix tried before giving up ("name-999.ext").
constexpr int kMaxNameSuffix = 999;

// The name for the n-th try at path: n = 1 gives path itself, n = 2 gives
// "dir/name-2.ext".
std::string suffixedPath(const std::string& path, int n);

// Writes a new regular file at path, or at the first suffixed name that
// nothing uses (a file, a folder, a link, even a link to nothing).
NewFileResult writeNewFile(const std::string& path, const void* data, size_t length,
                           const NewFileOptions& options = {});
NewFileResult writeNewFile(const std::string& path, const std::vector<uint8_t>& data,
                           const NewFileOptions& options = {});

// Removes a file this program just wrote (the half of a pair that cannot be
// completed) and makes the removal reach the disk. Nothing is reported:
// the caller is already reporting the failure that made it necessary.
void discardNewFile(const std::string& path);

// A simulated disk fault for tests: while set, the checked writer fails at
// the given stage with the given errno, as a full or failing disk would.
struct WriteFault {
    enum Stage {
        Write,      // after afterBytes bytes, counted over every file written since set
        Flush,      // syncing the file's data
        Commit,     // giving the file its name
        FolderSync, // syncing the folder that holds the name
    };
    Stage stage = Write;
    int error = ENOSPC;
    size_t afterBytes = 0;
    // Flush, Commit, FolderSync: this many pass before the fault starts.
    int skip = 0;
};
void setWriteFaultForTesting(const std::optional<WriteFault>& fault);

} // namespace platform
