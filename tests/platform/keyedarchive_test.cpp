/*
 * Checks that integers and byte blocks stored under string keys come back as written, and that the
 * reader turns down input that is damaged, foreign or built to exhaust it. One fixed set of
 * entries feeds a helper that archives it, and the bytes then go to libplist, to the plistutil
 * tool or to KeyedUnarchiver. Encoding calls come first and finishEncoding() closes the archive,
 * so nothing reads the bytes before that call. Other inputs are put together by hand, as XML text
 * or raw binary property lists.
 */
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "platform/files.h"
#include "platform/keyedarchive.h"
#include "tests/platform/scratchfolder.h"

namespace {

// The entries of a two-layer picture, in the order a document writes them.
struct Entry {
    std::string key;
    // Decides which of the next two fields counts: value when true, bytes when false.
    bool isInt;
    int32_t value;
    std::vector<uint8_t> bytes;
};

std::vector<Entry> documentEntries()
{
    std::vector<Entry> entries = {{"NumOfLayers", true, 2, {}}, {"ImageWidth", true, 4, {}}, {"ImageHeight", true, 2, {}}};
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        entries.push_back({"CompositionMethod:" + n, true, i == 0 ? 0 : 9, {}});
        entries.push_back({"PaperAlpha:" + n, true, 255 - i, {}});
        // Red, green and blue carry a negative number and both ends of the 32-bit range, where a
        // wrong sign extension or a narrowed integer would show.
        entries.push_back({"PaperRed:" + n, true, -5, {}});
        entries.push_back({"PaperGreen:" + n, true, INT32_MAX, {}});
        entries.push_back({"PaperBlue:" + n, true, INT32_MIN, {}});
        // Sixteen bytes per layer. The fill p * 31 + i wraps at 256, so byte 9 of layer 0 is 279 -
        // 256 = 23, and adding i makes the two layers differ.
        std::vector<uint8_t> pixels(4 * 2 * 2);
        for (size_t p = 0; p < pixels.size(); ++p)
            pixels[p] = uint8_t(p * 31 + i);
        entries.push_back({"PixelsKey:" + n, false, 0, pixels});
    }
    return entries;
}

std::vector<uint8_t> archive(const std::vector<Entry>& entries)
{
    std::vector<uint8_t> data;
    KeyedArchiver archiver(data);
    for (const Entry& e : entries) {
        if (e.isInt)
            archiver.encodeInt(e.value, e.key);
        else
            archiver.encodeBytes(e.bytes.data(), e.bytes.size(), e.key);
    }
    // A fatal ASSERT returns without a value and so cannot be used in a function that returns one.
    // After a failure here the caller still gets whatever the buffer holds.
    EXPECT_TRUE(archiver.finishEncoding()) << archiver.error();
    return data;
}

