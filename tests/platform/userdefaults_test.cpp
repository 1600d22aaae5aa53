/*
 * Exercises a key-value store kept in an SQLite file: typed reads and writes, batches that are
 * committed as a whole, and stores that are damaged, unreadable, read-only, out of space or cut
 * off by a kill. Tests work on files in their own ScratchFolder and often check through a second
 * connection, which shows what reached the file and not what the writer remembers. Tests of the
 * shared object declare a SharedDefaults after the ScratchFolder; it is then destroyed first, and
 * the object is dropped before its folder goes.
 */
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/userdefaults.h"
#include "tests/platform/scratchfolder.h"

namespace {

// Makes n bytes that depend on seed and position, modulo 256: seed 3 gives 3, 16, 29 and so on. As
// 13 is odd, the pattern repeats only after 256 bytes, so blocks with different seeds differ at
// every position.
std::vector<uint8_t> block(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 13);
    return v;
}

// Points the shared object at the scratch folder and forgets it afterwards.
class SharedDefaults {
public:
    SharedDefaults()
    {
        UserDefaults::setStoragePath({});
        // An object left by an earlier test would still use that test's file. After the reset, the
        // next standardUserDefaults call opens a new one, which finds its folder through the
        // variables the ScratchFolder has set.
        UserDefaults::resetStandardUserDefaults();
    }
    ~SharedDefaults() { UserDefaults::resetStandardUserDefaults(); }
};

} // namespace

TEST(UserDefaults, AbsentKeysReadZeroFalseAndNothing)
{
    ScratchFolder scratch;
    SharedDefaults shared;
    auto defaults = UserDefaults::standardUserDefaults();
    ASSERT_TRUE(defaults->ok()) << defaults->error();
    EXPECT_EQ(defaults->path(), scratch.path("data/state.sqlite3"));
    EXPECT_EQ(defaults->integerForKey("NumOfLayers"), 0);
    EXPECT_FALSE(defaults->boolForKey("loupe_follow_preference"));
    EXPECT_FALSE(defaults->dataForKey("PencilKey").has_value());
    // A missing key and a stored zero both read as 0; contains is what tells them apart.
    EXPECT_FALSE(defaults->contains("NumOfLayers"));
}

// Values set without synchronize are on disk: a second connection and a
// fresh shared object both see them, each with its kind.
TEST(UserDefaults, ValuesReachStorageWithoutSynchronize)
{
    ScratchFolder scratch;
    SharedDefaults shared;
    // This comes to 768000 bytes, more than the largest SQLite page, so the value has to survive
    // being spread over many pages.
    const std::vector<uint8_t> raster = block(480 * 800 * 2, 3);
    {
        auto defaults = UserDefaults::standardUserDefaults();
        EXPECT_TRUE(defaults->setInteger(3, "NumOfLayers"));
        // This number does not fit in 32 bits, so narrowing anywhere on the way to the file or
        // back would show.
        EXPECT_TRUE(defaults->setInteger(-123456789012LL, "Negative"));
        EXPECT_TRUE(defaults->setBool(true, "loupe_follow_preference"));
        EXPECT_TRUE(defaults->setObject(raster, "PixelsKey:0"));
        EXPECT_TRUE(defaults->setData(raster.data(), 28, "PencilKey"));
        EXPECT_TRUE(defaults->setObject({}, "Empty"));
        EXPECT_TRUE(defaults->setInteger(1, "Replaced"));
        EXPECT_TRUE(defaults->setObject({1, 2}, "Replaced")); // a new kind replaces the old value
    }
    UserDefaults second(scratch.path("data/state.sqlite3"));
    UserDefaults::resetStandardUserDefaults();
    // This is a new object made after the reset, so what it returns comes from the file and not
    // from the writer's memory.
    auto fresh = UserDefaults::standardUserDefaults();
    for (UserDefaults* reader : {&second, fresh.get()}) {
        EXPECT_EQ(reader->integerForKey("NumOfLayers"), 3);
        EXPECT_EQ(reader->integerForKey("Negative"), -123456789012LL);
        EXPECT_TRUE(reader->boolForKey("loupe_follow_preference"));
        EXPECT_TRUE(reader->boolForKey("NumOfLayers")) << "a non-zero integer reads as true";
        EXPECT_EQ(reader->dataForKey("PixelsKey:0"), raster);
        EXPECT_EQ(reader->dataForKey("PencilKey"), std::vector<uint8_t>(raster.begin(), raster.begin() + 28));
        ASSERT_TRUE(reader->dataForKey("Empty").has_value()) << "an empty block is not an absent one";
        EXPECT_TRUE(reader->dataForKey("Empty")->empty());
        EXPECT_EQ(reader->dataForKey("Replaced"), (std::vector<uint8_t>{1, 2}));
        EXPECT_EQ(reader->integerForKey("Replaced"), 0) << "a byte block reads as no integer";
        EXPECT_FALSE(reader->dataForKey("NumOfLayers").has_value()) << "an integer reads as no data";
    }
    EXPECT_TRUE(fresh->removeObjectForKey("NumOfLayers"));
    // The second connection read this key before the removal, so it must not answer from an old
    // copy.
    EXPECT_FALSE(second.contains("NumOfLayers"));
    EXPECT_TRUE(fresh->synchronize());
}

