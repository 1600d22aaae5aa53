// Saves that fail: the user is told why, an autosave failure once per run of
// failures, and a picture that cannot be saved at exit is kept for recovery
// and offered at the next start.
#include <fstream>

#include "controller/persist_keys.h"
#include "platform/files.h"
#include "tests/controller/persist_fixture.h"

namespace {

// The two arguments are the text searched and the part looked for; the EXPECT lines print the text
// themselves when the part is missing.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Points the preferences at a place under a plain file, where nothing can
// be stored, until the next Screen puts them back.
void breakPreferences(const std::string& root)
{
    // A plain file stands where a folder would be needed, so nothing below it can be created, not
    // even by root, whom permission bits would not stop.
    std::ofstream(root + "/in-the-way") << "x";
    UserDefaults::setStoragePath(root + "/in-the-way/state.sqlite3");
    UserDefaults::resetStandardUserDefaults();
}

// The first alert with buttons counts as the offer, since plain reports carry none. The pointer
// leads into the given vector and holds only until that list changes.
const CanvasController::AlertRequest* offerIn(const std::vector<CanvasController::AlertRequest>& alerts)
{
    for (const auto& a : alerts)
        if (!a.buttons.empty())
            return &a;
    return nullptr;
}

} // namespace

TEST_F(PersistTest, FailedSavesSayWhyAndAutosaveFailuresAreToldOncePerRun)
{
    Screen s(64, 48);
    breakPreferences(root);
    s.c->reportStorageAtLaunch();
    ASSERT_EQ(s.c->alerts.size(), 1u);
    EXPECT_TRUE(contains(s.c->alerts[0].message, "changes cannot be kept: ")) << s.c->alerts[0].message;
    s.c->alerts.clear();

    // saveWorkingState only leaves its reason in last_save_error; saveDefaults raises the alert
    // itself, with that same reason inside.
    EXPECT_FALSE(s.c->saveWorkingState());
    EXPECT_FALSE(s.c->last_save_error.empty());
    EXPECT_TRUE(s.c->alerts.empty()) << "the quiet save leaves the asking to its caller";
    EXPECT_FALSE(s.c->saveDefaults());
    ASSERT_EQ(s.c->alerts.size(), 1u);
    EXPECT_TRUE(contains(s.c->alerts[0].message, s.c->last_save_error)) << s.c->alerts[0].message;
    s.c->alerts.clear();

    // The alerts are not cleared after this, so the counts below are running totals: 1 after two
    // failures, still 1 after a good save, 2 after the next failure.
    s.c->saveDefaultsForCurrentLayer();
    s.c->saveDefaultsForCurrentLayer();
    ASSERT_EQ(s.c->alerts.size(), 1u) << "one alert for a run of failed autosaves";
    EXPECT_TRUE(contains(s.c->alerts[0].message, "the picture cannot be kept: ")) << s.c->alerts[0].message;

    // One save that works ends the run of failures; without it the failure that follows would
    // belong to the old run and stay silent.
    UserDefaults::setStoragePath(root + "/data/state.sqlite3");
    UserDefaults::resetStandardUserDefaults();
    s.c->saveDefaultsForCurrentLayer();
    EXPECT_EQ(s.c->alerts.size(), 1u) << "a save that works says nothing";
    breakPreferences(root);
    s.c->saveDefaultsForCurrentLayer();
    EXPECT_EQ(s.c->alerts.size(), 2u) << "a new run of failures is told again";
    // TearDown deletes the preference files at the current storage path, so a usable path is put
    // back first.
    Screen::usePrivatePreferences();
}

TEST_F(PersistTest, StoreSetAsideAtStartIsReported)
{
    Screen::usePrivatePreferences();
    const std::string db = UserDefaults::storagePath();
    UserDefaults::resetStandardUserDefaults();
    // 3000 times the same letter lacks the header of a SQLite database, so the file cannot be
    // opened as one.
    std::ofstream(db) << std::string(3000, 'x');
    Screen s(64, 48);
    s.c->reportStorageAtLaunch();
    ASSERT_EQ(s.c->alerts.size(), 1u);
    EXPECT_TRUE(contains(s.c->alerts[0].message, "set aside as " + db + ".corrupt-")) << s.c->alerts[0].message;
    // clearPreferences deletes only the database and its side files, so the file set aside has to
    // go here.
    fs::remove(prefs()->movedAsidePath());
}