std::vector<uint8_t> bytesOf(const std::string& s)
{
    // The copy goes by the string's length, so a NUL inside the text does not cut it short.
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace

// Read back with libplist directly: the layout, the kinds and the order.
TEST(KeyedArchiver, WritesTheKeyedArchiveLayoutInWrittenOrder)
{
    const std::vector<Entry> entries = documentEntries();
    const std::vector<uint8_t> data = archive(entries);
    // Guards the eight-byte slice below, which would run past the end of a shorter buffer.
    ASSERT_GE(data.size(), 8u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 8), "bplist00");

    plist_t root = nullptr;
    // The tree made here belongs to the test and is released by plist_free() at the end. Nodes
    // looked up in it are borrowed and must not be freed on their own.
    plist_from_bin(reinterpret_cast<const char*>(data.data()), uint32_t(data.size()), &root);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(plist_get_node_type(root), PLIST_DICT);

    // libplist hands out strings as fresh copies, hence the free() after each use.
    char* archiverName = nullptr;
    plist_get_string_val(plist_dict_get_item(root, "$archiver"), &archiverName);
    ASSERT_NE(archiverName, nullptr);
    EXPECT_STREQ(archiverName, "NSKeyedArchiver");
    free(archiverName);
    uint64_t version = 0;
    plist_get_uint_val(plist_dict_get_item(root, "$version"), &version);
    EXPECT_EQ(version, 100000u);
    plist_t objects = plist_dict_get_item(root, "$objects");
    ASSERT_EQ(plist_get_node_type(objects), PLIST_ARRAY);
    // Values sit directly in $top instead of being referred to by number, so the object table
    // holds nothing but its $null placeholder.
    ASSERT_EQ(plist_array_get_size(objects), 1u);
    char* null = nullptr;
    plist_get_string_val(plist_array_get_item(objects, 0), &null);
    EXPECT_STREQ(null, "$null");
    free(null);

    plist_t top = plist_dict_get_item(root, "$top");
    ASSERT_EQ(plist_get_node_type(top), PLIST_DICT);
    // The loop below takes one item per expected entry, so a surplus item in the archive would go
    // unnoticed without this count.
    ASSERT_EQ(plist_dict_get_size(top), entries.size());
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(top, &it);
    for (const Entry& e : entries) {
        char* key = nullptr;
        plist_t value = nullptr;
        // The key is a copy to be freed, while the value remains part of the tree.
        plist_dict_next_item(top, it, &key, &value);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(std::string(key), e.key) << "entries keep the order they were written in";
        free(key);
        if (e.isInt) {
            ASSERT_EQ(plist_get_node_type(value), PLIST_UINT) << e.key;
            uint64_t raw = 0;
            plist_get_uint_val(value, &raw);
            // The getter is unsigned: -5 arrives as 2^64 - 5, and the cast to int64_t turns it
            // back into -5.
            EXPECT_EQ(int64_t(raw), e.value) << e.key;
        } else {
            ASSERT_EQ(plist_get_node_type(value), PLIST_DATA) << e.key;
            uint64_t n = 0;
            // Points into the node itself, so it is valid only while the tree lives and is not
            // freed here.
            const char* p = plist_get_data_ptr(value, &n);
            EXPECT_EQ(std::vector<uint8_t>(p, p + n), e.bytes) << e.key;
        }
    }
    free(it);
    plist_free(root);
}