// A block's length is had without reading it, and its bytes are read
// straight into the caller's memory, as much of it as asked for.
TEST(UserDefaults, BlocksAreMeasuredAndReadIntoTheCallersMemory)
{
    ScratchFolder scratch;
    SharedDefaults shared;
    auto d = UserDefaults::standardUserDefaults();
    const std::vector<uint8_t> raster = block(300 * 200 * 2, 9);
    ASSERT_TRUE(d->setObject(raster, "PixelsKey:0"));
    ASSERT_TRUE(d->setInteger(7, "NumOfLayers"));
    ASSERT_TRUE(d->setObject({}, "Empty"));

    EXPECT_EQ(d->dataLength("PixelsKey:0"), raster.size());
    EXPECT_EQ(d->dataLength("Empty"), size_t(0));
    EXPECT_FALSE(d->dataLength("NumOfLayers").has_value()) << "an integer is no block";
    EXPECT_FALSE(d->dataLength("Absent").has_value());

    // Tries the whole block of 120000 bytes, a single byte, a length just past 4096 that ends at
    // an odd place, and nothing at all.
    for (const size_t n : {raster.size(), size_t(1), size_t(4099), size_t(0)}) {
        // The one spare byte at the end is a guard against writing too far, and it gives the
        // vector memory to point to even when n is 0.
        std::vector<uint8_t> got(n + 1, 0xEE);
        EXPECT_TRUE(d->readData("PixelsKey:0", got.data(), n)) << n << ": " << d->error();
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::ptrdiff_t(n), raster.begin())) << n;
        EXPECT_EQ(got[n], 0xEE) << "nothing is written past " << n;
    }
    // The error text separates two reasons for refusal: the block holds fewer bytes than asked
    // for, as with 120001 out of 120000, or the key holds no block, being absent or an integer.
    const struct {
        const char* key;
        size_t n;
        const char* says;
    } refused[] = {
        {"PixelsKey:0", 300 * 200 * 2 + 1, "shorter"},
        {"NumOfLayers", 1, "no block"},
        {"Absent", 1, "no block"},
        {"Empty", 1, "shorter"},
    };
    for (const auto& r : refused) {
        std::vector<uint8_t> got(r.n, 0xEE);
        EXPECT_FALSE(d->readData(r.key, got.data(), r.n)) << r.key;
        EXPECT_NE(d->error().find(r.says), std::string::npos) << r.key << ": " << d->error();
    }
}

TEST(UserDefaults, KeysAreDataNeverStatementText)
{
    ScratchFolder scratch;
    UserDefaults defaults(scratch.path("state.sqlite3"));
    // The second key would end the statement and drop the table if it were pasted into SQL. The
    // others try quotes, format signs and text outside ASCII.
    const std::string keys[] = {"PixelsKey:12", "x'); DROP TABLE defaults; --", "\"quoted\"", "%d %s", "Ünïcödé", ""};
    // Each key gets its own number, so two keys that were cut or changed into the same one would
    // show up as a wrong value.
    int64_t n = 1;
    for (const std::string& key : keys)
        EXPECT_TRUE(defaults.setInteger(n++, key)) << key;
    // The count starts again so that the reading loop expects the same number for each key as the
    // writing loop stored.
    n = 1;
    for (const std::string& key : keys)
        EXPECT_EQ(defaults.integerForKey(key), n++) << key;
}

