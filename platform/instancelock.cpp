#include "platform/instancelock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace platform {

namespace {

// The pid the holder wrote, or 0 when the file holds nothing usable.
pid_t readPid(int fd)
{
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return 0;
    char* end = nullptr;
    const long v = std::strtol(buf, &end, 10);
    return end != buf && v > 0 && v <= 0x7fffffff ? pid_t(v) : 0;
}

} // namespace

std::string InstanceLock::lockPath(const std::string& folder)
{
    return appendingPathComponent(folder, "instance.lock");
}

InstanceLock::~InstanceLock()
{
    release();
}

void InstanceLock::release()
{
    if (fd >= 0)
        ::close(fd); // closing the last descriptor drops the flock
    fd = -1;
}

InstanceLock::Outcome InstanceLock::acquire(const std::string& folder)
{
    release();
    holder_pid = 0;
    error.clear();
    const FileResult made = makeFolder(folder);
    if (!made.ok) {
        error = made.error;
        return Outcome::Failed;
    }
    const std::string path = lockPath(folder);
    // No link is followed and nothing but a regular file is used: the lock
    // must never open a FIFO (which could block) or a file elsewhere.
    const int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (f < 0) {
        error = "The lock file " + path + " cannot be opened: " + std::strerror(errno) + ".";
        return Outcome::Failed;
    }
    struct stat st = {};
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        error = "The lock file " + path + " is not a regular file.";
        return Outcome::Failed;
    }
    int r;
    do {
        r = ::flock(f, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int e = errno;
        if (e == EWOULDBLOCK) {
            holder_pid = readPid(f);
            ::close(f);
            return Outcome::HeldByOther;
        }
        ::close(f);
        error = "The lock file " + path + " cannot be locked: " + std::strerror(e) + ".";
        return Outcome::Failed;
    }
    fd = f;
    // The pid only names the holder in messages; the lock works without it,
    // so a full disk here changes nothing.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        ssize_t ignored = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)ignored;
    }
    return Outcome::Acquired;
}

} // namespace platform
