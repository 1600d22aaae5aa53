// Saves under simulated disk faults: whatever step fails and after however
// many bytes, the user is told, the files already there stay byte for byte,
// and no new, partial or temporary file is left.
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "tests/controller/persist_fixture.h"
#include "tests/platform/folder_snapshot.h"

namespace {

const char kCannotWrite[] = "the image cannot be written to file.";

// The folder without the preferences database, which a full save rewrites
// on purpose.
std::map<std::string, std::string> filesBesideState(const std::string& folder)
{
    auto files = folderSnapshot(folder);
    for (auto it = files.begin(); it != files.end();)
        it = it->first.rfind("state.sqlite3", 0) == 0 ? files.erase(it) : std::next(it);
    return files;
}

} // namespace

// The pair is written thumbnail first, then archive; a fault in either (at
// any byte, or at a later stage of the first or the second file) leaves
// neither, and the earlier document of the same second stays as it was.
TEST_F(PersistTest, DocumentPairUnderEveryFaultIsRefusedWhole)
{
    Screen a(64, 48);
    makeVariedPicture(a);
    a.c->saveImage();
    ASSERT_TRUE(a.c->alerts.empty());
    const auto before = folderSnapshot(documents());
    ASSERT_EQ(before.size(), 2u);
    const size_t total = fileBytes(documents() + "/" + std::string(before.begin()->first)).size() +
                         fileBytes(documents() + "/" + std::string(std::next(before.begin())->first)).size();

    for (const platform::WriteFault& fault : faultSweep(total, 2500, 1)) {
        SCOPED_TRACE(describe(fault));
        a.c->alerts.clear();
        {
            ScopedWriteFault scoped(fault);
            a.c->saveImage();
        }
        ASSERT_EQ(a.c->alerts.size(), 1u) << "a failed save is always told";
        EXPECT_EQ(a.c->alerts[0].title, "file error");
        EXPECT_EQ(a.c->alerts[0].message.rfind(kCannotWrite, 0), 0u) << a.c->alerts[0].message;
        EXPECT_NE(a.c->alerts[0].message.find(reasonWords(fault.error)), std::string::npos) << a.c->alerts[0].message;
        EXPECT_EQ(a.view.notice_string.value_or("").rfind("not saved: " + std::string(reasonWords(fault.error)), 0),
                  0u)
            << a.view.notice_string.value_or("<none>");
        ASSERT_EQ(folderSnapshot(documents()), before);
    }
    a.c->alerts.clear();
    a.c->saveImage();
    EXPECT_TRUE(a.c->alerts.empty());
    EXPECT_EQ(a.view.notice_string.value_or(""), "saved: 2026-12-15 02:49");
    EXPECT_EQ(folderSnapshot(documents()).size(), 4u) << "once the disk works again the save goes through";
}

TEST_F(PersistTest, AlbumExportUnderEveryFaultIsRefusedAndKeepsEarlierExports)
{
    Screen a(64, 48);
    makeVariedPicture(a);
    a.c->exportToPhotosAlbum();
    ASSERT_TRUE(a.c->alerts.empty());
    const std::string pictures = root + "/pictures";
    const auto before = folderSnapshot(pictures);
    ASSERT_EQ(before.size(), 1u);
    const size_t total = fileBytes(pictures + "/" + before.begin()->first).size();

    for (const platform::WriteFault& fault : faultSweep(total, 2500)) {
        SCOPED_TRACE(describe(fault));
        a.c->alerts.clear();
        {
            ScopedWriteFault scoped(fault);
            a.c->exportToPhotosAlbum();
        }
        ASSERT_EQ(a.c->alerts.size(), 1u);
        EXPECT_EQ(a.c->alerts[0].title, "file error");
        EXPECT_NE(a.c->alerts[0].message.find(reasonWords(fault.error)), std::string::npos) << a.c->alerts[0].message;
        EXPECT_EQ(a.view.notice_string.value_or("").rfind("not exported: " + std::string(reasonWords(fault.error)), 0),
                  0u)
            << a.view.notice_string.value_or("<none>");
        ASSERT_EQ(folderSnapshot(pictures), before);
    }
}