TEST(UserDefaults, ResetDropsOnlyTheSharedObject)
{
    ScratchFolder scratch;
    SharedDefaults shared;
    auto before = UserDefaults::standardUserDefaults();
    EXPECT_EQ(before, UserDefaults::standardUserDefaults()) << "one shared object until reset";
    before->setInteger(7, "CurrentLayerIndex");
    UserDefaults::resetStandardUserDefaults();
    auto after = UserDefaults::standardUserDefaults();
    // Comparing addresses means something here because before still holds the old object, so the
    // new one cannot have been given its place in memory.
    EXPECT_NE(before, after);
    EXPECT_EQ(after->integerForKey("CurrentLayerIndex"), 7) << "reset keeps what is stored";
    // Two connections are open on the same file at this point, and a write through the old one has
    // to be seen through the new one.
    EXPECT_TRUE(before->setInteger(8, "CurrentLayerIndex")) << "an old holder still works";
    EXPECT_EQ(after->integerForKey("CurrentLayerIndex"), 8);
}

TEST(UserDefaults, BatchCommitsAllAtOnce)
{
    ScratchFolder scratch;
    const std::string path = scratch.path("state.sqlite3");
    UserDefaults writer(path);
    // SQLite shows a connection only what others have committed, so this second one sees the file
    // as another process would.
    UserDefaults reader(path);
    // Outside a batch a write is committed by itself, which gives the reader an old value to see
    // while the batch is open.
    writer.setInteger(1, "NumOfLayers");
    {
        UserDefaults::Batch batch(writer);
        writer.setInteger(2, "NumOfLayers");
        {
            UserDefaults::Batch inner(writer); // nested: commits with the outer one
            writer.setObject(block(1000, 1), "PixelsKey:1");
        }
        EXPECT_EQ(writer.integerForKey("NumOfLayers"), 2) << "the writer sees its own batch";
        EXPECT_EQ(reader.integerForKey("NumOfLayers"), 1) << "nobody else sees half a batch";
        EXPECT_FALSE(reader.dataForKey("PixelsKey:1").has_value());
        // Only the outer batch is committed by a call; the inner one just went out of scope. The
        // block written inside it must still arrive with this commit, as the check after the scope
        // shows.
        EXPECT_TRUE(batch.commit());
    }
    EXPECT_EQ(reader.integerForKey("NumOfLayers"), 2);
    EXPECT_EQ(reader.dataForKey("PixelsKey:1"), block(1000, 1));
}

TEST(UserDefaults, FailedBatchKeepsEveryOldValue)
{
    ScratchFolder scratch;
    const std::string path = scratch.path("state.sqlite3");
    UserDefaults defaults(path);
    // The old values are 1 and a block with seed 1, the batch writes 2 and a block with seed 2, so
    // any part of the batch that reached the file can be told from what was there.
    defaults.setInteger(1, "NumOfLayers");
    defaults.setObject(block(100, 1), "PixelsKey:0");
    {
        UserDefaults::Batch batch(defaults);
        defaults.setInteger(2, "NumOfLayers");
        defaults.setObject(block(100, 2), "PixelsKey:0");
        EXPECT_FALSE(defaults.setData(nullptr, 28, "PencilKey")); // a broken value spoils the batch
        // Two good changes came before the refused one. The batch remembers the failure, and
        // commit has to report it and leave both changes out.
        EXPECT_FALSE(batch.commit());
    }
    EXPECT_FALSE(defaults.error().empty());
    UserDefaults reader(path);
    EXPECT_EQ(reader.integerForKey("NumOfLayers"), 1);
    EXPECT_EQ(reader.dataForKey("PixelsKey:0"), block(100, 1));
}

