#include <signal.h>
#include <sys/resource.h>

#include <plist/plist.h>

#include <cstring>

#include "controller/persist_document.h"
#include "controller/persist_keys.h"
#include "platform/keyedarchive.h"
#include "tests/controller/persist_fixture.h"

using persist::layerKey;

namespace {

const char kFileError[] = "file error";
const char kCannotWrite[] = "the image cannot be written to file.";

std::string baseName()
{
    return platform::documentBaseName(platform::dateText());
}

// Width and height from a JPEG's frame header.
bool jpegSize(const std::vector<uint8_t>& j, int* w, int* h)
{
    if (j.size() < 4 || j[0] != 0xFF || j[1] != 0xD8)
        return false;
    size_t at = 2;
    while (at + 9 < j.size()) {
        if (j[at] != 0xFF)
            return false;
        const uint8_t marker = j[at + 1];
        const size_t len = size_t(j[at + 2]) << 8 | j[at + 3];
        if (marker >= 0xC0 && marker <= 0xC3) {
            *h = j[at + 5] << 8 | j[at + 6];
            *w = j[at + 7] << 8 | j[at + 8];
            return true;
        }
        at += 2 + len;
    }
    return false;
}

// A document written with the archiver directly, for sizes and damage the
// program itself would never save.
std::vector<uint8_t> handMadeDocument(int n, int w, int h, int shortBy = 0)
{
    std::vector<uint8_t> data;
    KeyedArchiver a(data);
    a.encodeInt(n, persist::kNumOfLayersKey);
    a.encodeInt(w, persist::kImageWidthKey);
    a.encodeInt(h, persist::kImageHeightKey);
    for (int i = 0; i < std::max(n, 1) && i < 4; ++i) {
        a.encodeInt(kCompNormal, layerKey(persist::kCompositionMethodKeyI, i));
        a.encodeInt(255, layerKey(persist::kPaperAlphaKeyI, i));
        a.encodeInt(0, layerKey(persist::kPaperRedKeyI, i));
        a.encodeInt(0, layerKey(persist::kPaperGreenKeyI, i));
        a.encodeInt(255, layerKey(persist::kPaperBlueKeyI, i));
        std::vector<uint8_t> px(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 2, 0x42);
        px.resize(px.size() - std::min(px.size(), size_t(shortBy)));
        a.encodeBytes(px.data(), px.size(), layerKey(persist::kPixelsKeyI, i));
    }
    a.finishEncoding();
    return data;
}

} // namespace

TEST_F(PersistTest, DocumentRoundTripRestoresEveryLayerAndLeavesPensAndWorkingStateAlone)
{
    std::vector<LayerCopy> saved;
    std::vector<uint16_t> composite;
    {
        Screen a(64, 48);
        makeVariedPicture(a);
        saved = layersOf(a);
        composite = pixels(a.stack());
        a.c->saveImage();
        EXPECT_TRUE(a.c->alerts.empty());
        EXPECT_EQ(a.stack().current, 2u) << "saving walks the layers and puts the current one back";
    }
    EXPECT_EQ(entries(documents()), (std::vector<std::string>{baseName() + ".jpg", baseName() + ".plist"}));
    clearPreferences();  // a new picture opens the document, not the last one brought back

    Screen b(64, 48);
    b.stack().setShowing(1, false);
    const ZuPen pencil = b.c->pencil_pen;
    b.c->loadImage(documents() + "/" + baseName() + ".plist");
    EXPECT_TRUE(b.c->alerts.empty());
    expectSameLayers(layersOf(b), saved, 64);
    EXPECT_EQ(b.stack().current, 3u) << "the top layer is current after a load";
    EXPECT_FALSE(b.layer(1).showing) << "a layer kept from before keeps its visibility";
    EXPECT_TRUE(b.layer(3).showing) << "a layer made by the load is visible";
    b.stack().setShowing(1, true);
    EXPECT_EQ(firstDifference(pixels(b.stack()), composite, 64), "");
    expectSamePen(b.c->pencil_pen, pencil, "pencil");
    EXPECT_EQ(prefs()->integerForKey(persist::kNumOfLayersKey), 0) << "loading a document stores nothing";

    // The snapshot a cancelled touch goes back to is the loaded layer, not
    // what that layer held before.
    b.c->mousePressEventCancelled();
    EXPECT_EQ(firstDifference(pixels(b.layer(3)), saved[3].pixels, 64), "");
}