TEST(KeyedArchiver, RoundTripsThroughTheUnarchiver)
{
    std::vector<Entry> entries = documentEntries();
    entries.push_back({"PixelsKey:12", false, 0, {}}); // an empty block is still a block
    std::vector<uint8_t> data = {0xAA};                // the archive is appended to what is there
    {
        KeyedArchiver archiver(data);
        for (const Entry& e : entries) {
            if (e.isInt)
                archiver.encodeInt(e.value, e.key);
            else
                archiver.encodeBytes(e.bytes.data(), e.bytes.size(), e.key);
        }
        archiver.encodeInt(3, "NumOfLayers"); // written again: new value, first place
        ASSERT_TRUE(archiver.finishEncoding());
        archiver.encodeInt(1, "late"); // after the end: ignored
    }
    ASSERT_EQ(data[0], 0xAA);
    // Starts behind the 0xAA byte. Offsets in a binary property list count from its own header, so
    // reading from here also shows that the archiver did not count them from the start of the
    // buffer.
    KeyedUnarchiver reader(data.data() + 1, data.size() - 1);
    ASSERT_TRUE(reader.ok()) << reader.error();

    std::vector<std::string> order;
    for (const Entry& e : entries)
        order.push_back(e.key);
    // Sixteen keys: three for the document, six for each of two layers and the empty block. A
    // second NumOfLayers, or "late", would make the list longer.
    EXPECT_EQ(reader.keys(), order);
    EXPECT_EQ(reader.decodeInt("NumOfLayers"), 3);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.key);
        EXPECT_TRUE(reader.contains(e.key));
        // Starts at a value no entry has as its length, so a reader that leaves it unwritten is
        // caught.
        size_t length = 99;
        const uint8_t* bytes = reader.decodeBytes(e.key, &length);
        if (e.isInt) {
            // This key was overwritten with 3, so the 2 in its entry no longer applies.
            if (e.key != "NumOfLayers") {
                EXPECT_EQ(reader.decodeInt(e.key), e.value);
            }
            EXPECT_EQ(bytes, nullptr) << "an integer is not a byte block";
            EXPECT_EQ(length, 0u);
        } else {
            // Holds for the empty block too: the pointer tells whether the key has a block, and
            // the length alone tells that it is empty.
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), e.bytes);
            EXPECT_EQ(reader.decodeInt(e.key), 0) << "a byte block is not an integer";
        }
    }
    size_t length = 99;
    EXPECT_FALSE(reader.contains("late"));
    EXPECT_EQ(reader.decodeInt("absent"), 0);
    EXPECT_EQ(reader.decodeBytes("absent", &length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(KeyedArchiver, StockPlistToolReadsTheArchive)
{
    if (std::system("command -v plistutil >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "plistutil is not installed";
    ScratchFolder scratch;
    const std::string path = scratch.path("doc.plist");
    ASSERT_TRUE(platform::writeFileAtomically(path, archive(documentEntries())).ok);
    // Error output is merged into the captured text so that a complaint from the tool appears in
    // the failure messages.
    const std::string command = "plistutil -i '" + path + "' -o - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string xml;
    char buf[4096];
    // The pipe is drained before pclose(), since closing it early could stop the tool on a broken
    // pipe and spoil its exit status.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        xml.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << xml;
    EXPECT_NE(xml.find("<string>NSKeyedArchiver</string>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<integer>-5</integer>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<integer>-2147483648</integer>"), std::string::npos) << xml;
    size_t last = 0;
    for (const Entry& e : documentEntries()) {
        // Each search begins at the previous match, so a key that occurs only earlier in the text
        // is not found.
        size_t at = xml.find("<key>" + e.key + "</key>", last);
        ASSERT_NE(at, std::string::npos) << e.key << " missing or out of order";
        last = at;
    }
    // And what the tool made of it reads back as the same archive.
    KeyedUnarchiver fromXml(bytesOf(xml));
    ASSERT_TRUE(fromXml.ok()) << fromXml.error();
    EXPECT_EQ(fromXml.decodeInt("PaperBlue:1"), INT32_MIN);
}

TEST(KeyedUnarchiver, AcceptsXmlPropertyLists)
{
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>$archiver</key><string>NSKeyedArchiver</string>
  <key>$objects</key><array><string>$null</string></array>
  <key>$top</key>
  <dict>
    <key>NumOfLayers</key><integer>1</integer>
    <key>ImageWidth</key><integer>-7</integer>
    <key>Huge</key><integer>4294967296</integer>
    <key>PixelsKey:0</key><data>AAEC/w==</data>
    <key>Name</key><string>not a number</string>
  </dict>
  <key>$version</key><integer>100000</integer>
</dict>
</plist>
)";
    // The vector passed here is a temporary that ends with this statement, so the lookups below
    // rely on the reader holding its own data.
    KeyedUnarchiver reader(bytesOf(xml));
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(reader.decodeInt("NumOfLayers"), 1);
    EXPECT_EQ(reader.decodeInt("ImageWidth"), -7);
    EXPECT_EQ(reader.decodeInt("Huge"), 0) << "out of the 32-bit range reads as absent, not wrapped";
    EXPECT_EQ(reader.decodeInt("Name"), 0);
    size_t length = 0;
    const uint8_t* bytes = reader.decodeBytes("PixelsKey:0", &length);
    ASSERT_NE(bytes, nullptr);
    // In base64, AAEC stands for the three bytes 00 01 02, and /w== for the single byte ff.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), (std::vector<uint8_t>{0x00, 0x01, 0x02, 0xff}));
}

TEST(KeyedUnarchiver, RefusesWhatIsNotAnArchive)
{
    const std::vector<uint8_t> good = archive(documentEntries());
    const std::string head = R"(<?xml version="1.0"?><plist version="1.0">)";
    // The first four cases and the last are broken as property lists. The four between are
    // well-formed but each lacks something an archive needs: a dictionary at the root, an
    // $archiver entry, the right name in it, or a dictionary under $top.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"garbage", bytesOf("this is not a property list at all")},
        {"magic only", bytesOf("bplist00")},
        {"binary, cut in half", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2))},
        {"xml array", bytesOf(head + "<array><integer>1</integer></array></plist>")},
        {"dict without archiver", bytesOf(head + "<dict><key>$top</key><dict/></dict></plist>")},
        {"other archiver",
         bytesOf(head + "<dict><key>$archiver</key><string>Other</string><key>$top</key><dict/></dict></plist>")},
        {"top not a dict",
         bytesOf(head +
                 "<dict><key>$archiver</key><string>NSKeyedArchiver</string><key>$top</key><integer>1</integer>"
                 "</dict></plist>")},
        {"unterminated xml", bytesOf(head + "<dict><key>$archiver</key><string>NSKeyed")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        KeyedUnarchiver reader(bytes);
        EXPECT_FALSE(reader.ok());
        EXPECT_FALSE(reader.error().empty());
        // After a refusal the getters answer as they do for a missing key, so a caller gets zero,
        // null and an empty list.
        EXPECT_EQ(reader.decodeInt("NumOfLayers"), 0);
        size_t length = 1;
        EXPECT_EQ(reader.decodeBytes("PixelsKey:0", &length), nullptr);
        EXPECT_EQ(length, 0u);
        EXPECT_TRUE(reader.keys().empty());
    }
}

// Every truncation of a real archive, and random damage to it, is either
// refused or read without touching memory outside the input (the sanitizers
// watch this test).
TEST(KeyedUnarchiver, SurvivesTruncationAndRandomDamage)
{
    const std::vector<uint8_t> good = archive(documentEntries());
    // A binary property list ends in a 32-byte trailer that locates everything else, so even the
    // prefix one byte short has to fail.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        KeyedUnarchiver reader(cut);
        EXPECT_FALSE(reader.ok()) << "prefix of " << n << " bytes";
    }
    // The fixed seed gives the same damage on each run, which makes a failure repeatable.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bad = good;
        // One to four bytes are replaced. A replacement may equal the old byte or land in pixel
        // data, leaving a readable archive, so ok() is not checked.
        const int flips = 1 + int(rng() % 4);
        for (int f = 0; f < flips; ++f)
            bad[rng() % bad.size()] = uint8_t(rng());
        KeyedUnarchiver reader(bad);
        size_t length = 0;
        const uint8_t* bytes = reader.decodeBytes("PixelsKey:1", &length);
        // Touching the first and last byte makes a block that reaches outside its memory visible
        // to the sanitizers. The volatile target keeps the compiler from dropping the reads.
        if (bytes && length) {
            volatile uint8_t sink = bytes[0] ^ bytes[length - 1];
            (void)sink;
        }
        (void)reader.decodeInt("NumOfLayers");
        (void)reader.keys();
    }
}

