#include "platform/filewrite.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace platform {

namespace {

// ---- the test seam -------------------------------------------------------

std::optional<WriteFault> g_fault;
size_t g_faultBytes = 0; // bytes let through since the fault was set
int g_faultPasses = 0;   // stage occurrences let through since then

// Whether the fault strikes at this stage now; sets errno when it does.
bool faultAt(WriteFault::Stage stage)
{
    if (!g_fault || g_fault->stage != stage || stage == WriteFault::Write)
        return false;
    if (g_faultPasses < g_fault->skip) {
        ++g_faultPasses;
        return false;
    }
    errno = g_fault->error;
    return true;
}

// How many of the next `want` bytes may reach the file.
size_t writeAllowance(size_t want)
{
    if (!g_fault || g_fault->stage != WriteFault::Write)
        return want;
    const size_t left = g_fault->afterBytes > g_faultBytes ? g_fault->afterBytes - g_faultBytes : 0;
    return std::min(want, left);
}

// ---- names and words ------------------------------------------------------

std::string folderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string namePart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder as the user should read it: absolute.
std::string shownFolder(const std::string& folder)
{
    if (!folder.empty() && folder[0] == '/')
        return folder;
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return folder;
    std::string full = cwd;
    std::free(cwd);
    return folder == "." ? full : full + "/" + folder;
}

std::string quotedName(const std::string& path)
{
    std::string q = "\"";
    q += namePart(path);
    q += '"';
    return q;
}

} // namespace

std::string writeFailureReason(int error, const std::string& folder)
{
    switch (error) {
    case ENOSPC:
        return "the disk is full";
    case EDQUOT:
        return "the disk is full (the quota is used up)";
    case EFBIG:
        return "the file is larger than the disk or the system allows";
    case EIO:
        return "input/output error (the disk may be failing or was removed)";
    case EROFS:
        return "the folder " + folder + " is read-only";
    case EACCES:
    case EPERM:
        return "no permission to write in " + folder;
    case ENOENT:
        return "the folder " + folder + " does not exist";
    case ENOTDIR:
        return folder + " is not a folder";
    case EISDIR:
        return "a folder of that name is in the way";
    case ENAMETOOLONG:
        return "the name is too long";
    case EEXIST:
        return "no free file name is left";
    default: {
        std::string text = std::strerror(error);
        if (!text.empty())
            text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
    }
    }
}