TEST_F(PersistTest, LoadingFewerOrMoreLayersDeletesOrAddsLayers)
{
    const std::string saved = documents() + "/" + baseName() + ".plist";
    const std::string three = root + "/three.plist", five = root + "/five.plist", one = root + "/one.plist";
    writeBytes(one, handMadeDocument(1, 32, 32));
    {
        Screen a(32, 32);
        a.c->saveImage();  // the new picture: three layers
        fs::rename(saved, three);
        while (a.stack().numOfLayers() < 5)
            a.stack().createLayer();
        a.c->saveImage();  // the first save's thumbnail still holds the name
        fs::rename(documents() + "/" + baseName() + "-2.plist", five);
    }
    Screen b(32, 32);
    struct {
        const std::string* path;
        int layers;
    } steps[] = {{&five, 5}, {&one, 1}, {&three, 3}, {&five, 5}};
    for (const auto& step : steps) {
        b.c->loadImage(*step.path);
        EXPECT_TRUE(b.c->alerts.empty()) << *step.path;
        EXPECT_EQ(b.stack().numOfLayers(), step.layers) << *step.path;
        EXPECT_EQ(int(b.stack().current), step.layers - 1);
    }
}

TEST_F(PersistTest, SavedDocumentHoldsItsEntriesInOrderWithTheirKinds)
{
    std::vector<LayerCopy> saved;
    {
        Screen a(64, 48);
        makeVariedPicture(a);
        saved = layersOf(a);
        a.c->saveImage();
    }
    const std::vector<uint8_t> file = fileBytes(documents() + "/" + baseName() + ".plist");
    ASSERT_GE(file.size(), 8u);
    ASSERT_EQ(std::memcmp(file.data(), "bplist00", 8), 0) << "a binary property list";
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(file.data()), uint32_t(file.size()), &root);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(plist_get_node_type(root), PLIST_DICT);

    char* archiver = nullptr;
    plist_get_string_val(plist_dict_get_item(root, "$archiver"), &archiver);
    ASSERT_NE(archiver, nullptr);
    EXPECT_STREQ(archiver, "NSKeyedArchiver");
    free(archiver);
    uint64_t version = 0;
    plist_get_uint_val(plist_dict_get_item(root, "$version"), &version);
    EXPECT_EQ(version, 100000u);
    plist_t top = plist_dict_get_item(root, "$top");
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(plist_get_node_type(top), PLIST_DICT);

    // The expected entries: three integers, six per layer, then how the
    // picture was made.
    struct Entry {
        std::string key;
        int64_t value;  // -1: the raster block of a layer; -2: the making
        int layer;
    };
    std::vector<Entry> want = {{"NumOfLayers", 4, 0}, {"ImageWidth", 64, 0}, {"ImageHeight", 48, 0}};
    for (int i = 0; i < 4; ++i) {
        const LayerCopy& L = saved[size_t(i)];
        want.push_back({"CompositionMethod:" + std::to_string(i), L.method, i});
        want.push_back({"PaperAlpha:" + std::to_string(i), L.alpha, i});
        want.push_back({"PaperRed:" + std::to_string(i), L.paper.red, i});
        want.push_back({"PaperGreen:" + std::to_string(i), L.paper.green, i});
        want.push_back({"PaperBlue:" + std::to_string(i), L.paper.blue, i});
        want.push_back({"PixelsKey:" + std::to_string(i), -1, i});
    }
    want.push_back({"History", -2, 0});

    plist_dict_iter it = nullptr;
    plist_dict_new_iter(top, &it);
    size_t k = 0;
    for (;; ++k) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(top, it, &key, &value);
        if (!key)
            break;
        const std::string name = key;
        free(key);
        ASSERT_LT(k, want.size()) << "extra entry " << name;
        const Entry& e = want[k];
        EXPECT_EQ(name, e.key) << "entry " << k;
        if (e.value >= 0) {
            ASSERT_EQ(plist_get_node_type(value), PLIST_UINT) << name << " is an integer";
            uint64_t v = 0;
            plist_get_uint_val(value, &v);
            EXPECT_EQ(int64_t(v), e.value) << name;
        } else if (e.value == -2) {
            ASSERT_EQ(plist_get_node_type(value), PLIST_DATA) << name << " is a byte block";
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(value, &bytes, &length);
            ASSERT_GE(length, 4u);
            EXPECT_EQ(std::memcmp(bytes, "QMM1", 4), 0);
            free(bytes);
        } else {
            ASSERT_EQ(plist_get_node_type(value), PLIST_DATA) << name << " is a byte block";
            char* bytes = nullptr;
            uint64_t length = 0;
            plist_get_data_val(value, &bytes, &length);
            ASSERT_EQ(length, 64u * 48u * 2u) << name;
            std::vector<uint16_t> px(64 * 48);
            for (size_t j = 0; j < px.size(); ++j)
                px[j] = uint16_t(uint8_t(bytes[2 * j]) | uint8_t(bytes[2 * j + 1]) << 8);  // little-endian
            free(bytes);
            EXPECT_EQ(firstDifference(px, saved[size_t(e.layer)].pixels, 64), "") << name;
        }
    }
    free(it);
    EXPECT_EQ(k, want.size()) << "nothing else is stored";
    plist_free(root);

    int w = 0, h = 0;
    ASSERT_TRUE(jpegSize(fileBytes(documents() + "/" + baseName() + ".jpg"), &w, &h)) << "the thumbnail is a JPEG";
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
}