namespace {

// A binary property list of arrays: object i refers to the objects listed in
// refs[i]; the last object is the integer 1. Four-byte references and offsets.
std::vector<uint8_t> binaryArrays(const std::vector<std::vector<uint32_t>>& refs)
{
    std::vector<uint8_t> out = bytesOf("bplist00");
    std::vector<uint32_t> offsets;
    // Appends the low n bytes of v, highest first, as the format stores numbers: be(258, 4) writes
    // 00 00 01 02.
    auto be = [&](uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    for (const auto& list : refs) {
        // Taken before the object's bytes go out; the position in this list is the object's
        // number.
        offsets.push_back(uint32_t(out.size()));
        // An array starts with A in the high half of its marker and the count in the low half, so
        // two references give 0xA2. A low half of F means that the count follows as an integer
        // object, and 0x12 announces one of four bytes.
        if (list.size() < 15) {
            out.push_back(uint8_t(0xA0 | list.size()));
        } else {
            out.push_back(0xAF);
            out.push_back(0x12);
            be(list.size(), 4);
        }
        for (uint32_t r : list)
            be(r, 4);
    }
    // The closing integer gets number refs.size(), so a reference one past the last array reaches
    // it.
    offsets.push_back(uint32_t(out.size()));
    out.push_back(0x10);
    out.push_back(0x01);
    const uint64_t table = out.size();
    for (uint32_t o : offsets)
        be(o, 4);
    // The trailer takes 32 bytes: six zeros, the sizes of an offset and of a reference, then the
    // object count, the root's number and the position of the offset table, eight bytes each.
    for (int i = 0; i < 6; ++i)
        out.push_back(0);
    out.push_back(4);
    out.push_back(4);
    be(offsets.size(), 8);
    be(0, 8);
    be(table, 8);
    return out;
}

} // namespace

// Small files that would make the parser run out of stack or unfold into
// billions of nodes are refused before parsing, quickly.
TEST(KeyedUnarchiver, RefusesNestingAndSharingBombs)
{
    // The frame around the nesting is that of a proper archive, and the tags are closed again
    // below, so depth is the one thing left to refuse.
    std::string deepXml = R"(<?xml version="1.0"?><plist version="1.0"><dict><key>$archiver</key>)"
                          R"(<string>NSKeyedArchiver</string><key>$top</key><dict><key>a</key>)";
    for (int i = 0; i < 100000; ++i)
        deepXml += "<array>";
    for (int i = 0; i < 100000; ++i)
        deepXml += "</array>";
    deepXml += "</dict></dict></plist>";

    std::vector<std::vector<uint32_t>> chain(100000), doubling(40), loop = {{0}};
    // The last array, 99999, refers to 100000, which is the integer added by binaryArrays(), so no
    // reference is out of range.
    for (uint32_t i = 0; i < chain.size(); ++i)
        chain[i] = {i + 1};
    // The file itself stays tiny: forty arrays of nine bytes each.
    for (uint32_t i = 0; i < doubling.size(); ++i)
        doubling[i] = {i + 1, i + 1}; // 2^40 nodes once every reference is copied

    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"xml nested 100000 deep", bytesOf(deepXml)},
        {"binary chain 100000 deep", binaryArrays(chain)},
        {"binary arrays referring twice to the next", binaryArrays(doubling)},
        {"binary array containing itself", binaryArrays(loop)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        KeyedUnarchiver reader(bytes);
        EXPECT_FALSE(reader.ok());
        EXPECT_FALSE(reader.error().empty());
    }

