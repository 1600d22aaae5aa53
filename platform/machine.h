#pragma once

#include <cstdint>

namespace platform {

// The memory the machine has, in bytes, to size memory budgets by; 0 when the
// system does not say.
uint64_t physicalMemoryBytes();

} // namespace platform
