// Feeds arbitrary bytes to the reader of history steps: the first byte is the
// kind, the next two split the rest into the body and the undo part. A step
// the reader accepts must come back from its own encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "layers/historycodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const StepKind kind = StepKind(data[0]);
    const size_t rest = size - 3;
    const size_t split = (size_t(data[1]) | size_t(data[2]) << 8) % (rest + 1);
    const uint8_t* body = data + 3;
    const std::optional<HistoryStep> s =
        historycodec::decode(7, kind, body, split, body + split, rest - split);
    if (!s)
        return 0;
    const std::vector<uint8_t> b = historycodec::encodeBody(*s);
    const std::vector<uint8_t> u = historycodec::encodeUndo(*s);
    if (!historycodec::decode(7, kind, b.data(), b.size(), u.data(), u.size()))
        std::abort();
    return 0;
}
