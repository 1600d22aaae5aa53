#include "engine/zubitarray.h"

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

void ZuBitArray::fill(bool b)
{
    if (!data)
        return;
    std::memset(data, b ? 0xFF : 0x00, (size_t(size) / 32 + 1) * sizeof(uint32_t));
}

bool ZuBitArray::fill(bool b, uint32_t n)
{
    delete[] data;
    data = new (std::nothrow) uint32_t[size_t(n) / 32 + 1];
    if (!data) {
        // No storage means no bits: callers that check size never index past it.
        size = 0;
        return false;
    }
    size = n;
    fill(b);
    return true;
}