// The disk fills up during a save of several keys: the save fails as a whole
// and the store still holds, and can still take, values.
TEST(UserDefaults, RunningOutOfSpaceMidBatchKeepsTheOldState)
{
    ScratchFolder scratch;
    const std::string path = scratch.path("state.sqlite3");
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setInteger(1, "NumOfLayers"));
    ASSERT_TRUE(defaults.setObject(block(1000, 1), "PixelsKey:0"));

    // RLIMIT_FSIZE limits how large a file this process may write, which stands in for a full
    // disk.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with an error that the store can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, because a process without privileges could not raise the
    // hard one again. Each block of 200 KiB is below the 256 KiB allowed, but the four together
    // make 800 KiB.
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Declared outside the block so that the batch is gone and the limit lifted before the result
    // is checked.
    bool committed;
    {
        UserDefaults::Batch batch(defaults);
        defaults.setInteger(2, "NumOfLayers");
        for (int i = 0; i < 4; ++i)
            defaults.setObject(block(200 * 1024, uint8_t(i)), "PixelsKey:" + std::to_string(i));
        committed = batch.commit();
    }
    // The limit and the signal setting apply to the whole process, so they are put back before any
    // check that could end the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(committed);
    EXPECT_FALSE(defaults.error().empty());
    UserDefaults reader(path);
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(reader.integerForKey("NumOfLayers"), 1);
    EXPECT_EQ(reader.dataForKey("PixelsKey:0"), block(1000, 1));
    // This key did not exist before the batch, so finding it would mean that new keys were kept
    // although the old ones were restored.
    EXPECT_FALSE(reader.contains("PixelsKey:3"));
    // This is the connection whose batch failed. A write that succeeds here, and is seen by the
    // reader, shows that the failed transaction did not stay open.
    EXPECT_TRUE(defaults.setInteger(5, "NumOfLayers")) << "the store recovers once there is room";
    EXPECT_EQ(reader.integerForKey("NumOfLayers"), 5);
}

// A damaged file is kept aside, never overwritten, and the store starts empty.
TEST(UserDefaults, DamagedFileIsMovedAsideAndTheStoreStartsEmpty)
{
    // A real database whose pages after the header are wiped.
    std::vector<uint8_t> wiped;
    {
        ScratchFolder scratch;
        {
            // The store lives in its own scope because closing the last connection is what lets
            // SQLite fold the log into the main file, which is read next.
            UserDefaults d(scratch.path("good.sqlite3"));
            // Fifty blocks of 3000 bytes are about 150000 bytes, so there is plenty of content
            // beyond the first 4096 bytes.
            for (int i = 0; i < 50; ++i)
                d.setObject(block(3000, uint8_t(i)), "PixelsKey:" + std::to_string(i));
        }
        platform::ReadResult r = platform::readFile(scratch.path("good.sqlite3"));
        ASSERT_TRUE(r.ok);
        wiped = r.data;
        // With WAL the pages may still be in the log; fold it in first.
        if (platform::fileExists(scratch.path("good.sqlite3-wal")))
            GTEST_SKIP() << "the log was not checkpointed on close";
        ASSERT_GT(wiped.size(), 8192u);
        // The first 4096 bytes stay as they were, so the file still begins like a database and the
        // damage lies further in.
        std::fill(wiped.begin() + 4096, wiped.end(), 0xEE);
    }
    // The three contents fail at different depths: no database header at all, a header of 100
    // bytes with no pages after it, and a sound beginning followed by wiped pages.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"text", std::vector<uint8_t>(2000, 'x')},
        {"header of a database, then nothing", std::vector<uint8_t>(wiped.begin(), wiped.begin() + 100)},
        {"pages wiped", wiped},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        ScratchFolder scratch;
        const std::string path = scratch.path("state.sqlite3");
        ASSERT_TRUE(platform::writeFileAtomically(path, content).ok);
        UserDefaults defaults(path);
        // Here ok() speaks of the new, empty store that took the place of the damaged file, not of
        // the file itself.
        ASSERT_TRUE(defaults.ok()) << defaults.error();
        ASSERT_FALSE(defaults.movedAsidePath().empty());
        // Beside the file, named for the moment in UTC.
        EXPECT_TRUE(std::regex_match(defaults.movedAsidePath(),
                                     std::regex(".*/state\\.sqlite3\\.corrupt-20[0-9]{6}-[0-2][0-9][0-5][0-9][0-6][0-9]")))
            << defaults.movedAsidePath();
        EXPECT_EQ(defaults.movedAsidePath().substr(0, scratch.path("").size()), scratch.path(""));
        EXPECT_EQ(platform::readFile(defaults.movedAsidePath()).data, content) << "the damaged file is kept as it was";
        EXPECT_EQ(defaults.integerForKey("NumOfLayers"), 0);
        EXPECT_TRUE(defaults.setInteger(2, "NumOfLayers"));
        // A second connection opens the same path and finds the new value, so the replacement is a
        // usable database under the old name.
        EXPECT_EQ(UserDefaults(path).integerForKey("NumOfLayers"), 2);
    }
}

