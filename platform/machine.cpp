/*
 * Multiplies sysconf's count of physical pages by the page size; a failed query gives 0.
 */
#include "platform/machine.h"

#include <unistd.h>

namespace platform {

uint64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

} // namespace platform
