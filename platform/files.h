#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Outcome of a file operation; error is a sentence meant for the user.
// reason is the cause alone ("the disk is full"), when one is known, for a
// short notice.
struct FileResult {
    bool ok = false;
    std::string error;
    std::string reason;
};

struct ReadResult {
    bool ok = false;
    std::vector<uint8_t> data;
    std::string error;
};

// Folders. Each can be moved by an environment variable, which tests use so
// that they never touch the user's own folders:
//   QM_DATA_DIR       application data (preferences, launch image)
//   QM_DOCUMENTS_DIR  saved pictures
//   QM_PICTURES_DIR   exports to the photo album
// None of these functions creates the folder; see makeFolder.
std::string appDataFolder();    // AppDataLocation
std::string documentsFolder();  // DocumentsLocation + "/Quillmoss"
std::string picturesFolder();   // PicturesLocation + "/Quillmoss"
std::string launchImagePath();  // appDataFolder() + "/Default.png"
// Where a picture goes when it cannot be saved at exit, in the order they are
// tried: beside the data folder (appDataFolder() + "-recovery"), then a
// folder of this user's in the temporary folder, named after the data folder
// so that two data folders never share it.
std::vector<std::string> recoveryFolders();

// Creates the folder and its parents if missing.
FileResult makeFolder(const std::string& path);

// The path of a saved document's file from its name as listed (for example
// "2026-12-15_014913_+0000.plist"). Names that could reach outside the
// documents folder ("/", "..", empty, NUL) give nothing.
std::optional<std::string> documentPath(const std::string& name);
bool isSafeFileName(const std::string& name);

// Entry names of a folder (not "." and ".."), sorted by name. Empty when the
// folder is missing or unreadable.
std::vector<std::string> folderEntries(const std::string& path);

bool fileExists(const std::string& path);
// True for a regular file itself; false for a link, a folder, a device, a FIFO.
bool isRegularFile(const std::string& path);
// True for a folder, or a link to one.
bool isFolder(const std::string& path);
// The folder that holds `path`, made absolute against the working folder.
std::string containingFolder(const std::string& path);
// Removes a regular file, or a symbolic link itself. Folders and special
// files are refused, so a name that turned out to be a folder never takes
// its contents with it.
FileResult removeItem(const std::string& path);

// The whole of a regular file. Folders, FIFOs, devices and files larger
// than maxBytes are refused before anything is read.
ReadResult readFile(const std::string& path, size_t maxBytes = std::numeric_limits<size_t>::max());

// Writes through a temporary file that replaces the target only when it is
// complete and on disk: a reader sees the old file or the new one, and a
// failure (a full disk included) is reported, leaves the old file as it was
// and no partial file behind. A link of that name is replaced itself, never
// written through. A replaced file keeps its mode; a new one gets the usual
// mode (umask applies). Implemented with the checked writer (filewrite.h).
FileResult writeFileAtomically(const std::string& path, const void* data, size_t length);
FileResult writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data);

// Path text operations.
std::string appendingPathComponent(const std::string& path, const std::string& component);
std::string appendingPathExtension(const std::string& path, const std::string& extension);
// "gz" for "a/b.tar.gz"; empty for "a/b", "a.d/b" and ".hidden".
std::string pathExtension(const std::string& path);
std::string deletingPathExtension(const std::string& path);
std::string lastPathComponent(const std::string& path);

} // namespace platform