// Names come from the clock's second; a second save in the same second
// must not replace the first, so it takes the next free name for both files.
TEST_F(PersistTest, SavingTwiceInOneSecondKeepsBothPictures)
{
    Screen a(32, 16);
    a.c->saveImage();
    const auto first = fileBytes(documents() + "/" + baseName() + ".plist");
    const auto firstThumbnail = fileBytes(documents() + "/" + baseName() + ".jpg");
    a.stack().createLayer();
    a.c->saveImage();
    a.stack().createLayer();
    a.c->saveImage();
    EXPECT_TRUE(a.c->alerts.empty());
    EXPECT_EQ(entries(documents()),
              (std::vector<std::string>{baseName() + "-2.jpg", baseName() + "-2.plist", baseName() + "-3.jpg",
                                        baseName() + "-3.plist", baseName() + ".jpg", baseName() + ".plist"}));
    EXPECT_EQ(fileBytes(documents() + "/" + baseName() + ".plist"), first);
    EXPECT_EQ(fileBytes(documents() + "/" + baseName() + ".jpg"), firstThumbnail);
    EXPECT_EQ(KeyedUnarchiver(first).decodeInt("NumOfLayers"), 3);
    EXPECT_EQ(KeyedUnarchiver(fileBytes(documents() + "/" + baseName() + "-2.plist")).decodeInt("NumOfLayers"), 4);
    EXPECT_EQ(KeyedUnarchiver(fileBytes(documents() + "/" + baseName() + "-3.plist")).decodeInt("NumOfLayers"), 5);

    // A name taken by only one half of a pair (a thumbnail left by a crash,
    // a folder named like the next archive) is skipped for both.
    fs::remove_all(documents());
    fs::create_directories(documents() + "/" + baseName() + ".plist");
    writeBytes(documents() + "/" + baseName() + "-2.jpg", {9});
    a.c->saveImage();
    EXPECT_TRUE(a.c->alerts.empty());
    EXPECT_EQ(entries(documents()),
              (std::vector<std::string>{baseName() + "-2.jpg", baseName() + "-3.jpg", baseName() + "-3.plist",
                                        baseName() + ".plist"}));
    EXPECT_EQ(fileBytes(documents() + "/" + baseName() + "-2.jpg"), std::vector<uint8_t>{9});
}

