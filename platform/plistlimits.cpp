#include "platform/plistlimits.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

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

bool xmlPlistWithinLimits(const uint8_t* data, size_t length, int maxDepth, uint64_t maxNodes)
{
    if (!data || length > size_t(std::numeric_limits<qsizetype>::max()))
        return false;
    // The property-list parser reads a tag name up to the first byte it does
    // not expect, so "<array\0" and other spellings open an array for it.
    // Counting only the spellings we know would miss those; instead the
    // input must be XML a strict reader accepts, every element counts
    // whatever its name, and whatever the two parsers could read
    // differently is refused: NUL bytes, entity and notation declarations,
    // a DOCTYPE with an internal subset, entity references left unresolved,
    // and encodings other than UTF-8, which the property-list parser assumes.
    if (std::memchr(data, 0, length))
        return false;
    // Read through a device, in pieces: a refusal early in a large file costs
    // only the part read so far, not a decoded copy of all of it.
    const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(length));
    QBuffer device;
    device.setData(raw);
    if (!device.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&device);
    int depth = 0;
    uint64_t elements = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartDocument: {
            const QString encoding = reader.documentEncoding().toString();
            if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return false;
            break;
        }
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty() ||
                reader.text().contains(QLatin1Char('[')))
                return false;
            break;
        case QXmlStreamReader::EntityReference:
            return false;
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth || ++elements > maxNodes)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    return !reader.hasError();
}
