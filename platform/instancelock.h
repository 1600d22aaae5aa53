#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

// One windowed Quillmoss per data folder. Two windows on the same working
// state would each save over the other's picture at quit, so the window takes
// this lock before it reads any state and keeps it until the process ends.
//
// The lock is an exclusive flock() on <data folder>/instance.lock, held
// through an open descriptor. The kernel drops it when the holder exits or
// dies, so a lock left behind by a crash is simply taken by the next start;
// the file itself stays and means nothing without the flock. The holder
// writes its process id into the file, which a refused start reads only to
// name the running process in its message.
//
// Replays and other headless runs never write the user's state and take no
// lock.
class InstanceLock {
public:
    enum class Outcome {
        Acquired,    // this process holds the lock
        HeldByOther, // another live process holds it; holder_pid names it when known
        Failed,      // the folder or the file could not be used; error says why
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries once, without waiting. Creates the folder when missing.
    Outcome acquire(const std::string& folder);
    // Gives the lock up (the destructor does this too).
    void release();

    bool held() const { return fd >= 0; }
    // The process holding the lock after HeldByOther; 0 when the file did
    // not say (the holder may be between taking the lock and writing).
    pid_t holder_pid = 0;
    std::string error;

    static std::string lockPath(const std::string& folder);

private:
    int fd = -1;
};

} // namespace platform