// Links in the documents or album folder named like the next picture are
// neither written through nor replaced: the save takes the next free name,
// and the files the links point to stay as they were.
TEST_F(PersistTest, LinksNamedLikeTheNextPictureAreLeftAloneAndNotFollowed)
{
    const std::string pictures = root + "/pictures";
    fs::create_directories(documents());
    fs::create_directories(pictures);
    writeBytes(root + "/precious", {'k', 'e', 'e', 'p'});
    fs::create_symlink(root + "/precious", documents() + "/" + baseName() + ".plist");
    fs::create_symlink(root + "/nowhere", documents() + "/" + baseName() + "-2.jpg");
    fs::create_symlink(root + "/precious", pictures + "/" + baseName() + ".png");

    Screen a(32, 16);
    a.c->saveImage();
    a.c->exportToPhotosAlbum();
    EXPECT_TRUE(a.c->alerts.empty());
    EXPECT_NE(a.view.notice_string.value_or("").find("/pictures/" + baseName() + "-2.png"), std::string::npos)
        << a.view.notice_string.value_or("<none>");

    EXPECT_EQ(fileBytes(root + "/precious"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/nowhere")));
    for (const std::string& link : {documents() + "/" + baseName() + ".plist", documents() + "/" + baseName() + "-2.jpg",
                                   pictures + "/" + baseName() + ".png"})
        EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_EQ(entries(documents()),
              (std::vector<std::string>{baseName() + "-2.jpg", baseName() + "-3.jpg", baseName() + "-3.plist",
                                        baseName() + ".plist"}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(documents() + "/" + baseName() + "-3.plist")));
    EXPECT_EQ(KeyedUnarchiver(fileBytes(documents() + "/" + baseName() + "-3.plist")).decodeInt("NumOfLayers"), 3);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pictures + "/" + baseName() + "-2.png")));
}

// A save that cannot be written tells the user and leaves no file behind:
// not the document, not its thumbnail, not a temporary.
TEST_F(PersistTest, FailedDocumentWriteAlertsAndLeavesNoFile)
{
    Screen a(64, 48);
    makeVariedPicture(a);

    // A file where the documents folder should be.
    writeBytes(root + "/blocker", {1, 2, 3});
    setenv("QM_DOCUMENTS_DIR", (root + "/blocker/documents").c_str(), 1);
    a.c->saveImage();
    ASSERT_EQ(a.c->alerts.size(), 1u);
    EXPECT_EQ(a.c->alerts[0].title, kFileError);
    EXPECT_EQ(a.c->alerts[0].message.rfind(kCannotWrite, 0), 0u) << a.c->alerts[0].message;
    EXPECT_NE(a.c->alerts[0].message.find("cannot be made"), std::string::npos) << "and why";
    EXPECT_EQ(fileBytes(root + "/blocker"), (std::vector<uint8_t>{1, 2, 3}));

    // A full disk: writes beyond a few hundred bytes fail.
    setenv("QM_DOCUMENTS_DIR", documents().c_str(), 1);
    fs::create_directories(documents());
    int posted = 0;
    a.c->alert_posted = [&] { ++posted; };
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 300;
    auto previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    a.c->saveImage();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(posted, 1);
    ASSERT_EQ(a.c->alerts.size(), 2u);
    EXPECT_EQ(a.c->alerts[1].message.rfind(kCannotWrite, 0), 0u) << a.c->alerts[1].message;
    EXPECT_EQ(entries(documents()), std::vector<std::string>{});
    EXPECT_EQ(a.stack().current, 2u);
}

