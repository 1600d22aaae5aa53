// Feeds arbitrary bytes to the XML check and, when it lets them through, to
// the property-list parser: whatever the check accepts must parse into a
// tree within the same depth and node limits, or the two read the input
// differently and the limits no longer protect the parser's stack.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <plist/plist.h>

#include "platform/plistlimits.h"

namespace {

const int kMaxDepth = 32;
const uint64_t kMaxNodes = 100000;

struct Counted {
    int depth = 0;
    uint64_t nodes = 0;
};

// Without recursion: a depth beyond the limit is the fault to report, not a
// reason to recurse into it.
Counted measure(plist_t root)
{
    Counted c;
    struct Item {
        plist_t node;
        int depth;
    };
    std::vector<Item> stack{{root, 1}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        ++c.nodes;
        if (item.depth > c.depth)
            c.depth = item.depth;
        const plist_type type = plist_get_node_type(item.node);
        if (type == PLIST_ARRAY) {
            for (uint32_t i = 0; i < plist_array_get_size(item.node); ++i)
                stack.push_back({plist_array_get_item(item.node, i), item.depth + 1});
        } else if (type == PLIST_DICT) {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(item.node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(item.node, it, &key, &value);
                if (!value)
                    break;
                std::free(key);
                stack.push_back({value, item.depth + 1});
            }
            std::free(it);
        }
    }
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 8 && std::memcmp(data, "bplist00", 8) == 0)
        return 0;
    if (!xmlPlistWithinLimits(data, size, kMaxDepth, kMaxNodes))
        return 0;
    plist_t parsed = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(data), uint32_t(size), &parsed);
    if (!parsed)
        return 0;
    const Counted c = measure(parsed);
    plist_free(parsed);
    // Elements the reader counted; the parser may make fewer nodes of them
    // (a key and its value are one entry) but never deeper or more.
    if (c.depth > kMaxDepth || c.nodes > kMaxNodes)
        std::abort();
    return 0;
}
