#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "controller/persist_state.h"

class KeyedUnarchiver;

namespace persist {

// The entries of a saved document, read through its keyed archive.
class ArchiveEntrySource : public EntrySource {
public:
    explicit ArchiveEntrySource(const KeyedUnarchiver& archive) : archive(archive) {}
    int64_t integer(const std::string& key) override;
    bool bytes(const std::string& key, const uint8_t** data, size_t* length) override;

private:
    const KeyedUnarchiver& archive;
};

// A saved document from the bytes of its file, checked whole (see readPicture).
ReadOutcome readDocument(const uint8_t* data, size_t length, int canvas_width, int canvas_height,
                         StoredPicture* out, ReadSize size = ReadSize::Canvas);

} // namespace persist
