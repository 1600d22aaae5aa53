/*
 * Passes each lookup on to the preferences under the same key; only bytes() keeps anything, the
 * block its pointer refers to.
 */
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
    // The next call that finds a block replaces this one, ending the earlier pointer's life.
    held = std::move(*block);
    // An empty vector's data() may be null, so a zero-length entry points here instead.
    static const uint8_t empty = 0;
    *data = held.empty() ? &empty : held.data();
    *length = held.size();
    return true;
}

bool DefaultsEntrySource::length(const std::string& key, size_t* length)
{
    const std::optional<size_t> n = defaults.dataLength(key);
    if (n)
        *length = *n;
    return n.has_value();
}

bool DefaultsEntrySource::read(const std::string& key, uint8_t* dst, size_t n)
{
    return defaults.readData(key, dst, n);
}

} // namespace persist