// The launch image is replaced, so a fault at any step must leave the old
// one whole: the last screen still shows at the next start.
TEST_F(PersistTest, LaunchImageUnderEveryFaultKeepsTheOldOne)
{
    Screen a(64, 48);
    makeVariedPicture(a);
    a.c->saveDefaults();
    const std::string data = root + "/data";
    const size_t total = fileBytes(data + "/Default.png").size();
    writeBytes(data + "/Default.png", {'o', 'l', 'd'});
    const auto before = filesBesideState(data);

    // Only the image's own writes fail: the state goes to the database.
    for (const platform::WriteFault& fault : faultSweep(total, 1500)) {
        SCOPED_TRACE(describe(fault));
        {
            ScopedWriteFault scoped(fault);
            a.c->saveDefaults();
        }
        ASSERT_EQ(filesBesideState(data), before);
    }
    a.c->saveDefaults();
    EXPECT_NE(filesBesideState(data), before) << "and it is replaced once the disk works";
}

// A real full disk: a tiny tmpfs as the documents, album and data folders.
// Needs root and a private mount namespace, so it runs in a child process.
TEST_F(PersistTest, FullTmpfsRefusesEverySaveAndLeavesNothingPartial)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const std::string mnt = root + "/tiny";
    fs::create_directories(mnt);
    Screen a(64, 48);
    makeVariedPicture(a);
    a.settleJournal();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 77: mounting is not possible here; 1 to 4: which check failed.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=128k") != 0)
            _exit(77);
        for (const char* sub : {"documents", "pictures", "data"})
            fs::create_directories(mnt + "/" + sub);
        setenv("QM_DOCUMENTS_DIR", (mnt + "/documents").c_str(), 1);
        setenv("QM_PICTURES_DIR", (mnt + "/pictures").c_str(), 1);
        setenv("QM_DATA_DIR", (mnt + "/data").c_str(), 1);
        writeBytes(mnt + "/data/Default.png", {1, 2, 3});
        {
            std::ofstream fill(mnt + "/filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (fill.write(block.data(), std::streamsize(block.size())))
                ;
        }
        int failed = 0;
        a.c->alerts.clear();
        a.c->saveImage();
        if (a.c->alerts.size() != 1 || a.c->alerts[0].message.find("the disk is full") == std::string::npos ||
            a.view.notice_string.value_or("") != "not saved: the disk is full" || !entries(mnt + "/documents").empty())
            failed = 1;
        a.c->exportToPhotosAlbum();
        if (a.c->alerts.size() != 2 || a.c->alerts[1].title != "file error" || !entries(mnt + "/pictures").empty())
            failed = failed ? failed : 2;
        a.c->saveDefaults(); // the state goes to the scratch database; the launch image to the full disk
        if (fileBytes(mnt + "/data/Default.png") != std::vector<uint8_t>{1, 2, 3})
            failed = failed ? failed : 3;
        if (entries(mnt + "/data") != std::vector<std::string>{"Default.png"})
            failed = failed ? failed : 4;
        umount2(mnt.c_str(), MNT_DETACH);
        _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "tmpfs cannot be mounted here (no private mount namespace)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: document, 2: export, 3: launch image changed, 4: something left behind";
}

// A kept picture taken into the saved pictures is a new file too: a link
// or a thumbnail left under its name is skipped, not replaced or followed.
TEST_F(PersistTest, AdoptedRecoveryTakesAFreeNameAndFollowsNoLink)
{
    std::vector<uint8_t> kept;
    {
        Screen a(32, 16);
        a.c->saveImage();
        kept = fileBytes(documents() + "/" + platform::documentBaseName(platform::dateText()) + ".plist");
    }
    fs::remove_all(documents());
    fs::create_directories(documents());
    const std::string folder = platform::recoveryFolders()[0];
    fs::create_directories(folder);
    const std::string path = folder + "/kept.plist";
    writeBytes(path, kept);
    writeBytes(root + "/precious", {'k'});
    fs::create_symlink(root + "/precious", documents() + "/kept.plist");
    writeBytes(documents() + "/kept-2.jpg", {'j'});

    Screen b(32, 16);
    b.c->reportStorageAtLaunch();
    const CanvasController::AlertRequest* offer = nullptr;
    for (const auto& alert : b.c->alerts)
        if (!alert.buttons.empty())
            offer = &alert;
    ASSERT_NE(offer, nullptr);
    offer->chosen(1); // keep it with the saved pictures, without opening it
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(entries(documents()), (std::vector<std::string>{"kept-2.jpg", "kept-3.plist", "kept.plist"}));
    EXPECT_EQ(fileBytes(documents() + "/kept-3.plist"), kept);
    EXPECT_TRUE(fs::is_symlink(documents() + "/kept.plist"));
    EXPECT_EQ(fileBytes(root + "/precious"), std::vector<uint8_t>{'k'});
    EXPECT_EQ(fileBytes(documents() + "/kept-2.jpg"), std::vector<uint8_t>{'j'});
}