    // Nesting and sharing of an ordinary size still parse (and are then
    // refused only for not being an archive).
    std::vector<std::vector<uint32_t>> modest(8);
    // Eight doublings unfold to 255 arrays and 256 integers, 511 nodes. The exact message below
    // proves that the file got past the size checks.
    for (uint32_t i = 0; i < modest.size(); ++i)
        modest[i] = {i + 1, i + 1};
    EXPECT_EQ(KeyedUnarchiver(binaryArrays(modest)).error(), "The file is not a saved picture.");
}

// The property-list parser reads "<array" followed by an unexpected byte
// (a NUL, for one) as an array too, and frees its tree recursively, once per
// level. Whatever byte follows the tag name, a file nesting 250,000 such
// tags is refused or read within the limits; a NUL used to let the nesting
// through and crash the app when the tree was freed.
TEST(KeyedUnarchiver, DeepNestingIsRefusedWhateverByteFollowsTheTagName)
{
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    const int levels = 250000;
    for (const std::string tag : {"array", "dict"}) {
        // The question mark only holds the place of the byte under test.
        const std::string open = "<" + tag + "?>", close = "</" + tag + ">";
        std::string xml = head;
        xml.reserve(head.size() + (open.size() + close.size()) * levels + 8);
        for (int i = 0; i < levels; ++i)
            xml += open;
        for (int i = 0; i < levels; ++i)
            xml += close;
        xml += "</plist>";
        for (int byte = 0; byte < 256; ++byte) {
            SCOPED_TRACE(tag + " then byte " + std::to_string(byte));
            // In "<array?>" the placeholder is at index 6, which is the length 8 minus 2, and it
            // recurs every 8 characters. Patching it in place avoids building the text of about 4
            // MB again for each byte value.
            for (size_t at = head.size() + open.size() - 2; at < head.size() + open.size() * levels; at += open.size())
                xml[at] = char(byte);
            // Passed with its length, because for byte 0 the text contains NULs.
            const KeyedUnarchiver reader(xml.data(), xml.size());
            EXPECT_FALSE(reader.ok());
            EXPECT_FALSE(reader.error().empty());
        }
    }
}

