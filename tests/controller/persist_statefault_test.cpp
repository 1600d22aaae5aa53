// The working state under a failing disk: SQLite's own writes and syncs fail
// after any number of bytes. A save that fails is told, and the store then
// reads back the previous state whole, never a mixture.
#include <map>

#include "controller/persist_keys.h"
#include "tests/controller/persist_fixture.h"
#include "tests/platform/faultvfs.h"

namespace {

// Every entry a working state of up to five layers may hold, as stored.
std::map<std::string, std::string> storedState()
{
    UserDefaults::resetStandardUserDefaults();
    auto d = UserDefaults::standardUserDefaults();
    std::map<std::string, std::string> out;
    auto keep = [&](const std::string& key) {
        if (!d->contains(key))
            return;
        if (auto data = d->dataForKey(key))
            out[key] = "data " + std::string(data->begin(), data->end());
        else
            out[key] = "integer " + std::to_string(d->integerForKey(key));
    };
    for (const char* key : {persist::kNumOfLayersKey, persist::kImageWidthKey, persist::kImageHeightKey,
                            persist::kCurrentLayerIndexKey, persist::kPencilKey, persist::kBrushKey,
                            persist::kEraserKey, persist::kCloudKey})
        keep(key);
    for (int i = 0; i < 5; ++i)
        for (const char* key : {persist::kCompositionMethodKeyI, persist::kPaperAlphaKeyI, persist::kPaperRedKeyI,
                                persist::kPaperGreenKeyI, persist::kPaperBlueKeyI, persist::kPixelsKeyI})
            keep(persist::layerKey(key, i));
    return out;
}

} // namespace

TEST_F(PersistTest, WorkingStateSaveThatFailsKeepsTheOldStateWhole)
{
    FaultVfs vfs; // before any store is opened, so every one goes through it
    UserDefaults::resetStandardUserDefaults();

    Screen older(32, 16);
    makeVariedPicture(older);
    Screen newer(32, 16);
    makeVariedPicture(newer);
    newer.stack().deleteLayer(1); // entries to remove as well as to rewrite
    for (int i = 0; i < newer.stack().numOfLayers(); ++i)
        newer.layer(i).buf[5] ^= 0x0F00;
    newer.c->pencil_pen = ZuPen(ZuColor(1, 1, 1), 9);

    older.c->saveDefaults();
    const auto oldState = storedState();
    newer.c->saveDefaults();
    const auto newState = storedState();
    ASSERT_NE(oldState, newState);
    ASSERT_EQ(oldState.at(persist::kNumOfLayersKey), "integer 4");

    struct Fault {
        FaultVfs::Mode mode;
        sqlite3_int64 budget;
        int code;
    };
    std::vector<Fault> faults;
    for (int code : {SQLITE_FULL, SQLITE_IOERR_WRITE})
        for (sqlite3_int64 n = 0; n < 128 * 1024; n += n < 16384 ? 2048 : 12288)
            faults.push_back({FaultVfs::Mode::WriteAfterBytes, n, code});
    faults.push_back({FaultVfs::Mode::Sync, 0, SQLITE_IOERR_FSYNC});

    int refused = 0;
    for (const Fault& f : faults) {
        const std::string where =
            f.mode == FaultVfs::Mode::Sync ? std::string("sync") : "write after " + std::to_string(f.budget);
        SCOPED_TRACE(where + (f.code == SQLITE_FULL ? " SQLITE_FULL" : " SQLITE_IOERR"));
        older.c->saveDefaults();
        ASSERT_EQ(storedState(), oldState);
        newer.c->alerts.clear();
        FaultVfs::fail(f.mode, f.budget, f.code);
        newer.c->saveDefaults();
        FaultVfs::heal();
        const bool told = !newer.c->alerts.empty();
        const auto stored = storedState();
        if (told) {
            ++refused;
            EXPECT_EQ(stored, oldState) << "a failed save leaves the previous state whole";
        } else {
            EXPECT_EQ(stored, newState) << "a save reported done is all there";
        }
    }
    EXPECT_GT(refused, 10) << "the faults reached the saves";
    EXPECT_LT(refused, int(faults.size())) << "the sweep reached past the end of a save";
}
