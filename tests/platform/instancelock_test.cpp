#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/instancelock.h"
#include "tests/platform/scratchfolder.h"

using platform::InstanceLock;
using Outcome = platform::InstanceLock::Outcome;

namespace {

std::string readPlain(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(InstanceLock, OneHolderAtATimeUntilItLetsGo)
{
    ScratchFolder scratch;
    const std::string folder = scratch.path("data/deeper"); // made on the way
    InstanceLock first;
    ASSERT_EQ(first.acquire(folder), Outcome::Acquired) << first.error;
    EXPECT_TRUE(first.held());
    EXPECT_EQ(readPlain(InstanceLock::lockPath(folder)), std::to_string(getpid()) + "\n");

    // A second taker (its own open file, as another process would have) is
    // refused and learns who holds the lock.
    InstanceLock second;
    EXPECT_EQ(second.acquire(folder), Outcome::HeldByOther);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.holder_pid, getpid());
    EXPECT_EQ(second.acquire(folder), Outcome::HeldByOther) << "asking again changes nothing";

    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_EQ(second.acquire(folder), Outcome::Acquired) << second.error;
    {
        InstanceLock third;
        EXPECT_EQ(third.acquire(folder), Outcome::HeldByOther);
    }
    // Dropped with its owner.
    {
        InstanceLock scoped;
        second.release();
        ASSERT_EQ(scoped.acquire(folder), Outcome::Acquired);
    }
    EXPECT_EQ(first.acquire(folder), Outcome::Acquired);
}

// A holder that dies without a word (kill -9, a crash) leaves the file but
// not the lock: the next start takes it over.
TEST(InstanceLock, TakenOverFromAKilledHolder)
{
    ScratchFolder scratch;
    const std::string folder = scratch.path("data");
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock lock;
        const char ok = lock.acquire(folder) == Outcome::Acquired ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1)
            _exit(2);
        char c;
        while (read(hold[0], &c, 1) < 0) { // holds the lock until killed
        }
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y') << "the child could not take the lock";

    InstanceLock lock;
    EXPECT_EQ(lock.acquire(folder), Outcome::HeldByOther);
    EXPECT_EQ(lock.holder_pid, child);

    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    close(ready[0]);
    close(hold[1]);

    ASSERT_EQ(lock.acquire(folder), Outcome::Acquired) << lock.error;
    EXPECT_EQ(readPlain(InstanceLock::lockPath(folder)), std::to_string(getpid()) + "\n")
        << "the pid of the dead holder is replaced";
}

// A lock file that is not a plain file is refused with a reason, at once:
// a FIFO must not block, a link must not be followed.
TEST(InstanceLock, RefusesALockFileThatIsNotARegularFile)
{
    ScratchFolder scratch;
    const std::string folder = scratch.path("data");
    const std::string lockFile = InstanceLock::lockPath(folder);
    const std::string elsewhere = scratch.path("elsewhere.txt");
    const struct {
        const char* name;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(lockFile.c_str(), 0600), 0); }, "not a regular file"},
        {"folder", [&] { ASSERT_EQ(mkdir(lockFile.c_str(), 0700), 0); }, "cannot be opened"},
        {"link", [&] {
             std::ofstream(elsewhere) << "keep me";
             ASSERT_EQ(symlink(elsewhere.c_str(), lockFile.c_str()), 0);
         }, "cannot be opened"},
        {"folder in the way", [&] {
             ASSERT_EQ(rmdir(folder.c_str()), 0);
             std::ofstream(folder) << "a file where the folder goes";
         }, "cannot be made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        c.make();
        InstanceLock lock;
        EXPECT_EQ(lock.acquire(folder), Outcome::Failed);
        EXPECT_FALSE(lock.held());
        EXPECT_NE(lock.error.find(c.says), std::string::npos) << lock.error;
    }
    EXPECT_EQ(readPlain(elsewhere), "keep me") << "nothing was written through the link";
}
