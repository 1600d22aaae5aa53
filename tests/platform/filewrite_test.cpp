/*
 * Checks that writing a file either completes or leaves the folder as it was, for replacing a
 * file, for creating one under a free name and for making folders. Most tests build a scratch
 * folder, take a snapshot of it, call the writer and compare the folder with that snapshot.
 * Failures come from three sources: real obstacles in the path, faults set through a process-wide
 * test hook for the length of a scope, and a small tmpfs that is really full. The expected wording
 * of the errors is part of what is tested, so changing a message means changing it here too.
 */
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/filewrite.h"
#include "tests/platform/folder_snapshot.h"
#include "tests/platform/scratchfolder.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

void writePlain(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // caller goes on. An existing file is truncated, and a failure to open or write goes
    // unreported.
    std::ofstream(path, std::ios::binary) << text;
}

// Byte i is i * 31 plus the number of its 512-byte block, cut to 8 bits. Byte 0 is 0 and byte 512
// is 1, so neighbouring blocks differ and a lost or swapped one shows up in a comparison. The same
// n gives the same bytes, which lets tests call it again for the expected content.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 31 + (i >> 9));
    return bytes;
}

std::string readAll(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so a missing file looks like an empty
    // one here.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string asText(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// Replacing goes through the name, not through what a link points to: the
// link is replaced by a regular file and its target stays as it was.
TEST(CheckedWriter, ReplacingALinkReplacesTheLinkNotItsTarget)
{
    ScratchFolder scratch;
    writePlain(scratch.path("elsewhere.txt"), "precious");
    // symlink takes the target first and the name of the link second.
    ASSERT_EQ(symlink(scratch.path("elsewhere.txt").c_str(), scratch.path("Default.png").c_str()), 0);
    ASSERT_TRUE(writeFileAtomically(scratch.path("Default.png"), pattern(100)).ok);
    struct stat st {};
    // lstat looks at the name itself; stat would follow a surviving link and report the regular
    // file behind it.
    ASSERT_EQ(lstat(scratch.path("Default.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readAll(scratch.path("elsewhere.txt")), "precious");
    EXPECT_EQ(readAll(scratch.path("Default.png")), asText(pattern(100)));
    EXPECT_EQ(folderSnapshot(scratch.path()).size(), 2u) << "no temporary or backup file stays";
}

TEST(CheckedWriter, ReplacedFileKeepsItsMode)
{
    ScratchFolder scratch;
    const std::string path = scratch.path("out.png");
    writePlain(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // With this umask a file created with mode 0640 ends up as 0600, so the old mode survives only
    // if the writer sets it explicitly. The umask belongs to the whole process, hence it is put
    // back before the first assertion that could leave the test.
    const mode_t old = umask(077);
    const FileResult r = writeFileAtomically(path, pattern(10));
    umask(old);
    ASSERT_TRUE(r.ok) << r.error;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A new file never takes a name that anything has, a link to nothing
// included, and never changes what is there.
TEST(CheckedWriter, NewFileTakesTheNextFreeNameAndTouchesNothing)
{
    ScratchFolder scratch;
    const std::string dir = scratch.path();
    writePlain(dir + "/elsewhere", "precious");
    writePlain(dir + "/pic.png", "first");
    // Each name up to pic-4 is taken in a different way: a file, a link to a file, a link to
    // nothing and a folder. The first free one is therefore pic-5.
    ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), (dir + "/pic-2.png").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/pic-3.png").c_str()), 0);
    fs::create_directory(dir + "/pic-4.png");
    auto before = folderSnapshot(dir);

    const NewFileResult r = writeNewFile(dir + "/pic.png", pattern(300));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.path, dir + "/pic-5.png");
    EXPECT_EQ(readAll(dir + "/pic-5.png"), asText(pattern(300)));
    auto after = folderSnapshot(dir);
    // With the new file taken out, the rest of the folder must match the earlier snapshot entry
    // for entry.
    after.erase("pic-5.png");
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(dir + "/nowhere")) << "a dangling link is not written through";

    // With its companion: the name must be free for both extensions.
    writePlain(dir + "/doc.plist", "x");
    NewFileOptions pair;
    // doc.jpg itself is free, but doc.plist is not, so the pair moves on to doc-2 although only
    // the jpg is written.
    pair.alsoFree = {"plist"};
    const NewFileResult t = writeNewFile(dir + "/doc.jpg", pattern(5), pair);
    ASSERT_TRUE(t.ok) << t.error;
    EXPECT_EQ(t.path, dir + "/doc-2.jpg");

    NewFileOptions exact;
    // With an exact name there is no counting up: a name in use is a refusal, told apart from
    // other failures by the taken flag. The link at pic-2.png counts as in use.
    exact.exactName = true;
    before = folderSnapshot(dir);
    const NewFileResult taken = writeNewFile(dir + "/pic-2.png", pattern(5), exact);
    EXPECT_FALSE(taken.ok);
    EXPECT_TRUE(taken.taken);
    EXPECT_EQ(folderSnapshot(dir), before);
}

TEST(CheckedWriter, RealRefusalsSayWhy)
{
    ScratchFolder scratch;
    writePlain(scratch.path("plainfile"), "x");
    fs::create_directory(scratch.path("folder.png"));
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {scratch.path("missing/a.png"), "does not exist"},
        {scratch.path("plainfile/a.png"), "is not a folder"},
        {scratch.path("folder.png"), "a folder of that name is in the way"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const FileResult r = writeFileAtomically(c.path, pattern(10));
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        // A folder in the way stops only a replacement. A new file would step past it to the next
        // free name, as it does with pic-4.png above, so that case is left out here.
        if (std::string(c.reason) != "a folder of that name is in the way") {
            const NewFileResult n = writeNewFile(c.path, pattern(10));
            EXPECT_FALSE(n.ok);
            EXPECT_NE(n.error.find(c.reason), std::string::npos) << n.error;
        }
    }
}

// Each cause in the words the user reads, naming the folder where that
// helps; the reason also stands alone for a short notice, and the sentence
// ends with it.
TEST(CheckedWriter, EachCauseHasItsOwnWords)
{
    ScratchFolder scratch;
    const std::string dir = scratch.path();
    const struct {
        int error;
        std::string reason;
    } cases[] = {
        {ENOSPC, "the disk is full"},
        {EDQUOT, "the disk is full (the quota is used up)"},
        {EROFS, "the folder " + dir + " is read-only"},
        {EACCES, "no permission to write in " + dir},
        {EPERM, "no permission to write in " + dir},
        {ENOENT, "the folder " + dir + " does not exist"},
        {EIO, "input/output error (the disk may be failing or was removed)"},
        {EBADF, "bad file descriptor"}, // the system's own message
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(writeFailureReason(c.error, dir), c.reason);
        for (WriteFault::Stage stage : {WriteFault::Write, WriteFault::Flush, WriteFault::Commit}) {
            // The fault strikes after 3 of the 10 bytes in the write stage. It has to stay set
            // after the first refusal, because the second write runs under the same one and must
            // fail as well.
            ScopedWriteFault fault(WriteFault{stage, c.error, 3, 0});
            const FileResult r = writeFileAtomically(dir + "/a.png", pattern(10));
            const NewFileResult n = writeNewFile(dir + "/b.png", pattern(10));
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(n.ok);
            EXPECT_EQ(r.reason, c.reason);
            EXPECT_EQ(n.reason, c.reason);
            EXPECT_TRUE(r.error.ends_with(": " + c.reason + ".")) << r.error;
            EXPECT_TRUE(n.error.ends_with(": " + c.reason + ".")) << n.error;
        }
    }
    // Eight causes at three stages with two writes each make 48 refused writes, and none may leave
    // an entry.
    EXPECT_TRUE(folderSnapshot(dir).empty());
}

// A folder that cannot be made says which step failed and why.
TEST(CheckedWriter, AFolderThatCannotBeMadeSaysWhy)
{
    ScratchFolder scratch;
    writePlain(scratch.path("plainfile"), "x");
    const FileResult under_file = makeFolder(scratch.path("plainfile/a/b"));
    EXPECT_FALSE(under_file.ok);
    // The reason names the part of the path that is in the way, while the full sentence names the
    // folder that was asked for.
    EXPECT_EQ(under_file.reason, scratch.path("plainfile") + " is a file, not a folder");
    EXPECT_EQ(under_file.error, "The folder " + scratch.path("plainfile/a/b") + " cannot be made: " +
                                    scratch.path("plainfile") + " is a file, not a folder.");
    if (geteuid() != 0) { // permission bits do not stop root
        ASSERT_TRUE(makeFolder(scratch.path("readonly")).ok);
        chmod(scratch.path("readonly").c_str(), 0555);
        const FileResult refused = makeFolder(scratch.path("readonly/a/b"));
        chmod(scratch.path("readonly").c_str(), 0755);
        EXPECT_FALSE(refused.ok);
        // The first missing folder, a, is what cannot be created, so the reason names its parent
        // and not the deeper path.
        EXPECT_EQ(refused.reason, "no permission to write in " + scratch.path("readonly"));
    }
    ASSERT_TRUE(makeFolder(scratch.path("new/deeper/still")).ok);
    EXPECT_TRUE(fs::is_directory(scratch.path("new/deeper/still")));
    // A folder that already exists counts as success, so callers need not check first.
    EXPECT_TRUE(makeFolder(scratch.path("new/deeper/still")).ok);
    EXPECT_TRUE(makeFolder(scratch.path("new//deeper/./still/")).ok) << "odd spellings of a folder that is there";
}

// Every simulated fault, at every stage and after any number of bytes: the
// write is refused with the reason, and the folder is exactly as before,
// the old file byte for byte, no temporary, backup or partial file.
TEST(CheckedWriter, EveryFaultIsReportedAndLeavesTheFolderAsItWas)
{
    ScratchFolder scratch;
    const std::string dir = scratch.path();
    const std::vector<uint8_t> data = pattern(40000);
    // Restores the starting state after a write that went through: it removes the two files such
    // writes create and rewrites the two they may replace. Removing a file that is not there is no
    // error. The single snapshot below stays valid for each kind only because of this.
    auto setUp = [&] {
        fs::remove(dir + "/out.png");
        fs::remove(dir + "/pic-2.png");
        writePlain(dir + "/Default.png", "the old launch image");
        writePlain(dir + "/pic.png", "an earlier export");
    };
    setUp();
    const auto before = folderSnapshot(dir);

    struct Kind {
        const char* what;
        // The two writers return different result types; reducing both to a flag and a message
        // lets one loop drive them.
        std::function<std::pair<bool, std::string>()> write;
    } kinds[] = {
        {"replace", [&] {
             FileResult r = writeFileAtomically(dir + "/Default.png", data);
             return std::make_pair(r.ok, r.error);
         }},
        {"replace where nothing was", [&] {
             FileResult r = writeFileAtomically(dir + "/out.png", data);
             return std::make_pair(r.ok, r.error);
         }},
        {"new file", [&] {
             NewFileResult r = writeNewFile(dir + "/pic.png", data);
             return std::make_pair(r.ok, r.error);
         }},
    };
    for (const Kind& kind : kinds) {
        // For 40000 bytes and a stride of 9000 the sweep has 12 write points, from 0 to 39999,
        // plus three later stages, for two errors: 30 faults per kind. The folder sync stage is
        // among them, so a failure there must also leave the old content in place.
        for (const WriteFault& fault : faultSweep(data.size(), 9000)) {
            SCOPED_TRACE(std::string(kind.what) + ": " + describe(fault));
            std::pair<bool, std::string> outcome;
            {
                // The inner scope clears the fault as soon as the write returns, before the folder
                // is examined.
                ScopedWriteFault scoped(fault);
                outcome = kind.write();
            }
            EXPECT_FALSE(outcome.first);
            EXPECT_NE(outcome.second.find(reasonWords(fault.error)), std::string::npos) << outcome.second;
            // This one is an ASSERT because a changed folder would make each later comparison fail
            // too.
            ASSERT_EQ(folderSnapshot(dir), before);
        }
        // A fault that would strike only past the end lets the write through.
        {
            // The limit equals the size of the data, one more than the last point of the sweep, so
            // the write never reaches it.
            ScopedWriteFault scoped({WriteFault::Write, ENOSPC, data.size(), 0});
            EXPECT_TRUE(kind.write().first) << kind.what;
        }
        setUp();
    }
}

// The same on a real, tiny file system filled to the brim. Needs root and a
// private mount namespace, so it runs in a child process.
TEST(CheckedWriter, FullTmpfsRefusesAndLeavesNothingPartial)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    ScratchFolder scratch;
    const std::string mnt = scratch.path("tiny");
    fs::create_directory(mnt);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child gets its own mount namespace and marks the tree private before mounting, so the
    // tmpfs does not spread to the parent's view. It leaves through _exit, which skips
    // destructors, so its copy of scratch does not clean up a folder the parent still uses.
    if (child == 0) {
        // 77: the mount is not possible here; 1: a check failed.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
            _exit(77);
        writePlain(mnt + "/Default.png", "old");
        writePlain(mnt + "/pic.png", "earlier");
        // Fill it: after this not even a page is left.
        {
            std::ofstream fill(mnt + "/filler", std::ios::binary);
            const std::string block(4096, 'f');
            // The stream turns false at the first write that fails, which ends the loop. The
            // filler file stays, so the file system remains full for the checks below.
            while (fill.write(block.data(), std::streamsize(block.size())))
                ;
        }
        const auto before = folderSnapshot(mnt);
        // Results are gathered in a flag because a gtest failure recorded in the child would not
        // reach the parent; only the exit status does.
        bool good = true;
        // The sizes cover less than a page, several pages, and more than the whole 262144-byte
        // file system.
        for (size_t size : {size_t(100), size_t(20000), size_t(300000)}) {
            const std::vector<uint8_t> data = pattern(size);
            const FileResult r = writeFileAtomically(mnt + "/Default.png", data);
            const NewFileResult n = writeNewFile(mnt + "/pic.png", data);
            good = good && !r.ok && r.error.find("the disk is full") != std::string::npos;
            good = good && !n.ok && n.error.find("the disk is full") != std::string::npos;
            good = good && folderSnapshot(mnt) == before;
        }
        umount(mnt.c_str());
        _exit(good ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so a crash fails here and is not
    // mistaken for a skip.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "tmpfs cannot be mounted here (no private mount namespace)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write on the full tmpfs was reported as done or left something behind";
}
