#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controller/persist_state.h"

class UserDefaults;

namespace persist {

// The working state's entries, read from the preferences.
class DefaultsEntrySource : public EntrySource {
public:
    explicit DefaultsEntrySource(UserDefaults& defaults) : defaults(defaults) {}
    int64_t integer(const std::string& key) override;
    bool bytes(const std::string& key, const uint8_t** data, size_t* length) override;
    // Straight from the database: no block is read to learn its length, and
    // none is copied whole on its way into dst.
    bool length(const std::string& key, size_t* length) override;
    bool read(const std::string& key, uint8_t* dst, size_t n) override;

private:
    UserDefaults& defaults;
    std::vector<uint8_t> held;  // the block handed out last
};

} // namespace persist