TEST(UserDefaults, UnopenableStoreReadsEmptyAndRefusesWrites)
{
    ScratchFolder scratch;
    // The temporary stream closes at the end of this statement, so the file is there before the
    // store tries to use it as a folder.
    std::ofstream(scratch.path("file")) << "x";
    UserDefaults defaults(scratch.path("file/state.sqlite3")); // a file where a folder should be
    EXPECT_FALSE(defaults.ok());
    EXPECT_NE(defaults.error().find("cannot be opened"), std::string::npos) << defaults.error();
    // Reads on a store that did not open look just like reads of absent keys, so a caller has to
    // ask ok() to know the difference.
    EXPECT_EQ(defaults.integerForKey("NumOfLayers"), 0);
    EXPECT_FALSE(defaults.dataForKey("PencilKey").has_value());
    EXPECT_FALSE(defaults.setInteger(1, "NumOfLayers"));
    // A batch may be begun on a store that did not open, but its commit must report failure, or a
    // caller would believe that the changes were kept.
    UserDefaults::Batch batch(defaults);
    EXPECT_FALSE(defaults.setObject({1}, "x"));
    EXPECT_FALSE(batch.commit());
    EXPECT_FALSE(defaults.synchronize());

    if (geteuid() != 0) { // permission bits do not stop root
        // A store we may not read would fail every later save: it is set
        // aside as it is, and the store starts afresh.
        const std::string locked = scratch.path("locked.sqlite3");
        { UserDefaults(locked).setInteger(4, "NumOfLayers"); }
        // The bytes are taken while the file can still be read; mode 0 then shuts out its owner
        // too.
        const std::vector<uint8_t> before = platform::readFile(locked).data;
        chmod(locked.c_str(), 0);
        UserDefaults fresh(locked);
        EXPECT_TRUE(fresh.ok()) << fresh.error();
        ASSERT_FALSE(fresh.movedAsidePath().empty());
        // The file was renamed with its mode unchanged, which needs rights on the folder and not
        // on the file. It has to be made readable again before its bytes can be compared.
        chmod(fresh.movedAsidePath().c_str(), 0644);
        EXPECT_EQ(platform::readFile(fresh.movedAsidePath()).data, before);
        EXPECT_EQ(fresh.integerForKey("NumOfLayers"), 0);
    }
}

// A file SQLite refuses for another reason than damage (one byte of its
// header changed) is set aside like a damaged one; otherwise the app would
// start blank and every later save would fail without a word.
TEST(UserDefaults, StoreRefusedForAnyReasonIsSetAside)
{
    std::vector<uint8_t> good;
    {
        ScratchFolder scratch;
        { UserDefaults(scratch.path("good.sqlite3")).setInteger(7, "NumOfLayers"); }
        if (platform::fileExists(scratch.path("good.sqlite3-wal")))
            GTEST_SKIP() << "the log was not checkpointed on close";
        good = platform::readFile(scratch.path("good.sqlite3")).data;
        // The furthest byte changed below is at offset 59, inside the 100 bytes of the header.
        ASSERT_GE(good.size(), 100u);
    }
    // Each case puts a value in one header field that SQLite does not accept there. For the page
    // size, a 3 in the high byte with a low byte of 0 gives 768, which is not a power of two. A
    // write version of 3 by itself still allows reading, so such a store would open and then
    // refuse saves.
    const struct {
        const char* name;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"write version", 18, 3}, {"read version", 19, 3},        {"payload fraction", 21, 63},
        {"page size", 16, 3},     {"schema format", 47, 9},       {"text encoding", 59, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        const std::string path = scratch.path("state.sqlite3");
        // Every case starts from a fresh copy, so exactly one field is wrong at a time.
        std::vector<uint8_t> changed = good;
        changed[c.offset] = c.value;
        ASSERT_TRUE(platform::writeFileAtomically(path, changed).ok);
        UserDefaults d(path);
        EXPECT_TRUE(d.ok()) << d.error();
        ASSERT_FALSE(d.movedAsidePath().empty());
        EXPECT_EQ(platform::readFile(d.movedAsidePath()).data, changed) << "set aside as it was";
        // Opening is not enough: the new store also has to accept a save, which the changed file
        // might not have done.
        EXPECT_TRUE(d.setInteger(2, "NumOfLayers"));
    }
}

