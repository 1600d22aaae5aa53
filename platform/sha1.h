#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The SHA-1 digest of some bytes. Used only to name things after other
// names (a recovery folder after the data folder it stands in for), never to
// guard anything.
std::array<uint8_t, 20> sha1(std::string_view bytes);
// The digest in lowercase hexadecimal, 40 characters.
std::string sha1Hex(std::string_view bytes);

} // namespace platform
