/*
 * Finds the program's folders and lists, checks, creates, reads and removes files through POSIX
 * calls; the path helpers at the end work on text alone. The data, documents and pictures folders
 * come from an environment variable or else from the system, and the other program paths are built
 * on them. Making, reading and removing report failure as a sentence for the user. No answer is
 * cached here, so a check on a path can be out of date when the path is used; readFile therefore
 * checks again on the open descriptor.
 */
#include "platform/files.h"

#include "platform/filewrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/sha1.h"
#include "platform/standardfolders.h"

namespace platform {

namespace {

// A variable set to nothing counts as unset, so an empty QM_DATA_DIR falls back to the system's
// folder.
std::string fromEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

std::string quoted(const std::string& path)
{
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "x" + string at -O2.
    std::string q = "\"";
    q += lastPathComponent(path);
    q += '"';
    return q;
}

} // namespace

std::string appDataFolder()
{
    std::string dir = fromEnv("QM_DATA_DIR");
    if (!dir.empty())
        return dir;
    return systemDataFolder();
}

std::string documentsFolder()
{
    std::string dir = fromEnv("QM_DOCUMENTS_DIR");
    if (!dir.empty())
        return dir;
    // The subfolder is added only to the system's folder; a path from the environment is used as
    // it stands.
    return appendingPathComponent(systemDocumentsFolder(), "Quillmoss");
}

std::string picturesFolder()
{
    std::string dir = fromEnv("QM_PICTURES_DIR");
    if (!dir.empty())
        return dir;
    return appendingPathComponent(systemPicturesFolder(), "Quillmoss");
}

std::string launchImagePath()
{
    return appendingPathComponent(appDataFolder(), "Default.png");
}

std::vector<std::string> recoveryFolders()
{
    const std::string data = appDataFolder();
    // Named after the data folder, so that each data folder finds its own.
    const std::string tag = sha1Hex(data).substr(0, 12);
    // The first is a sibling of the data folder: /x/data gives /x/data-recovery. In the second,
    // the user id keeps users who share a temporary folder apart.
    return {data + "-recovery", appendingPathComponent(temporaryFolder(), "quillmoss-recovery-" +
                                                                              std::to_string(::getuid()) + "-" + tag)};
}

FileResult makeFolder(const std::string& path)
{
    if (path.empty())
        return {false, "No folder was given.", "no folder was given"};
    if (isFolder(path))
        return {true, {}, {}};
    if (fileExists(path))
        return {false, "The folder " + path + " cannot be made: a file of that name is in the way.",
                path + " is a file, not a folder"};
    // One level at a time, so the step that fails says why, and in which folder.
    std::string made;
    // Starting past the leading slash keeps "/" from being a step. For /a/b the slash is found at
    // 2, so made is /a and at becomes 3; no further slash gives 4, the length, so made is /a/b and
    // at becomes 5, which ends the loop.
    size_t at = path[0] == '/' ? 1 : 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        made = path.substr(0, slash);
        at = slash + 1;
        // A doubled or trailing slash leaves made ending in a slash, and a "." component names the
        // folder already reached; neither needs a mkdir.
        if (made.empty() || made.back() == '/' || made.ends_with("/.") || made == ".")
            continue;
        // EEXIST is no failure when a folder is there: most often a parent that existed, or one
        // another process has just made.
        if (::mkdir(made.c_str(), 0777) == 0 || (errno == EEXIST && isFolder(made)))
            continue;
        // Kept at once, since the calls below may change errno.
        const int error = errno;
        // The folder the failed step was to be made in: /a for /a/b, "/" for /a, and "." for a
        // plain a.
        const size_t cut = made.rfind('/');
        const std::string above = cut == std::string::npos ? "." : (cut == 0 ? "/" : made.substr(0, cut));
        const std::string reason =
            error == EEXIST ? made + " is a file, not a folder" : writeFailureReason(error, above);
        return {false, "The folder " + path + " cannot be made: " + reason + ".", reason};
    }
    return {true, {}, {}};
}

bool isSafeFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return false;
    // A NUL would end the name early once it is passed on as a C string. Two dots are refused
    // anywhere, so a..png is rejected as well.
    if (name.find('\0') != std::string::npos || name.find("..") != std::string::npos)
        return false;
    return true;
}

std::optional<std::string> documentPath(const std::string& name)
{
    if (!isSafeFileName(name))
        return std::nullopt;
    return appendingPathComponent(documentsFolder(), name);
}