// Elements of any name count towards the depth and the node limit, and XML
// the two parsers could read differently is refused; what a plain XML
// property list holds still reads.
TEST(KeyedUnarchiver, XmlIsReadOnlyWhenTheStrictReaderAgrees)
{
    // Hides the archive() helper inside this test; here the name means the XML text.
    const std::string archive = R"(<dict><key>$archiver</key><string>NSKeyedArchiver</string>)"
                                R"(<key>$top</key><dict><key>N</key><integer>3</integer></dict></dict>)";
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    const std::string plist = R"(<plist version="1.0">)" + archive + "</plist>";
    std::string deepOther = head + R"(<plist version="1.0">)";
    for (int i = 0; i < 40; ++i)
        deepOther += "<x>";
    std::string manyNodes = head + R"(<plist version="1.0"><array>)";
    // One more than the limit the case is named after, even without counting the elements around
    // them.
    for (int i = 0; i < 100001; ++i)
        manyNodes += "<true/>";
    manyNodes += "</array></plist>";
    // In the NUL case, the first 40 characters of plist end within the key, after "$archive", so
    // the NUL falls inside text and not between tags.
    const std::pair<const char*, std::string> refused[] = {
        {"unknown elements nested 40 deep", deepOther},
        {"more than 100000 elements", manyNodes},
        {"internal DOCTYPE subset", head + "<!DOCTYPE plist [ <!ELEMENT plist ANY> ]>" + plist},
        {"entity declaration", head + R"(<!DOCTYPE plist [ <!ENTITY e "<array>"> ]>)" + plist},
        {"NUL in text", head + plist.substr(0, 40) + std::string(1, '\0') + plist.substr(40)},
        {"other encoding", R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" + plist},
        {"not well-formed", head + R"(<plist version="1.0"><dict></array></plist>)"},
        {"content after the end", head + plist + "<plist/>"},
    };
    for (const auto& [name, xml] : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(KeyedUnarchiver(xml.data(), xml.size()).ok());
    }
    // All four hold the same archive and differ in what precedes the plist element. The last shows
    // that a DOCTYPE naming an external DTD is accepted, unlike the internal subsets above.
    const std::string accepted[] = {
        head + plist,
        plist,
        head + "<!-- a comment -->\n" + plist,
        head + R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">)" +
            plist,
    };
    for (const std::string& xml : accepted) {
        SCOPED_TRACE(xml);
        const KeyedUnarchiver reader(xml.data(), xml.size());
        ASSERT_TRUE(reader.ok()) << reader.error();
        EXPECT_EQ(reader.decodeInt("N"), 3);
    }
}

TEST(KeyedArchiver, ManyLayersStayWithinTheReaderLimits)
{
    std::vector<uint8_t> data;
    KeyedArchiver archiver(data);
    const std::vector<uint8_t> raster(64, 1);
    // Makes 4000 entries, far more than the forty levels or so that depth cases need, yet well
    // under the 100000 elements refused above.
    for (int i = 0; i < 2000; ++i) {
        archiver.encodeInt(i, "PaperAlpha:" + std::to_string(i));
        archiver.encodeBytes(raster.data(), raster.size(), "PixelsKey:" + std::to_string(i));
    }
    ASSERT_TRUE(archiver.finishEncoding());
    KeyedUnarchiver reader(data);
    ASSERT_TRUE(reader.ok()) << reader.error();
    EXPECT_EQ(reader.decodeInt("PaperAlpha:1999"), 1999);
}
