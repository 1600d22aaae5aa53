/*
 * Exercises the path, folder and file helpers against a real file system. Apart from the pure path
 * text test, each test begins with a ScratchFolder, whose path() names the places it works in and
 * which the folder functions report as their own. Setup goes through writePlain or direct system
 * calls, so a helper is not checked only against itself. Failures are judged by the ok flag, by a
 * phrase in the error text and by what is left on disk afterwards.
 */
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/platform/scratchfolder.h"

using namespace platform;

namespace {

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// on return. It replaces existing contents, and the containing folder must already exist.
void writePlain(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Drops the ok flag and the error, so a failed read shows up as text that does not match what the
// caller expects.
std::string readPlain(const std::string& path)
{
    ReadResult r = readFile(path);
    return std::string(r.data.begin(), r.data.end());
}

} // namespace

TEST(PathText, OperationsOnComponentsAndExtensions)
{
    // Only the last extension counts, so "b.tar.gz" loses just "gz". A leading dot or a final dot
    // makes no extension, a dot in a folder name is ignored, a trailing slash is dropped, and
    // letter case is kept.
    struct Case {
        const char* path;
        const char* extension;
        const char* deleted;
        const char* last;
    } cases[] = {
        {"/docs/2026-12-15_014913_+0000.plist", "plist", "/docs/2026-12-15_014913_+0000", "2026-12-15_014913_+0000.plist"},
        {"a/b.tar.gz", "gz", "a/b.tar", "b.tar.gz"},
        {"a.d/b", "", "a.d/b", "b"},
        {"a/.hidden", "", "a/.hidden", ".hidden"},
        {"a/b.PLIST/", "PLIST", "a/b", "b.PLIST"},
        {"name", "", "name", "name"},
        {"name.", "", "name.", "name."},
        {"/", "", "/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pathExtension(c.path), c.extension);
        EXPECT_EQ(deletingPathExtension(c.path), c.deleted);
        EXPECT_EQ(lastPathComponent(c.path), c.last);
    }
    // However many of the two sides bring a slash, exactly one joins them; an empty base adds
    // none, so the result stays relative.
    EXPECT_EQ(appendingPathComponent("/docs", "a.plist"), "/docs/a.plist");
    EXPECT_EQ(appendingPathComponent("/docs/", "/a.plist"), "/docs/a.plist");
    EXPECT_EQ(appendingPathComponent("/", "a"), "/a");
    EXPECT_EQ(appendingPathComponent("", "a"), "a");
    EXPECT_EQ(appendingPathExtension("/docs/2026-12-15_014913_+0000", "jpg"), "/docs/2026-12-15_014913_+0000.jpg");
    EXPECT_EQ(appendingPathExtension("/docs/x/", "plist"), "/docs/x.plist");
}

TEST(Folders, FollowTheirOverridesAndAreNotCreatedByAsking)
{
    ScratchFolder scratch;
    EXPECT_EQ(appDataFolder(), scratch.path("data"));
    EXPECT_EQ(documentsFolder(), scratch.path("documents"));
    EXPECT_EQ(picturesFolder(), scratch.path("pictures"));
    EXPECT_EQ(launchImagePath(), scratch.path("data") + "/Default.png");
    // Must come before makeFolder: it shows that the calls above only worked out names.
    EXPECT_FALSE(fileExists(documentsFolder()));

    ASSERT_TRUE(makeFolder(documentsFolder()).ok);
    EXPECT_TRUE(fileExists(documentsFolder()));
    EXPECT_TRUE(makeFolder(documentsFolder()).ok) << "making an existing folder is fine";

    writePlain(scratch.path("file"), "x");
    FileResult blocked = makeFolder(scratch.path("file"));
    EXPECT_FALSE(blocked.ok);
    // error is matched by a phrase, while reason is compared as a whole sentence, so its wording
    // is part of the contract.
    EXPECT_NE(blocked.error.find("in the way"), std::string::npos) << blocked.error;
    EXPECT_EQ(blocked.reason, scratch.path("file") + " is a file, not a folder");
}

TEST(Folders, ContainingFoldersAreAbsoluteAndLinksToFoldersAreFolders)
{
    ScratchFolder scratch;
    // Relative paths are resolved against the working directory, so the expected folders are built
    // from it at run time.
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    const struct {
        const char* path;
        std::string folder;
    } cases[] = {{"/a/b/state.sqlite3", "/a/b"}, {"/state.sqlite3", "/"}, {"state.sqlite3", here},
                 {"x/state.sqlite3", std::string(here) + "/x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(containingFolder(c.path), c.folder);
    }
    ASSERT_TRUE(makeFolder(scratch.path("dir")).ok);
    writePlain(scratch.path("file"), "x");
    // isFolder follows links: the link to "dir" counts as a folder although it is not one itself.
    ASSERT_EQ(symlink(scratch.path("dir").c_str(), scratch.path("link").c_str()), 0);
    EXPECT_TRUE(isFolder(scratch.path("dir")));
    EXPECT_TRUE(isFolder(scratch.path("link")));
    EXPECT_FALSE(isFolder(scratch.path("file")));
    EXPECT_FALSE(isFolder(scratch.path("missing")));
    EXPECT_FALSE(isFolder(""));
}

TEST(Folders, DocumentNamesCannotLeaveTheDocumentsFolder)
{
    ScratchFolder scratch;
    // A name must be one plain component. Separators of either kind are refused wherever they
    // stand, and so is "..plist", which holds no separator but begins with two dots.
    for (const char* bad : {"", ".", "..", "../state.sqlite3", "a/b.plist", "/etc/passwd", "..plist", "a\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(documentPath(bad).has_value());
    }
    // The length is given because a plain C string would end at the zero byte and test only "a".
    EXPECT_FALSE(documentPath(std::string("a\0b", 3)).has_value());
    std::optional<std::string> good = documentPath("2026-12-15_014913_+0000.plist");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(*good, scratch.path("documents") + "/2026-12-15_014913_+0000.plist");
}

TEST(Folders, EntriesComeInNameOrder)
{
    ScratchFolder scratch;
    const std::string dir = documentsFolder();
    EXPECT_TRUE(folderEntries(dir).empty()) << "a missing folder lists nothing";
    ASSERT_TRUE(makeFolder(dir).ok);
    // Created out of order; the names are dates, so name order is save order.
    for (const char* name : {"2026-12-15_014913_+0000.plist", "2025-01-02_000000_+0100.jpg", ".hidden",
                             "2026-12-15_014913_+0000.jpg", "2025-01-02_000000_+0100.plist", "B.txt", "a.txt"})
        writePlain(dir + "/" + name, "x");
    ASSERT_TRUE(makeFolder(dir + "/sub").ok);
    // Order is by byte value, not by language rules: '.' (0x2E), digits, 'B' (0x42), then 'a'
    // (0x61). Hidden names and subfolders are listed too, while "." and ".." are not.
    const std::vector<std::string> expected = {".hidden",
                                               "2025-01-02_000000_+0100.jpg",
                                               "2025-01-02_000000_+0100.plist",
                                               "2026-12-15_014913_+0000.jpg",
                                               "2026-12-15_014913_+0000.plist",
                                               "B.txt",
                                               "a.txt",
                                               "sub"};
    EXPECT_EQ(folderEntries(dir), expected);
}

TEST(Files, ReadWriteRemoveRoundTrip)
{
    ScratchFolder scratch;
    const std::string path = scratch.path("one.bin");
    // More than 64 KiB, so a read or write that stops after one block of that size is caught. The
    // i >> 8 term shifts each 256-byte stretch by one: byte 0 is 0 and byte 256 is 1, so misplaced
    // stretches show.
    std::vector<uint8_t> bytes(70000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + (i >> 8));
    ASSERT_TRUE(writeFileAtomically(path, bytes).ok);
    ReadResult r = readFile(path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.data, bytes);

    // Writes over the 70000 bytes from before, so the empty result also proves that the old
    // contents are gone.
    ASSERT_TRUE(writeFileAtomically(path, std::vector<uint8_t>{}).ok) << "an empty file is a file";
    r = readFile(path);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.data.empty());

    EXPECT_TRUE(removeItem(path).ok);
    EXPECT_FALSE(fileExists(path));
    // Removing something already gone is reported as a failure, not taken as done.
    FileResult again = removeItem(path);
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.error.find("does not exist"), std::string::npos) << again.error;

}

// A name that should be a picture but is a folder, a FIFO or a device is
// never read (no hang, no endless read), never listed as a file, and never
// removed with its contents; a link is removed itself, not its target.
TEST(Files, OnlyRegularFilesAreReadOrRemoved)
{
    ScratchFolder scratch;
    ASSERT_TRUE(makeFolder(scratch.path("tree.plist/inner")).ok);
    writePlain(scratch.path("tree.plist/inner/f"), "x");
    ASSERT_EQ(mkfifo(scratch.path("pipe.plist").c_str(), 0600), 0);
    writePlain(scratch.path("target"), "kept");
    ASSERT_EQ(symlink(scratch.path("target").c_str(), scratch.path("link.plist").c_str()), 0);

    // A null removeRefusal means the loop does not try to remove that path at all. This keeps it
    // away from /dev/zero, and leaves the link and its target for the checks after the loop.
    struct Case {
        std::string path;
        bool regular;
        const char* readRefusal; // nullptr: readable
        const char* removeRefusal;
    } cases[] = {
        {scratch.path("tree.plist"), false, "is a folder", "is a folder"},
        {scratch.path("pipe.plist"), false, "not a regular file", "not a regular file"},
        {"/dev/zero", false, "not a regular file", nullptr},
        {scratch.path("link.plist"), false, nullptr, nullptr}, // read through, yet not itself a file
        {scratch.path("target"), true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Stricter than readFile: the link is readable because reading follows it, yet
        // isRegularFile looks at the link itself and says no.
        EXPECT_EQ(isRegularFile(c.path), c.regular);
        const ReadResult r = readFile(c.path);
        EXPECT_EQ(r.ok, c.readRefusal == nullptr);
        if (c.readRefusal) {
            EXPECT_NE(r.error.find(c.readRefusal), std::string::npos) << r.error;
        }
        if (c.removeRefusal) {
            const FileResult removed = removeItem(c.path);
            EXPECT_FALSE(removed.ok);
            EXPECT_NE(removed.error.find(c.removeRefusal), std::string::npos) << removed.error;
            // The FIFO is let off here whatever fileExists says of it; the lstat after the loop
            // checks that it survived.
            EXPECT_TRUE(fileExists(c.path) || c.path == scratch.path("pipe.plist"));
        }
    }
    EXPECT_EQ(readPlain(scratch.path("tree.plist/inner/f")), "x") << "the folder keeps its contents";
    struct stat st;
    EXPECT_EQ(lstat(scratch.path("pipe.plist").c_str(), &st), 0) << "the FIFO is still there";

    EXPECT_TRUE(removeItem(scratch.path("link.plist")).ok);
    // lstat does not follow links, so its failure means the link itself is gone.
    EXPECT_NE(lstat(scratch.path("link.plist").c_str(), &st), 0);
    EXPECT_EQ(readPlain(scratch.path("target")), "kept") << "the link's target stays";
    EXPECT_FALSE(isRegularFile(scratch.path("missing")));
}

// The size comes from the file's metadata: a sparse file of 4 GiB is
// refused without reading or allocating anything.
TEST(Files, ASparseHugeFileIsRefusedFromItsSize)
{
    ScratchFolder scratch;
    const std::string path = scratch.path("sparse.plist");
    {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Growing a file with ftruncate sets its length without writing data, so 4 GiB takes
        // almost no disk space. The limit passed to readFile below is 64 MiB, well under that.
        ASSERT_EQ(ftruncate(fd, off_t(4) << 30), 0);
        close(fd);
    }
    const ReadResult r = readFile(path, size_t(64) << 20);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.data.empty());
    EXPECT_NE(r.error.find("too large"), std::string::npos) << r.error;
}

TEST(Files, ReadingRefusesWithAReason)
{
    ScratchFolder scratch;
    writePlain(scratch.path("big"), std::string(100, 'x'));
    // The limit is the largest size still accepted: the 100-byte file is refused at 99 here and
    // read at 100 after the loop. Refusals must also leave data empty, so no partial contents
    // reach a caller.
    struct Case {
        std::string path;
        size_t limit;
        const char* reason;
    } cases[] = {
        {scratch.path("missing"), SIZE_MAX, "does not exist"},
        {scratch.path(), SIZE_MAX, "is a folder"},
        {scratch.path("big"), 99, "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ReadResult r = readFile(c.path, c.limit);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.data.empty());
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
    EXPECT_TRUE(readFile(scratch.path("big"), 100).ok);
}

TEST(Files, NewFilesGetTheUsualModeNotWorldWritable)
{
    ScratchFolder scratch;
    // The mask belongs to the whole process, so it is fixed for this one write and then put back.
    // With 022 the usual 0666 becomes 0644, whatever mask the tests were started with.
    const mode_t old = umask(022);
    ASSERT_TRUE(writeFileAtomically(scratch.path("Default.png"), std::vector<uint8_t>{1, 2, 3}).ok);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat(scratch.path("Default.png").c_str(), &st), 0);
    // The mask 0777 drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Files, FailedWritesReportAndLeaveNothing)
{
    ScratchFolder scratch;
    writePlain(scratch.path("plainfile"), "x");
    ASSERT_TRUE(makeFolder(scratch.path("readonly")).ok);
    // 0555 takes away writing but leaves reading and searching, so the folder can still be listed
    // at the end.
    chmod(scratch.path("readonly").c_str(), 0555);
    struct Case {
        std::string folder;
        const char* reason;
        bool needsNonRoot; // permission bits do not stop root
    } cases[] = {
        {scratch.path("missing"), "does not exist", false},
        {scratch.path("plainfile"), "not a folder", false},
        {scratch.path("readonly"), "no permission to write in", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Root would succeed in writing here, so the case is left out instead of failing.
        if (c.needsNonRoot && geteuid() == 0)
            continue;
        const std::string path = c.folder + "/picture.plist";
        FileResult r = writeFileAtomically(path, std::vector<uint8_t>(1000, 7));
        EXPECT_FALSE(r.ok);
        // The message must name both the file being saved and the cause, since each is looked for
        // separately.
        EXPECT_NE(r.error.find("picture.plist"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        EXPECT_FALSE(fileExists(path));
    }
    // Checks for leftovers under any name; the check in the loop covers only the final path.
    EXPECT_TRUE(folderEntries(scratch.path("readonly")).empty());
    chmod(scratch.path("readonly").c_str(), 0755);
}

// A disk that fills up half way through: the file size limit makes the write
// fail after some bytes, for root too. The old file must survive untouched and
// no temporary file may remain.
TEST(Files, WriteThatRunsOutOfSpaceKeepsTheOldFile)
{
    ScratchFolder scratch;
    const std::string path = scratch.path("picture.plist");
    writePlain(path, "old contents");
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return an error that writeFileAtomically can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. Of the 1048576
    // bytes, at most 65536 fit.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    FileResult r = writeFileAtomically(path, std::vector<uint8_t>(1024 * 1024, 1));
    // The limit covers every file the process writes, so lift it before the checks, which may
    // write output of their own.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(readPlain(path), "old contents");
    // Comparing the whole listing catches a stray temporary file whatever its name, as
    // folderEntries shows hidden ones too.
    EXPECT_EQ(folderEntries(scratch.path()), std::vector<std::string>{"picture.plist"});
}
