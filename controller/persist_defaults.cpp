#include "controller/persist_defaults.h"

#include "platform/userdefaults.h"

namespace persist {

int64_t DefaultsEntrySource::integer(const std::string& key)
{
    return defaults.integerForKey(key);
}

bool DefaultsEntrySource::bytes(const std::string& key, const uint8_t** data, size_t* length)
{
    auto block = defaults.dataForKey(key);
    if (!block)
        return false;
    held = std::move(*block);
    static const uint8_t empty = 0;
    *data = held.empty() ? &empty : held.data();
    *length = held.size();
    return true;
}

} // namespace persist
