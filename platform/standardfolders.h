#pragma once

#include <string>

namespace platform {

// Where the system keeps this program's data, and the user's documents and
// pictures, as the platform (platform/qt/, or the browser's) knows them;
// empty when it does not. The folders of files.h add the overrides and the
// program's own subfolders.
std::string systemDataFolder();
std::string systemDocumentsFolder();
std::string systemPicturesFolder();

// The folder for temporary files: $TMPDIR, or /tmp, with links resolved;
// /tmp when $TMPDIR names no folder.
std::string temporaryFolder();

} // namespace platform
