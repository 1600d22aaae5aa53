// Feeds arbitrary entry tables to the reader of the working state.
#include <cstddef>
#include <cstdint>

#include "controller/persist_state.h"
#include "tests/fuzz/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    persist::TableEntrySource source;
    fuzzentries::parse(data, size, &source);
    persist::StoredState state;
    persist::readWorkingState(source, 24, 16, &state);
    return 0;
}