// A document that cannot be used is refused whole: the picture, the screen
// and the stored working state stay as they were, and the user is told.
TEST_F(PersistTest, BadDocumentsAreRefusedAndChangeNothing)
{
    std::vector<uint8_t> valid;
    {
        Screen a(32, 16);
        a.c->saveImage();
        valid = fileBytes(documents() + "/" + baseName() + ".plist");
    }
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty file", {}},
        {"not a property list", {'h', 'e', 'l', 'l', 'o'}},
        {"cut in half", std::vector<uint8_t>(valid.begin(), valid.begin() + long(valid.size() / 2))},
        {"zero layers", handMadeDocument(0, 32, 16)},
        {"negative layers", handMadeDocument(-2, 32, 16)},
        {"absurd layer count", handMadeDocument(100000, 32, 16)},
        {"zero width", handMadeDocument(1, 0, 16)},
        {"negative height", handMadeDocument(1, 32, -16)},
        {"width above 16384", handMadeDocument(1, 16386, 1)},
        {"raster shorter than its size", handMadeDocument(2, 32, 16, 1)},
        {"more layers than rasters", handMadeDocument(5, 32, 16)},
    };
    Screen b(32, 16);
    makeVariedPicture(b);
    b.c->saveDefaults();
    const auto layers = layersOf(b);
    const auto screen = b.shown();
    const auto storedPixels = prefs()->dataForKey("PixelsKey:1");
    const uint32_t current = b.stack().current;
    size_t alerts = 0;
    for (const auto& c : cases) {
        const std::string path = root + "/bad.plist";
        writeBytes(path, c.bytes);
        b.c->loadImage(path);
        ASSERT_EQ(b.c->alerts.size(), ++alerts) << c.what;
        EXPECT_EQ(b.c->alerts.back().title, kFileError) << c.what;
        EXPECT_NE(b.c->alerts.back().message.find("cannot be read"), std::string::npos) << c.what;
        expectSameLayers(layersOf(b), layers, 32);
        EXPECT_EQ(b.shown(), screen) << c.what;
        EXPECT_EQ(b.stack().current, current) << c.what;
    }
    b.c->loadImage(root + "/no such file.plist");
    EXPECT_EQ(b.c->alerts.size(), alerts + 1) << "a missing file";
    expectSameLayers(layersOf(b), layers, 32);
    EXPECT_EQ(prefs()->integerForKey("NumOfLayers"), 4);
    EXPECT_EQ(prefs()->dataForKey("PixelsKey:1"), storedPixels);
}

