// Feeds arbitrary bytes to the reader of saved documents.
#include <cstddef>
#include <cstdint>

#include "controller/persist_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    persist::StoredPicture picture;
    // A small canvas keeps every layer cheap; stored sizes still vary freely.
    persist::readDocument(data, size, 24, 16, &picture);
    return 0;
}
