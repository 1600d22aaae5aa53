/*
 * Opens a document's keyed archive over the caller's bytes, has readPicture take the picture from
 * it through an entry source, then attaches the making.
 */
#include "controller/persist_document.h"

#include "controller/persist_keys.h"
#include "layers/historycodec.h"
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
    ReadOutcome r = readPicture(source, cw, ch, out, size);
    // The making goes along only when it reads whole; a picture opens the
    // same without it.
    size_t n = 0;
    const uint8_t* making = archive.decodeBytes(kHistoryEntryKey, &n);
    // A making that is absent or fails to decode leaves r as it was, and out->making is not set.
    // The bytes are copied because the archive ends with this call while the picture lives on.
    if (r.ok && making && historycodec::decodeMaking(making, n))
        out->making = std::make_shared<const std::vector<uint8_t>>(making, making + n);
    return r;
}

} // namespace persist
