#include "platform/standardfolders.h"

#include <climits>
#include <cstdlib>

namespace platform {

std::string temporaryFolder()
{
    const char* named = std::getenv("TMPDIR");
    char real[PATH_MAX];
    if (::realpath(named && *named ? named : "/tmp", real))
        return real;
    // A $TMPDIR that names no folder leaves the usual one rather than none.
    return "/tmp";
}

} // namespace platform