// Pictures that would not fit in memory are refused before any large
// allocation, with the reason, and the picture on screen stays as it was:
// 1,398 layers of 480 x 800 pixels claimed in 200 KB, a sparse file claiming
// 4 GiB, a picture whose new layers cannot be allocated, and a picture of
// another size whose rasters at that size cannot be.
TEST_F(PersistTest, PicturesThatDoNotFitInMemoryAreRefusedAndChangeNothing)
{
    std::vector<uint8_t> tinyLayers;
    {
        KeyedArchiver a(tinyLayers);
        a.encodeInt(1398, persist::kNumOfLayersKey);
        a.encodeInt(480, persist::kImageWidthKey);
        a.encodeInt(800, persist::kImageHeightKey);
        const uint8_t px[2] = {0x42, 0x42};
        for (int i = 0; i < 1398; ++i) {
            a.encodeInt(kCompNormal, layerKey(persist::kCompositionMethodKeyI, i));
            a.encodeInt(255, layerKey(persist::kPaperAlphaKeyI, i));
            a.encodeInt(0, layerKey(persist::kPaperRedKeyI, i));
            a.encodeInt(0, layerKey(persist::kPaperGreenKeyI, i));
            a.encodeInt(255, layerKey(persist::kPaperBlueKeyI, i));
            a.encodeBytes(px, sizeof px, layerKey(persist::kPixelsKeyI, i));
        }
        ASSERT_TRUE(a.finishEncoding());
    }
    const int w = 480, h = 800;
    std::vector<uint8_t> sixLayers;
    {
        Screen a(w, h);
        while (a.stack().numOfLayers() < 6)
            a.stack().createLayer();
        a.c->saveImage();
        sixLayers = fileBytes(documents() + "/" + baseName() + ".plist");
        ASSERT_FALSE(sixLayers.empty());
    }
    std::vector<uint8_t> otherSize;
    {
        Screen a(320, 480);
        a.c->saveImage();
        otherSize = fileBytes(documents() + "/" + baseName() + "-2.plist");
        ASSERT_FALSE(otherSize.empty());
    }
    const std::string sparse = root + "/sparse.plist";
    writeBytes(sparse, {});
    ASSERT_EQ(truncate(sparse.c_str(), off_t(4) << 30), 0);

    const struct {
        const char* what;
        const std::vector<uint8_t>* bytes; // null: the sparse file
        int64_t allocations;               // -1: as many as wanted
        const char* reason;
    } cases[] = {
        {"1398 layers of 1 x 1", &tinyLayers, -1, "do not fit in memory"},
        {"sparse 4 GiB", nullptr, -1, "too large"},
        {"another size, memory for only some rasters", &otherSize, 5, "not enough memory to open this picture"},
        {"no memory for the new layers", &sixLayers, 0, "not enough memory to open this picture"},
        {"memory for only some of them", &sixLayers, 1, "not enough memory to open this picture"},
    };
    Screen b(w, h);
    makeVariedPicture(b);
    const auto layers = layersOf(b);
    const uint32_t current = b.stack().current;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = sparse;
        if (c.bytes) {
            path = root + "/big.plist";
            writeBytes(path, *c.bytes);
        }
        const size_t alerts = b.c->alerts.size();
        SketchPainter::allocations_left_for_testing = c.allocations;
        b.c->loadImage(path);
        SketchPainter::allocations_left_for_testing = -1;
        ASSERT_EQ(b.c->alerts.size(), alerts + 1);
        EXPECT_NE(b.c->alerts.back().message.find(c.reason), std::string::npos) << b.c->alerts.back().message;
        expectSameLayers(layersOf(b), layers, w);
        EXPECT_EQ(b.stack().current, current);
    }
    // With the memory back, the same picture opens.
    b.c->loadImage(root + "/big.plist");
    EXPECT_EQ(b.stack().numOfLayers(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b.layer(i).width, w) << "layer " << i;
}