namespace {

bool entryExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// ---- the steps -------------------------------------------------------------

// A fresh temporary file beside the target, hidden and with a name no list
// takes for a picture. O_NOFOLLOW and O_EXCL: never anything that was there.
int openTemporary(const std::string& folder, const std::string& name, std::string* tmpPath)
{
    static std::mt19937_64 random{std::random_device{}() ^ uint64_t(::getpid())};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[20];
        std::snprintf(tag, sizeof tag, "%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        std::string candidate = folder + "/." + name + ".tmp-" + tag;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *tmpPath = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const uint8_t* bytes, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const size_t chunk = writeAllowance(std::min(length - done, size_t(1) << 30));
        if (chunk == 0) {
            errno = g_fault->error;
            return false;
        }
        const ssize_t n = ::write(fd, bytes + done, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC; // nothing taken and no reason given: the disk is out of room
            return false;
        }
        done += size_t(n);
        if (g_fault)
            g_faultBytes += size_t(n);
    }
    return true;
}

bool syncFile(int fd)
{
    if (faultAt(WriteFault::Flush))
        return false;
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// The folder's entry for the new name reaches the disk. Folders whose file
// system cannot sync them (EINVAL) have nothing more to give. Clean-up after
// a failure syncs too, but is not itself a stage a fault can strike.
bool syncFolder(const std::string& folder, bool cleanup = false)
{
    if (!cleanup && faultAt(WriteFault::FolderSync))
        return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc;
    while ((rc = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return rc == 0 || errno == EINVAL;
}

// Writes, syncs and closes the temporary file. On failure it is gone and
// errno says why.
bool fillTemporary(int fd, const std::string& tmpPath, const void* data, size_t length, const mode_t* keepMode)
{
    bool good = writeAll(fd, static_cast<const uint8_t*>(data), length);
    if (good && keepMode)
        good = ::fchmod(fd, *keepMode) == 0;
    if (good)
        good = syncFile(fd);
    int saved = errno;
    // After a successful sync a failed close can still mean lost data (on
    // network file systems); EINTR closes the file all the same on Linux.
    if (::close(fd) != 0 && good && errno != EINTR) {
        good = false;
        saved = errno;
    }
    if (!good) {
        ::unlink(tmpPath.c_str());
        errno = saved;
    }
    return good;
}

enum class Claim { Done, Taken, Failed };

// Gives the temporary file the name, never replacing whatever has it.
Claim claimName(const std::string& tmpPath, const std::string& target)
{
    if (::renameat2(AT_FDCWD, tmpPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return Claim::Done;
    if (errno == EEXIST)
        return Claim::Taken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Claim::Failed;
    // A file system without the no-replace rename: a hard link fails on any
    // existing name as well.
    if (::link(tmpPath.c_str(), target.c_str()) == 0) {
        ::unlink(tmpPath.c_str());
        return Claim::Done;
    }
    if (errno == EEXIST)
        return Claim::Taken;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return Claim::Failed;
    // Nor hard links: take the name with an exclusive create, then move the
    // data over our own empty file.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Claim::Taken : Claim::Failed;
    ::close(fd);
    if (::rename(tmpPath.c_str(), target.c_str()) == 0)
        return Claim::Done;
    const int saved = errno;
    ::unlink(target.c_str());
    errno = saved;
    return Claim::Failed;
}

bool nameIsFree(const std::string& path, const std::vector<std::string>& alsoFree)
{
    if (entryExists(path))
        return false;
    const std::string stem = deletingPathExtension(path);
    for (const std::string& ext : alsoFree) {
        if (entryExists(appendingPathExtension(stem, ext)))
            return false;
    }
    return true;
}

} // namespace

void setWriteFaultForTesting(const std::optional<WriteFault>& fault)
{
    g_fault = fault;
    g_faultBytes = 0;
    g_faultPasses = 0;
}

std::string suffixedPath(const std::string& path, int n)
{
    if (n <= 1)
        return path;
    const std::string ext = pathExtension(path);
    const std::string stem = deletingPathExtension(path) + "-" + std::to_string(n);
    return ext.empty() ? stem : appendingPathExtension(stem, ext);
}

FileResult writeFileAtomically(const std::string& path, const void* data, size_t length)
{
    if (path.empty())
        return {false, "The file cannot be saved: no name was given.", "no name was given"};
    if (!data && length > 0)
        return {false, "The file " + quotedName(path) + " cannot be saved: there is nothing to write.",
                "there is nothing to write"};
    const std::string folder = folderPart(path);
    const std::string shown = shownFolder(folder);
    auto failed = [&](int error) {
        const std::string reason = writeFailureReason(error, shown);
        return FileResult{false, "The file " + quotedName(path) + " cannot be saved in " + shown + ": " + reason + ".",
                          reason};
    };

    struct stat old {};
    const bool hadEntry = ::lstat(path.c_str(), &old) == 0;
    if (hadEntry && S_ISDIR(old.st_mode))
        return failed(EISDIR);
    // A replaced file keeps its permissions; a new one gets 0666 less the umask.
    const mode_t oldMode = old.st_mode & 0777;
    const bool keepMode = hadEntry && S_ISREG(old.st_mode);

    std::string tmpPath;
    const int fd = openTemporary(folder, namePart(path), &tmpPath);
    if (fd < 0)
        return failed(errno);
    if (!fillTemporary(fd, tmpPath, data, length, keepMode ? &oldMode : nullptr))
        return failed(errno);

    // A second name for the old entry (a link itself, not what it points
    // to), so a folder that cannot be synced can get it back.
    std::string backup;
    if (hadEntry) {
        backup = tmpPath + ".old";
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), 0) != 0)
            backup.clear(); // no hard links here: nothing to go back to
    }
    auto dropBackup = [&] {
        if (!backup.empty())
            ::unlink(backup.c_str());
    };

    // rename replaces a link of that name itself and never writes through it.
    if (faultAt(WriteFault::Commit) || ::rename(tmpPath.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(tmpPath.c_str());
        dropBackup();
        return failed(saved);
    }
    if (!syncFolder(folder)) {
        const int saved = errno;
        // The new name may not survive a crash: put the old entry back.
        if (!backup.empty())
            ::rename(backup.c_str(), path.c_str());
        else if (!hadEntry)
            ::unlink(path.c_str());
        syncFolder(folder, true);
        return failed(saved);
    }
    dropBackup();
    return {true, {}, {}};
}

FileResult writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data)
{
    static const uint8_t none = 0;
    return writeFileAtomically(path, data.empty() ? &none : data.data(), data.size());
}

NewFileResult writeNewFile(const std::string& path, const void* data, size_t length, const NewFileOptions& options)
{
    NewFileResult result;
    if (path.empty()) {
        result.error = "The file cannot be saved: no name was given.";
        return result;
    }
    if (!data && length > 0) {
        result.error = "The file " + quotedName(path) + " cannot be saved: there is nothing to write.";
        return result;
    }
    const std::string folder = folderPart(path);
    const std::string shown = shownFolder(folder);
    auto fail = [&](int error, const std::string& name) {
        result.reason = writeFailureReason(error, shown);
        result.error = "The file " + quotedName(name) + " cannot be saved in " + shown + ": " + result.reason + ".";
        return result;
    };

    std::string tmpPath;
    const int fd = openTemporary(folder, namePart(path), &tmpPath);
    if (fd < 0)
        return fail(errno, path);
    if (!fillTemporary(fd, tmpPath, data, length, nullptr))
        return fail(errno, path);
    if (faultAt(WriteFault::Commit)) {
        const int saved = errno;
        ::unlink(tmpPath.c_str());
        return fail(saved, path);
    }

    const int last = options.exactName ? 1 : kMaxNameSuffix;
    for (int n = 1; n <= last; ++n) {
        const std::string candidate = suffixedPath(path, n);
        if (!nameIsFree(candidate, options.alsoFree))
            continue;
        const Claim claim = claimName(tmpPath, candidate);
        if (claim == Claim::Taken)
            continue;
        if (claim == Claim::Failed) {
            const int saved = errno;
            ::unlink(tmpPath.c_str());
            return fail(saved, candidate);
        }
        if (!syncFolder(folder)) {
            const int saved = errno;
            discardNewFile(candidate);
            return fail(saved, candidate);
        }
        result.ok = true;
        result.path = candidate;
        return result;
    }
    ::unlink(tmpPath.c_str());
    result.taken = true;
    result.reason = options.exactName ? "the name is in use" : writeFailureReason(EEXIST, shown);
    result.error = "The file " + quotedName(path) + " cannot be saved in " + shown + ": " + result.reason + ".";
    return result;
}

NewFileResult writeNewFile(const std::string& path, const std::vector<uint8_t>& data, const NewFileOptions& options)
{
    static const uint8_t none = 0;
    return writeNewFile(path, data.empty() ? &none : data.data(), data.size(), options);
}

void discardNewFile(const std::string& path)
{
    if (::unlink(path.c_str()) == 0)
        syncFolder(folderPart(path), true);
}

} // namespace platform