std::vector<std::string> folderEntries(const std::string& path)
{
    std::vector<std::string> names;
    // An empty path takes the same way out as a folder that cannot be opened. The caller cannot
    // tell either from a folder without entries.
    DIR* dir = path.empty() ? nullptr : ::opendir(path.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // Byte order of the UTF-8 names: the same on every machine and locale,
    // and date-named documents come out in the order they were saved.
    std::sort(names.begin(), names.end());
    return names;
}

// stat follows links, so a link whose target is gone counts as missing here, although removeItem
// can still remove it.
bool fileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path)
{
    // stat, not lstat: a folder named through a link is that folder.
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string containingFolder(const std::string& path)
{
    std::string absolute = path;
    if (path.empty() || path[0] != '/') {
        char here[PATH_MAX];
        absolute = std::string(::getcwd(here, sizeof here) ? here : ".") + "/" + path;
    }
    const size_t slash = absolute.find_last_of('/');
    // /b has its only slash at 0, where cutting would leave an empty string instead of "/". A
    // trailing slash counts as a separator: /a/b/ gives /a/b.
    return slash == 0 ? "/" : absolute.substr(0, slash);
}

bool isRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileResult removeItem(const std::string& path)
{
    // lstat: a link is removed itself, never what it points to.
    struct stat st;
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return {false, "The item " + quoted(path) + " cannot be removed: it does not exist.", {}};
    if (S_ISDIR(st.st_mode))
        return {false, "The item " + quoted(path) + " is not removed: it is a folder, not a file.", {}};
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return {false, "The item " + quoted(path) + " is not removed: it is not a regular file.", {}};
    if (::unlink(path.c_str()) == 0)
        return {true, {}, {}};
    const int error = errno;
    const std::string folder = containingFolder(path);
    // Unlinking needs write permission on the folder, not on the file, so a folder that cannot be
    // written to is named as the cause before the system's own text.
    std::string why = ::access(folder.c_str(), W_OK) == 0 ? std::string(std::strerror(error))
                                                          : std::string("its folder cannot be written to");
    if (why.empty())
        why = "the system refused";
    return {false, "The item " + quoted(path) + " cannot be removed: " + why + ".", {}};
}

ReadResult readFile(const std::string& path, size_t maxBytes)
{
    ReadResult result;
    // Moves result out, so it is called only to return. The data is emptied first: a read that
    // fails halfway hands over no partial bytes.
    auto refuse = [&](const std::string& why) {
        result.data = {};
        result.error = "The file " + quoted(path) + " cannot be read: " + why + ".";
        return std::move(result);
    };
    // Everything is checked from the file's metadata before a byte is read
    // or a buffer is made: a FIFO would block the open and a device never
    // ends, a sparse file claims gigabytes it does not hold.
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return refuse(errno == ENOENT || path.empty() ? std::string("it does not exist") : std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        return refuse("it is a folder");
    if (!S_ISREG(st.st_mode))
        return refuse("it is not a regular file");
    // The sign is tested on its own: a negative size turned unsigned becomes huge, yet the default
    // limit is so large that it could still pass.
    if (st.st_size < 0 || uint64_t(st.st_size) > maxBytes)
        return refuse("it is too large");
    // Non-blocking, so that a file swapped for a FIFO since the check cannot
    // hang the open; the descriptor is checked again below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(std::strerror(errno));
    // Closes the descriptor on every way out below, exceptions included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Replaces what stat said about the path with the facts of the file actually opened; the
    // buffer size comes from these.
    if (::fstat(fd, &st) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse("it is not a regular file");
    if (st.st_size < 0 || uint64_t(st.st_size) > maxBytes)
        return refuse("it is too large");
    const size_t size = size_t(st.st_size);
    try {
        result.data.resize(size);
    } catch (const std::bad_alloc&) {
        return refuse("there is not enough memory");
    }
    size_t got = 0;
    // read may return less than asked for, so each round goes on from got. A file that grows
    // meanwhile is read only up to the size measured above.
    while (got < size) {
        const ssize_t n = ::read(fd, result.data.data() + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refuse(std::strerror(errno));
        }
        if (n == 0)
            break; // the file shrank while we read it
        got += size_t(n);
    }
    // A file that shrank from 100 bytes to 60 gives 60 bytes and still counts as read.
    result.data.resize(got);
    result.ok = true;
    return result;
}

namespace {

// The path without trailing slashes, but "/" stays "/".
std::string trimmed(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Position of the extension's dot in the last component, or npos.
size_t extensionDot(const std::string& p)
{
    // The dot must lie after the first character of the last component and before its end. In
    // a/b.tar.gz start is 2 and the last dot 7, which leaves gz; "b." has no extension.
    const size_t slash = p.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot <= start || dot + 1 >= p.size())
        return std::string::npos;
    return dot;
}

} // namespace

// Exactly one slash joins the two: a/ and /b give a/b, and "/" and b give /b. With an empty path
// the component comes back untouched, leading slashes included.
std::string appendingPathComponent(const std::string& path, const std::string& component)
{
    if (path.empty())
        return component;
    std::string c = component;
    size_t lead = 0;
    while (lead < c.size() && c[lead] == '/')
        ++lead;
    c.erase(0, lead);
    std::string p = trimmed(path);
    if (c.empty())
        return p;
    return p.back() == '/' ? p + c : p + "/" + c;
}

std::string appendingPathExtension(const std::string& path, const std::string& extension)
{
    const std::string p = trimmed(path);
    if (extension.empty())
        return p;
    return p + "." + extension;
}

std::string pathExtension(const std::string& path)
{
    const std::string p = trimmed(path);
    const size_t dot = extensionDot(p);
    return dot == std::string::npos ? std::string() : p.substr(dot + 1);
}

// Takes off the last extension only: a/b.tar.gz becomes a/b.tar.
std::string deletingPathExtension(const std::string& path)
{
    const std::string p = trimmed(path);
    const size_t dot = extensionDot(p);
    return dot == std::string::npos ? p : p.substr(0, dot);
}

std::string lastPathComponent(const std::string& path)
{
    const std::string p = trimmed(path);
    // Without this case the cut after the slash would leave an empty name for the root.
    if (p == "/")
        return p;
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace platform