// A device or a FIFO chosen as a document is refused at once with what it
// is: /dev/zero used to read as "empty", a FIFO blocked the open.
TEST_F(PersistTest, SpecialFilesAsDocumentsAreRefusedAsNotRegular)
{
    const std::string fifo = root + "/pipe.plist";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Screen b(32, 16);
    makeVariedPicture(b);
    const auto layers = layersOf(b);
    for (const std::string& path : {std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(path);
        const size_t alerts = b.c->alerts.size();
        b.c->loadImage(path);
        ASSERT_EQ(b.c->alerts.size(), alerts + 1);
        EXPECT_NE(b.c->alerts.back().message.find("not a regular file"), std::string::npos)
            << b.c->alerts.back().message;
        expectSameLayers(layersOf(b), layers, 32);
    }
}

// A layer whose raster cannot be allocated is never added: compositing
// relies on every layer having one at the canvas size.
TEST_F(PersistTest, ALayerWithoutMemoryIsNotAdded)
{
    Screen b(64, 48);
    makeVariedPicture(b);
    const auto layers = layersOf(b);
    SketchPainter::allocations_left_for_testing = 0;
    EXPECT_FALSE(b.stack().createLayer());
    EXPECT_FALSE(b.stack().addLayers(3));
    SketchPainter::allocations_left_for_testing = 1;
    EXPECT_FALSE(b.stack().addLayers(2)) << "all or none";
    SketchPainter::allocations_left_for_testing = -1;
    expectSameLayers(layersOf(b), layers, 64);
    b.stack().updateRect(b.stack().wholeCanvas());
    EXPECT_TRUE(b.stack().createLayer());
    EXPECT_EQ(b.stack().numOfLayers(), 5);
}

// A picture saved on another screen size opens at its own size, whole; the
// screen shows its top-left part and, past its edges, the uncovered
// pattern; saved again, it is the same picture.
TEST_F(PersistTest, DocumentOfAnotherSizeOpensAndSavesAtItsOwnSize)
{
    std::vector<LayerCopy> saved;
    {
        Screen a(48, 40);
        makeVariedPicture(a);
        saved = layersOf(a);
        a.c->saveImage();
    }
    clearPreferences();
    const std::string path = documents() + "/" + baseName() + ".plist";
    struct {
        int w, h;
    } screens[] = {{64, 32}, {32, 64}, {16, 16}};
    for (const auto& size : screens) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        clearPreferences();  // each screen a new start, not the last one brought back
        Screen b(size.w, size.h);
        b.c->loadImage(path);
        ASSERT_TRUE(b.c->alerts.empty());
        ASSERT_EQ(b.stack().numOfLayers(), 4);
        EXPECT_EQ(b.stack().width, 48);
        EXPECT_EQ(b.stack().height, 40);
        expectSameLayers(layersOf(b), saved, 48);
        const std::vector<uint16_t> screen = b.shown();
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x)
                if (!b.c->tools_rect.contains(x, y)) {
                    const uint16_t shown = screen[size_t(y * size.w + x)];
                    if (x < 48 && y < 40)
                        ASSERT_EQ(shown >> 1, b.stack().buf[y * 48 + x] >> 1) << "screen at (" << x << ", " << y << ")";
                    else
                        ASSERT_EQ(shown, 0x8420) << "screen at (" << x << ", " << y << ")";
                }

        std::vector<uint8_t> again;
        std::string why;
        ASSERT_TRUE(b.c->encodeDocument(&again, &why)) << why;
        persist::StoredPicture read;
        ASSERT_TRUE(persist::readDocument(again.data(), again.size(), 48, 40, &read).ok);
        EXPECT_EQ(read.width, 48);
        EXPECT_EQ(read.height, 40);
        ASSERT_EQ(read.layers.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(firstDifference(read.layers[i].pixels, saved[i].pixels, 48), "") << "layer " << i;
    }
}

// The notice names where each export went, by its folder and name (the
// path from the root is longer than a notice shows); no alert waits for a tap.
TEST_F(PersistTest, ExportsGoToTheAlbumAndSayWhere)
{
    const std::string ellipsis = "\xE2\x80\xA6";
    Screen a(64, 48);
    makeVariedPicture(a);
    a.c->exportToPhotosAlbum();
    EXPECT_EQ(a.view.notice_string.value_or(""), "picture exported to " + ellipsis + "/pictures/" + baseName() + ".png");
    a.c->exportCurrentLayerToPhotosAlbum();
    // The second export in the same second gets a name of its own.
    EXPECT_EQ(a.view.notice_string.value_or(""), "layer exported to " + ellipsis + "/pictures/" + baseName() + "-2.png");
    EXPECT_TRUE(a.c->alerts.empty());
    const auto files = entries(root + "/pictures");
    ASSERT_EQ(files, (std::vector<std::string>{baseName() + "-2.png", baseName() + ".png"}));
    for (size_t i = 0; i < 2; ++i) {
        const auto png = fileBytes(root + "/pictures/" + files[i]);
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0);
        EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], 64) << "width";
        EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], 48) << "height";
    }

    // A failure is both: an alert that waits to be read, and the reason on the canvas.
    writeBytes(root + "/blocker", {});
    setenv("QM_PICTURES_DIR", (root + "/blocker/pictures").c_str(), 1);
    a.c->exportToPhotosAlbum();
    ASSERT_EQ(a.c->alerts.size(), 1u);
    EXPECT_EQ(a.c->alerts[0].title, kFileError);
    EXPECT_EQ(a.c->alerts[0].message.rfind(kCannotWrite, 0), 0u) << a.c->alerts[0].message;
    EXPECT_EQ(a.view.notice_string.value_or(""), "not exported: " + root + "/blocker is a file, not a folder");
}