// What was kept at a failed exit comes back at the next start: opened, put
// among the saved pictures, or left for later.
TEST_F(PersistTest, PictureKeptAtAFailedExitIsOfferedAtTheNextStart)
{
    std::vector<LayerCopy> kept;
    std::vector<uint8_t> keptBytes;
    std::string path;
    {
        // This Screen ends with the block, as a program would; only the layer copies, the file's
        // bytes and its path go on to the next start.
        Screen a(64, 48);
        makeVariedPicture(a);
        kept = layersOf(a);
        breakPreferences(root);
        ASSERT_FALSE(a.c->saveWorkingState());
        path = a.c->saveRecovery();
        // Searching backwards from position 0 can match only at the very beginning, so this asks
        // whether the path starts with the folder.
        ASSERT_EQ(path.rfind(root + "/data-recovery/", 0), 0u) << path;
        keptBytes = fileBytes(path);
        ASSERT_FALSE(keptBytes.empty());
        Screen::usePrivatePreferences();
    }
    // Choice 0 opens the picture and also moves it to the documents, 1 only moves it, 2 leaves the
    // file where it is.
    const struct {
        int choice;
        bool opened, adopted;
    } cases[] = {{0, true, true}, {1, false, true}, {2, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        // Choices 0 and 1 take the recovery file away, so each case writes it anew and starts with
        // no documents and no preferences.
        writeBytes(path, keptBytes);
        std::error_code ec;
        fs::remove_all(documents(), ec);
        clearPreferences();
        Screen b(64, 48);
        b.c->reportStorageAtLaunch();
        const CanvasController::AlertRequest* offer = offerIn(b.c->alerts);
        ASSERT_NE(offer, nullptr);
        EXPECT_TRUE(contains(offer->message, path)) << offer->message;
        ASSERT_EQ(offer->buttons.size(), 3u);
        offer->chosen(c.choice);
        // The kept picture has four layers and a fresh Screen three, so the layer count alone
        // tells which one is showing.
        if (c.opened)
            expectSameLayers(layersOf(b), kept, 64);
        else
            EXPECT_EQ(b.stack().numOfLayers(), 3) << "the picture on screen stays";
        EXPECT_EQ(fs::exists(path), !c.adopted);
        const std::vector<std::string> saved = entries(documents());
        if (c.adopted) {
            ASSERT_EQ(saved, std::vector<std::string>{platform::lastPathComponent(path)});
            EXPECT_EQ(fileBytes(documents() + "/" + saved[0]), keptBytes);
        } else {
            EXPECT_TRUE(saved.empty());
        }
    }
    fs::remove(path);
}

TEST_F(PersistTest, RecoveryFallsBackToTheTemporaryFolderAndAGoodStoreNeedsNone)
{
    Screen a(64, 48);
    // A plain file under the folder's name blocks the first choice, so the second entry of
    // recoveryFolders has to be used.
    std::ofstream(root + "/data-recovery") << "a file where the folder would go";
    const std::string path = a.c->saveRecovery();
    const std::string fallback = platform::recoveryFolders()[1];
    ASSERT_EQ(path.rfind(fallback + "/", 0), 0u) << path;
    a.c->reportStorageAtLaunch();
    const CanvasController::AlertRequest* offer = offerIn(a.c->alerts);
    ASSERT_NE(offer, nullptr);
    EXPECT_TRUE(contains(offer->message, path));
    std::error_code ec;
    // A picture left here would be offered to the next Screen too, whose alert list must stay
    // empty.
    fs::remove_all(fallback, ec);

    Screen b(64, 48);
    b.c->reportStorageAtLaunch();
    EXPECT_TRUE(b.c->alerts.empty()) << "nothing to report about a healthy store";
}
