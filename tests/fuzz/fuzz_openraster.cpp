// Feeds arbitrary bytes to the reader of layered exchange files (.ora).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/openraster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small limits keep every input cheap; the checks are the same at any size.
    platform::OraLimits limits;
    limits.max_side = 512;
    limits.max_layers = 64;
    limits.max_raster_bytes = uint64_t(16) << 20;
    limits.accept_stack = [](const platform::OraPicture& p) {
        return uint64_t(p.width) * uint64_t(p.height) * p.layers.size() * 4 > (uint64_t(16) << 20)
                   ? std::string("too large")
                   : std::string();
    };
    platform::OraPicture picture;
    platform::readOpenRasterBytes(data, size, limits, &picture);
    return 0;
}
