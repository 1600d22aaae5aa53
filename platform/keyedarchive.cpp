/*
 * Builds and reads keyed archives as libplist trees. The writer collects entries in a dictionary;
 * finishEncoding hangs it under "$top" of a fresh root, turns that tree into a binary property
 * list and appends it to the caller's vector, which is untouched before then. The reader checks
 * size and limits, parses, then accepts the tree only with the right "$archiver" name and a "$top"
 * dictionary. Until those checks pass, its root and top stay null, and the lookups rely on that to
 * answer as empty.
 */
#include "platform/keyedarchive.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include <plist/plist.h>

#include "platform/plistlimits.h"

namespace {

const char kArchiverName[] = "NSKeyedArchiver";
const uint64_t kArchiveVersion = 100000;
// An archive nests two levels deep and holds a few nodes per layer entry;
// anything far beyond that is not ours.
const int kMaxNesting = 32;
const uint64_t kMaxNodes = 100000;

plist_t node(void* p)
{
    return static_cast<plist_t>(p);
}

} // namespace

// Keeps a reference to data, not a copy, so the vector must still exist when finishEncoding is
// called.
KeyedArchiver::KeyedArchiver(std::vector<uint8_t>& data) : out(data), top(plist_new_dict()) {}

KeyedArchiver::~KeyedArchiver()
{
    // Null once finishEncoding has passed the tree to its root; otherwise the entries were never
    // written and are dropped here.
    if (top)
        plist_free(node(top));
}

void KeyedArchiver::encodeInt(int32_t value, const std::string& key)
{
    if (finished)
        return;
    // libplist keeps integers as 64-bit patterns; a negative value written
    // this way comes out as the signed 8-byte integer of binary plists.
    plist_dict_set_item(node(top), key.c_str(), plist_new_uint(uint64_t(int64_t(value))));
}

void KeyedArchiver::encodeBytes(const void* bytes, size_t length, const std::string& key)
{
    if (finished)
        return;
    // A null pointer is stored as an empty block, whatever length says, so the key still exists
    // when read back.
    if (!bytes)
        length = 0;
    plist_dict_set_item(node(top), key.c_str(), plist_new_data(static_cast<const char*>(bytes), length));
}

bool KeyedArchiver::finishEncoding()
{
    // A second call only repeats the first one's result, so the archive is never appended twice.
    if (finished)
        return lastError.empty();
    finished = true;
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string(kArchiverName));
    plist_dict_set_item(root, "$version", plist_new_uint(kArchiveVersion));
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_dict_set_item(root, "$objects", objects);
    plist_dict_set_item(root, "$top", node(top)); // root owns it from here
    // The destructor must not free again what plist_free(root) frees below.
    top = nullptr;

    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    plist_free(root);
    if (!bin || length == 0) {
        if (bin)
            plist_to_bin_free(bin);
        lastError = "The picture could not be put into a file format (it may be too large).";
        return false;
    }
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(bin), reinterpret_cast<const uint8_t*>(bin) + length);
    plist_to_bin_free(bin);
    return true;
}

KeyedUnarchiver::KeyedUnarchiver(const std::vector<uint8_t>& data) : KeyedUnarchiver(data.data(), data.size()) {}

KeyedUnarchiver::KeyedUnarchiver(const void* data, size_t length)
{
    static const char kBinaryMagic[] = "bplist00";
    const size_t magicLength = sizeof kBinaryMagic - 1;
    if (!data || length == 0) {
        lastError = "The file is empty.";
        return;
    }
    // libplist takes lengths as uint32_t; a longer input would be cut by the casts below and
    // parsed as something shorter.
    if (length > std::numeric_limits<uint32_t>::max()) {
        lastError = "The file is too large to be read.";
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    const auto* raw = static_cast<const uint8_t*>(data);
    plist_t parsed = nullptr;
    // The first eight bytes pick the parser, and everything without the binary magic is tried as
    // XML. Either way the limits are checked on the raw bytes before libplist builds a tree; input
    // beyond them leaves parsed null, just like a parse error.
    if (length >= magicLength && std::memcmp(bytes, kBinaryMagic, magicLength) == 0) {
        if (binaryPlistWithinLimits(raw, length, kMaxNesting, kMaxNodes))
            plist_from_bin(bytes, uint32_t(length), &parsed);
    } else if (xmlPlistWithinLimits(raw, length, kMaxNesting, kMaxNodes)) {
        plist_from_xml(bytes, uint32_t(length), &parsed);
    }
    if (!parsed) {
        lastError = "The file is damaged or is not a saved picture.";
        return;
    }
    // Frees the tree while root is still null, so the destructor does not free it again.
    auto refuse = [&](const char* why) {
        plist_free(parsed);
        lastError = why;
    };
    if (plist_get_node_type(parsed) != PLIST_DICT) {
        refuse("The file is not a saved picture.");
        return;
    }
    plist_t archiver = plist_dict_get_item(parsed, "$archiver");
    uint64_t nameLength = 0;
    const char* name = archiver && plist_get_node_type(archiver) == PLIST_STRING
                           ? plist_get_string_ptr(archiver, &nameLength)
                           : nullptr;
    if (!name || nameLength != sizeof kArchiverName - 1 || std::memcmp(name, kArchiverName, nameLength) != 0) {
        refuse("The file is not a saved picture.");
        return;
    }
    plist_t entries = plist_dict_get_item(parsed, "$top");
    if (!entries || plist_get_node_type(entries) != PLIST_DICT) {
        refuse("The file is damaged: its entries are missing.");
        return;
    }
    // top points into the tree that root owns, so only root is freed.
    root = parsed;
    top = entries;
}

KeyedUnarchiver::~KeyedUnarchiver()
{
    if (root)
        plist_free(node(root));
}

bool KeyedUnarchiver::contains(const std::string& key) const
{
    return top && plist_dict_get_item(node(top), key.c_str()) != nullptr;
}

int32_t KeyedUnarchiver::decodeInt(const std::string& key) const
{
    if (!top)
        return 0;
    plist_t item = plist_dict_get_item(node(top), key.c_str());
    if (!item || plist_get_node_type(item) != PLIST_UINT)
        return 0;
    uint64_t raw = 0;
    plist_get_uint_val(item, &raw);
    // libplist reports both signed and unsigned integers as this pattern.
    const int64_t value = int64_t(raw);
    // Values out of range become 0 instead of wrapping: a stored 3000000000 would otherwise come
    // back as -1294967296.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return 0;
    return int32_t(value);
}

const uint8_t* KeyedUnarchiver::decodeBytes(const std::string& key, size_t* length) const
{
    // Its address stands for an empty block, which callers can thus tell from the null of a
    // missing key.
    static const uint8_t empty = 0;
    if (length)
        *length = 0;
    if (!top)
        return nullptr;
    plist_t item = plist_dict_get_item(node(top), key.c_str());
    if (!item || plist_get_node_type(item) != PLIST_DATA)
        return nullptr;
    uint64_t n = 0;
    const char* bytes = plist_get_data_ptr(item, &n);
    if (!bytes || n == 0)
        return &empty;
    if (length)
        *length = size_t(n);
    return reinterpret_cast<const uint8_t*>(bytes);
}

std::vector<std::string> KeyedUnarchiver::keys() const
{
    std::vector<std::string> names;
    if (!top)
        return names;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node(top), &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node(top), it, &key, &value);
        if (!key)
            break;
        names.push_back(key);
        // libplist hands out each key, and the iterator too, as allocated memory that the caller
        // must free.
        std::free(key);
    }
    std::free(it);
    return names;
}