// A folder that cannot be written to: the store reads what it holds and
// says that changes cannot be kept; nothing is moved or written.
TEST(UserDefaults, ReadOnlyFolderReadsTheStoreAndSaysChangesCannotBeKept)
{
    ScratchFolder scratch;
    const std::string folder = scratch.path("data");
    // ScratchFolder only names this folder in the environment and does not make it, so opening the
    // first store has to create it.
    const std::string path = folder + "/state.sqlite3";
    { UserDefaults(path).setInteger(4, "NumOfLayers"); }
    // Remembers which of the two ways was used to close the folder to writing, since each is
    // undone differently.
    bool mounted = false;
    if (geteuid() == 0) {
        // Root ignores permission bits: a read-only bind mount stands in.
        const std::string cmd = "mount --bind '" + folder + "' '" + folder + "' 2>/dev/null && mount -o remount,bind,ro '" +
                                folder + "' 2>/dev/null";
        // The two commands are joined by &&, so the status is 0 only if both the bind and the
        // change to read-only worked.
        mounted = std::system(cmd.c_str()) == 0;
        if (!mounted) {
            // The bind may have worked and only the remount failed, so it is undone before the
            // test is skipped. The result of umount is ignored because there may be nothing
            // mounted.
            if (std::system(("umount '" + folder + "' 2>/dev/null").c_str()) != 0) {
            }
            GTEST_SKIP() << "running as root without the right to mount a read-only folder";
        }
    } else {
        // Mode 0555 leaves the folder readable and searchable, so the file can be found and
        // opened, but no log or journal can be created beside it and nothing can be renamed.
        chmod(folder.c_str(), 0555);
    }
    {
        // The store is closed at the end of this scope, before the folder is opened up again; a
        // file still open would keep the mount busy and umount would fail.
        UserDefaults d(path);
        // Here ok() is false although reading works, so it must not be taken to mean that the
        // store has no values to show.
        EXPECT_FALSE(d.ok());
        EXPECT_TRUE(d.movedAsidePath().empty());
        EXPECT_NE(d.cannotKeepReason().find("cannot be written to"), std::string::npos) << d.cannotKeepReason();
        EXPECT_EQ(d.integerForKey("NumOfLayers"), 4) << "what was kept is still shown";
        EXPECT_FALSE(d.setInteger(5, "NumOfLayers"));
    }
    // The folder is made writable again so that the scratch folder can be deleted, and so that the
    // last check opens the store in the usual way.
    if (mounted)
        EXPECT_EQ(std::system(("umount '" + folder + "'").c_str()), 0);
    else
        chmod(folder.c_str(), 0755);
    EXPECT_EQ(UserDefaults(path).integerForKey("NumOfLayers"), 4);
}

// A read-only store, as the headless export opens it, changes nothing.
TEST(UserDefaults, ReadOnlyStoreNeverWritesOrMovesTheFile)
{
    ScratchFolder scratch;
    const std::string path = scratch.path("state.sqlite3");
    { UserDefaults(path).setInteger(4, "NumOfLayers"); }
    // Whole files are compared because a changed counter or header field would not show in the
    // value of a key.
    const std::vector<uint8_t> before = platform::readFile(path).data;
    {
        // The scope closes the store before the file is read again, so anything written on closing
        // would be noticed too.
        UserDefaults d(path, UserDefaults::kReadOnly);
        EXPECT_EQ(d.integerForKey("NumOfLayers"), 4);
        EXPECT_FALSE(d.setInteger(5, "NumOfLayers"));
    }
    EXPECT_EQ(platform::readFile(path).data, before);

    const std::string damaged = scratch.path("damaged.sqlite3");
    ASSERT_TRUE(platform::writeFileAtomically(damaged, std::vector<uint8_t>(3000, 'x')).ok);
    // A writable store moves a file of plain text like this one aside and starts empty. With
    // kReadOnly it must leave the file alone, read as empty and give the reason in error().
    UserDefaults d(damaged, UserDefaults::kReadOnly);
    EXPECT_EQ(d.integerForKey("NumOfLayers"), 0);
    EXPECT_FALSE(d.error().empty());
    EXPECT_TRUE(d.movedAsidePath().empty());
    EXPECT_TRUE(platform::isRegularFile(damaged)) << "left where it was";
}

