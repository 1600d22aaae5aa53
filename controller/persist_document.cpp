#include "controller/persist_document.h"

#include "platform/keyedarchive.h"

namespace persist {

int64_t ArchiveEntrySource::integer(const std::string& key)
{
    return archive.decodeInt(key);
}

bool ArchiveEntrySource::bytes(const std::string& key, const uint8_t** data, size_t* length)
{
    size_t n = 0;
    const uint8_t* p = archive.decodeBytes(key, &n);
    if (!p)
        return false;
    *data = p;
    *length = n;
    return true;
}

ReadOutcome readDocument(const uint8_t* data, size_t length, int cw, int ch, StoredPicture* out, ReadSize size)
{
    KeyedUnarchiver archive(data, length);
    if (!archive.ok())
        return ReadOutcome{false, archive.error()};
    ArchiveEntrySource source(archive);
    return readPicture(source, cw, ch, out, size);
}

} // namespace persist
