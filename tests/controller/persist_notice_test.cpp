// The short notice on the canvas after a save, a backup or an export: what
// happened, when or where, or why it failed; it goes by itself, and the saves
// the program makes on its own stay silent.
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/oneshottimer.h"
#include "tests/controller/persist_fixture.h"
#include "tests/platform/folder_snapshot.h"

namespace {

const std::string kEllipsis = "\xE2\x80\xA6";

std::string notice(const Screen& s)
{
    return s.view.notice_string.value_or("<none>");
}

} // namespace

// Local time to the minute; exports by folder and name. The saves at pen-up
// and at the end of the program say nothing.
TEST_F(PersistTest, EachUserSaveSaysWhatItDidAndTheProgramsOwnSavesStaySilent)
{
    // An hour east of UTC: the notice shows the local time.
    platform::setWallTimeSourceForTesting([] { return platform::WallTime{1797302953, 3600}; });
    const std::string base = "2026-12-15_034913_+0100";
    struct Case {
        const char* what;
        std::function<void(CanvasController&)> act;
        std::string words; // empty: no notice at all
    } cases[] = {
        {"save", [](CanvasController& c) { c.saveImage(); }, "saved: 2026-12-15 03:49"},
        {"backup", [](CanvasController& c) { c.backupCurrentStatus(); }, "backed up: 2026-12-15 03:49"},
        {"export", [](CanvasController& c) { c.exportToPhotosAlbum(); },
         "picture exported to " + kEllipsis + "/pictures/" + base + ".png"},
        {"layer export", [](CanvasController& c) { c.exportCurrentLayerToPhotosAlbum(); },
         "layer exported to " + kEllipsis + "/pictures/" + base + "-2.png"},
        {"end of the program", [](CanvasController& c) { c.saveDefaults(); }, ""},
        {"autosave", [](CanvasController& c) { c.saveDefaultsForCurrentLayer(); }, ""},
        {"state for a caller that asks itself", [](CanvasController& c) { c.saveWorkingState(); }, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Screen s(64, 48);
        k.act(*s.c);
        EXPECT_TRUE(s.c->alerts.empty());
        if (k.words.empty())
            EXPECT_FALSE(s.view.notice_string.has_value()) << notice(s);
        else
            EXPECT_EQ(notice(s), k.words);
    }
    EXPECT_EQ(entries(documents()), (std::vector<std::string>{base + ".jpg", base + ".plist"}));
}

// A failed write keeps its alert (with the whole sentence) and puts the
// reason alone on the canvas, whatever the step that failed.
TEST_F(PersistTest, AFailedWriteNamesItsReasonOnTheCanvas)
{
    struct Case {
        int error;
        const char* reason;
    } reasons[] = {
        {ENOSPC, "the disk is full"},
        {EDQUOT, "the disk is full (the quota is used up)"},
        {EIO, "input/output error (the disk may be failing or was removed)"},
        {ENAMETOOLONG, "the name is too long"},
        {EBADF, "bad file descriptor"}, // anything else: the system's own words
    };
    struct Action {
        const char* failed;
        void (CanvasController::*act)();
    } actions[] = {{"not saved", &CanvasController::saveImage},
                   {"not exported", &CanvasController::exportToPhotosAlbum},
                   {"not exported", &CanvasController::exportCurrentLayerToPhotosAlbum}};
    for (const Case& k : reasons) {
        for (const Action& a : actions) {
            for (platform::WriteFault::Stage stage : {platform::WriteFault::Write, platform::WriteFault::Commit}) {
                SCOPED_TRACE(std::string(a.failed) + ", " + k.reason + ", stage " + std::to_string(int(stage)));
                Screen s(64, 48);
                {
                    ScopedWriteFault fault(platform::WriteFault{stage, k.error, 100, 0});
                    (s.c->*a.act)();
                }
                ASSERT_EQ(s.c->alerts.size(), 1u);
                EXPECT_EQ(s.c->alerts[0].title, "file error");
                EXPECT_NE(s.c->alerts[0].message.find(k.reason), std::string::npos) << s.c->alerts[0].message;
                EXPECT_EQ(notice(s), std::string(a.failed) + ": " + k.reason);
            }
        }
    }
    EXPECT_TRUE(entries(documents()).empty());
    EXPECT_TRUE(entries(root + "/pictures").empty());
}

// A folder that cannot be written to: the notice names it. Root ignores
// permission bits, so there a read-only mount in a mount namespace of its
// own (a child process) stands in for chmod.
TEST_F(PersistTest, AReadOnlyFolderIsNamedInTheNotice)
{
    Screen s(64, 48);
    fs::create_directories(documents());
    fs::create_directories(root + "/pictures");
    // 0: as expected; 1, 2: the save's or the export's notice was wrong;
    // 3: a file was left; 77: no read-only folder can be made here.
    const bool root_user = geteuid() == 0;
    auto run = [&]() -> int {
        const auto expected = [&](const std::string& folder) {
            return root_user ? "the folder " + folder + " is read-only" : "no permission to write in " + folder;
        };
        s.c->saveImage();
        if (notice(s) != "not saved: " + expected(documents()) || s.c->alerts.size() != 1)
            return 1;
        s.c->exportToPhotosAlbum();
        if (notice(s) != "not exported: " + expected(root + "/pictures") || s.c->alerts.size() != 2)
            return 2;
        if (!entries(documents()).empty() || !entries(root + "/pictures").empty())
            return 3;
        return 0;
    };
    if (!root_user) {
        chmod(documents().c_str(), 0555);
        chmod((root + "/pictures").c_str(), 0555);
        const int outcome = run();
        chmod(documents().c_str(), 0755);
        chmod((root + "/pictures").c_str(), 0755);
        EXPECT_EQ(outcome, 0) << notice(s);
        return;
    }
    s.settleJournal();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(77);
        for (const std::string& folder : {documents(), root + "/pictures"})
            if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                _exit(77);
        _exit(run());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no read-only folder can be made here (no private mount namespace)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the save's notice, 2: the export's notice, 3: a file was left";
}

// The notice goes when the timer fires, and the screen is told; a newer
// notice is not taken away by the older one's timer, nor by the information
// line's own passing words.
TEST_F(PersistTest, TheNoticeGoesByItself)
{
    Screen s(480, 800);
    ManualOneShotTimer timer;
    int refreshed = 0;
    s.c->notice_timer = &timer;
    s.c->refreshed = [&] { ++refreshed; };

    s.c->saveImage();
    ASSERT_EQ(notice(s), "saved: 2026-12-15 02:49");
    s.c->set_zoom(100, 100); // "zoom in" on the information line, gone sooner
    s.c->update_info_string(false);
    ASSERT_EQ(s.view.info_string.value_or(""), "zoom in");
    timer.advance(CanvasController::kNoticeSeconds * 1.5);
    EXPECT_FALSE(s.view.info_string.has_value());
    EXPECT_EQ(notice(s), "saved: 2026-12-15 02:49") << "the information line's words went, not the notice";

    s.c->exportToPhotosAlbum();
    const std::string exported = notice(s);
    EXPECT_EQ(exported.rfind("picture exported to ", 0), 0u) << exported;
    timer.advance(CanvasController::kReportSeconds - CanvasController::kNoticeSeconds);
    EXPECT_EQ(notice(s), exported) << "the first notice's time ran out, not the export's";
    EXPECT_EQ(refreshed, 1);
    timer.advance(CanvasController::kReportSeconds);
    EXPECT_FALSE(s.view.notice_string.has_value()) << notice(s);
    EXPECT_EQ(refreshed, 2) << "and the screen was told";
    EXPECT_EQ(timer.pending(), 0u);
}

// Along the bottom the tool panel would hide the notice: it stands above it.
TEST_F(PersistTest, TheNoticeStandsAboveAToolPanelAlongTheBottom)
{
    Screen s(320, 480);
    for (int mode : {1, 2, 0}) {
        if (s.c->tools_mode != mode)
            s.c->show_hide_tools(mode == 0 ? s.c->tools_mode : mode);
        ASSERT_EQ(s.c->tools_mode, mode);
        s.c->saveImage();
        EXPECT_EQ(s.view.notice_bottom, mode == 2 ? float(s.c->tools_rect.y) : 0.0f) << "mode " << mode;
    }
}