// A child saves generation after generation of a working state, each in one
// batch, and is killed at arbitrary moments. Every key must then hold one
// complete generation, the same for all keys, and the store must open.
TEST(UserDefaults, KilledWritersLeaveEachSaveWholeOrAbsent)
{
    ScratchFolder scratch;
    const std::string path = scratch.path("state.sqlite3");
    const int kKeys = 6;
    // Both length and content depend on generation and key, so the parent can work out what a
    // block must be without being sent it. For key 0, generation 1 is 21000 bytes starting with
    // 31, and generation 2 is 22000 bytes starting with 62.
    auto payload = [](int64_t generation, int key) {
        std::vector<uint8_t> v(20000 + size_t(key) * 4000 + size_t(generation % 7) * 1000);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint8_t(generation * 31 + key * 7 + int64_t(i));
        return v;
    };
    // A fixed seed repeats the same numbers of saves and yields in every run, though where the
    // kill lands still depends on the scheduler.
    std::mt19937 rng(2026);
    int64_t lastSeen = 0;
    for (int round = 0; round < 12; ++round) {
        // The child sends one byte through this pipe after each committed save, which is how the
        // parent knows the least that the file must hold.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            // The child opens its own connection after the fork, since an SQLite connection must
            // not be carried into a child. The parent's store from the round before is already
            // closed.
            UserDefaults defaults(path);
            // Counting goes on from the last committed generation, so numbers keep rising over the
            // rounds and a lost save shows as a number that is too low.
            int64_t generation = defaults.integerForKey("Generation");
            for (;;) {
                ++generation;
                {
                    UserDefaults::Batch batch(defaults);
                    for (int k = 0; k < kKeys; ++k) {
                        defaults.setObject(payload(generation, k), "PixelsKey:" + std::to_string(k));
                        defaults.setInteger(generation, "CompositionMethod:" + std::to_string(k));
                    }
                    defaults.setInteger(generation, "Generation");
                    // Leaving by _exit skips destructors and the test framework's own exit work,
                    // which belong to the parent. The codes 3 and 4 appear in the status printed
                    // below.
                    if (!batch.commit())
                        _exit(3);
                }
                char tick = 1;
                // The byte is sent after the commit and never before it, so each byte the parent
                // reads stands for a save that must survive.
                if (write(ready[1], &tick, 1) != 1)
                    _exit(4);
            }
        }
        // With the parent's copy of the write end closed, read returns 0 if the child stops early,
        // and the test fails instead of waiting for ever.
        close(ready[1]);
        // Let it finish a few saves, then kill it somewhere inside the next.
        const int saves = 1 + int(rng() % 3);
        char tick;
        for (int i = 0; i < saves; ++i)
            ASSERT_EQ(read(ready[0], &tick, 1), 1);
        // Between 0 and 199 yields give the child a varying amount of time, so the kill falls at
        // different points of a save.
        for (unsigned yields = rng() % 200; yields > 0; --yields)
            sched_yield();
        kill(child, SIGKILL);
        int status = 0;
        // Once the child has been waited for, its file locks are gone and it can write nothing
        // more, so the store can be opened and judged.
        waitpid(child, &status, 0);
        close(ready[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        UserDefaults store(path);
        ASSERT_TRUE(store.ok()) << store.error();
        ASSERT_TRUE(store.movedAsidePath().empty()) << "a kill must not damage the database";
        const int64_t generation = store.integerForKey("Generation");
        // With lastSeen at 5 and two bytes read, the file must hold at least generation 7. It may
        // hold a later one, because the child goes on saving until the kill reaches it.
        ASSERT_GE(generation, lastSeen + saves) << "a committed save was lost";
        lastSeen = generation;
        // Every key is compared with the one generation read above, so a save that was kept only
        // in part would leave at least one key that does not match.
        for (int k = 0; k < kKeys; ++k) {
            EXPECT_EQ(store.integerForKey("CompositionMethod:" + std::to_string(k)), generation) << "key " << k;
            EXPECT_EQ(store.dataForKey("PixelsKey:" + std::to_string(k)), payload(generation, k)) << "key " << k;
        }
    }
}
