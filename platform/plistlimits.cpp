#include "platform/plistlimits.h"

#include <cstring>
#include <vector>

namespace {

// Reads a big-endian unsigned integer of 1..8 bytes.
uint64_t readBigEndian(const uint8_t* p, unsigned size)
{
    uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

bool binaryPlistWithinLimits(const uint8_t* data, size_t length, int maxDepth, uint64_t maxNodes)
{
    const size_t kHeader = 8, kTrailer = 32;
    if (!data || length < kHeader + kTrailer)
        return false;
    const uint8_t* trailer = data + length - kTrailer;
    const unsigned offsetSize = trailer[6];
    const unsigned refSize = trailer[7];
    const uint64_t objectCount = readBigEndian(trailer + 8, 8);
    const uint64_t topObject = readBigEndian(trailer + 16, 8);
    const uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    const uint64_t objectsEnd = length - kTrailer;
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8)
        return false;
    if (objectCount == 0 || objectCount > length || topObject >= objectCount)
        return false;
    if (tableOffset < kHeader || tableOffset > objectsEnd || (objectsEnd - tableOffset) / offsetSize < objectCount)
        return false;

    auto objectOffset = [&](uint64_t index, uint64_t& offset) {
        offset = readBigEndian(data + tableOffset + index * offsetSize, offsetSize);
        return offset >= kHeader && offset < tableOffset;
    };

    // The references held by an object (none for scalars, strings and data).
    std::vector<uint64_t> refsOf;
    auto children = [&](uint64_t object) {
        refsOf.clear();
        uint64_t at = 0;
        if (!objectOffset(object, at))
            return false;
        const uint8_t marker = data[at];
        const unsigned kind = marker >> 4;
        const bool isArrayOrSet = kind == 0xA || kind == 0xC;
        if (!isArrayOrSet && kind != 0xD)
            return true;
        uint64_t count = marker & 0x0F;
        uint64_t refs = at + 1;
        if (count == 0x0F) {
            // The count follows as an integer object: 0x1n with 2^n bytes.
            if (refs >= tableOffset || (data[refs] >> 4) != 0x1 || (data[refs] & 0x0F) > 3)
                return false;
            const unsigned size = 1u << (data[refs] & 0x0F);
            if (tableOffset - refs - 1 < size)
                return false;
            count = readBigEndian(data + refs + 1, size);
            refs += 1 + size;
        }
        const uint64_t refCount = isArrayOrSet ? count : count * 2;
        if (count > objectsEnd || (tableOffset - refs) / refSize < refCount)
            return false;
        for (uint64_t i = 0; i < refCount; ++i) {
            const uint64_t child = readBigEndian(data + refs + i * refSize, refSize);
            if (child >= objectCount)
                return false;
            refsOf.push_back(child);
        }
        return true;
    };

    // Depth first without recursion. An object is expanded again only when
    // reached at a greater depth than before, so shared objects cost at most
    // maxDepth visits each. A cycle exceeds any depth and is refused too.
    std::vector<uint8_t> deepestSeen(size_t(objectCount), 0);
    struct Item {
        uint64_t object;
        int depth;
    };
    std::vector<Item> stack{{topObject, 1}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (item.depth > maxDepth)
            return false;
        uint8_t& seen = deepestSeen[size_t(item.object)];
        if (seen >= item.depth)
            continue;
        seen = uint8_t(item.depth);
        if (!children(item.object))
            return false;
        for (uint64_t child : refsOf) {
            if (item.depth + 1 > maxDepth)
                return false;
            if (deepestSeen[size_t(child)] < item.depth + 1)
                stack.push_back({child, item.depth + 1});
        }
    }

    // Nodes after unfolding: each object counts once per path to it. The
    // depth is bounded now, so plain recursion is safe; sizes saturate just
    // above the limit.
    std::vector<uint64_t> unfolded(size_t(objectCount), 0);
    std::vector<std::vector<uint64_t>> kids(static_cast<size_t>(objectCount));
    std::vector<uint8_t> listed(size_t(objectCount), 0);
    auto nodes = [&](auto&& self, uint64_t object) -> uint64_t {
        uint64_t& memo = unfolded[size_t(object)];
        if (memo)
            return memo;
        if (!listed[size_t(object)]) {
            children(object); // valid: every reachable object was checked above
            kids[size_t(object)] = refsOf;
            listed[size_t(object)] = 1;
        }
        uint64_t total = 1;
        for (uint64_t child : kids[size_t(object)]) {
            total += self(self, child);
            if (total > maxNodes)
                break;
        }
        memo = total > maxNodes ? maxNodes + 1 : total;
        return memo;
    };
    if (nodes(nodes, topObject) > maxNodes)
        return false;
    return true;
}

bool xmlPlistWithinLimits(const uint8_t* data, size_t length, int maxDepth)
{
    if (!data)
        return false;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + length;
    auto startsWith = [&](const char* at, const char* text) {
        const size_t n = std::strlen(text);
        return size_t(end - at) >= n && std::memcmp(at, text, n) == 0;
    };
    auto skipPast = [&](const char* at, const char* text) {
        const size_t n = std::strlen(text);
        for (; size_t(end - at) >= n; ++at)
            if (std::memcmp(at, text, n) == 0)
                return at + n;
        return end;
    };
    int depth = 0;
    while (p < end) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!lt)
            break;
        if (startsWith(lt, "<!--")) {
            p = skipPast(lt, "-->");
            continue;
        }
        if (startsWith(lt, "<![CDATA[")) {
            p = skipPast(lt, "]]>");
            continue;
        }
        const char* gt = static_cast<const char*>(std::memchr(lt, '>', size_t(end - lt)));
        if (!gt)
            break;
        const bool closing = lt + 1 < gt && lt[1] == '/';
        const char* name = lt + (closing ? 2 : 1);
        auto isTag = [&](const char* tag) {
            const size_t n = std::strlen(tag);
            if (size_t(gt - name) < n || std::memcmp(name, tag, n) != 0)
                return false;
            const char after = name[n];
            return after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\n' || after == '\r';
        };
        if (isTag("array") || isTag("dict")) {
            if (closing) {
                if (depth > 0)
                    --depth;
            } else if (gt[-1] != '/') { // <array/> opens nothing
                if (++depth > maxDepth)
                    return false;
            }
        }
        p = gt + 1;
    }
    return true;
}
