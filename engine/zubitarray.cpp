#include "engine/zubitarray.h"

#include <atomic>
#include <cstring>
#include <new>

ZuBitArray::ZuBitArray()
{
    fill(false, 0);
}

ZuBitArray::ZuBitArray(uint32_t n)
{
    fill(false, n);
}

ZuBitArray::~ZuBitArray()
{
    delete[] data;
}

void ZuBitArray::renew()
{
    static std::atomic<uint64_t> last{0};
    generation_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ZuBitArray::fill(bool b)
{
    renew();
    if (!data)
        return;
    if (b) {
        touched_lo_ = 0;
        touched_hi_ = size / 32 + 1;
        std::memset(data, 0xFF, size_t(touched_hi_) * sizeof(uint32_t));
        return;
    }
    // Only words a bit was set in can hold one.
    if (touched_lo_ < touched_hi_)
        std::memset(data + touched_lo_, 0x00, size_t(touched_hi_ - touched_lo_) * sizeof(uint32_t));
    touched_lo_ = UINT32_MAX;
    touched_hi_ = 0;
}

bool ZuBitArray::fill(bool b, uint32_t n)
{
    renew();
    delete[] data;
    data = new (std::nothrow) uint32_t[size_t(n) / 32 + 3];
    if (!data) {
        // No storage means no bits: callers that check size never index past it.
        size = 0;
        return false;
    }
    size = n;
    // Fresh storage holds anything: clear or set every word once.
    std::memset(data, b ? 0xFF : 0x00, (size_t(n) / 32 + 1) * sizeof(uint32_t));
    data[size_t(n) / 32 + 1] = 0;
    data[size_t(n) / 32 + 2] = 0;
    touched_lo_ = b ? 0 : UINT32_MAX;
    touched_hi_ = b ? n / 32 + 1 : 0;
    return true;
}
