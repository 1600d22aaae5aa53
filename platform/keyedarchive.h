#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Keyed archives: a property list in the platform keyed archiver's layout, a
// dictionary with "$archiver" = "NSKeyedArchiver", "$version" = 100000,
// "$objects" = ["$null"] and "$top" holding the entries in the order they
// were written: 32-bit integers as plist integers, byte blocks as plist data.

// Collects entries and, at finishEncoding, appends the archive (a binary
// property list) to the byte vector it was made with.
class KeyedArchiver {
public:
    explicit KeyedArchiver(std::vector<uint8_t>& data);
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // Writing a key again replaces its value and keeps its first place.
    void encodeInt(int32_t value, const std::string& key);
    void encodeBytes(const void* bytes, size_t length, const std::string& key);
    // Writes the archive; later encodes are ignored. False (with error())
    // when the property list could not be made.
    bool finishEncoding();

    const std::string& error() const { return lastError; }

private:
    std::vector<uint8_t>& out;
    void* top;
    bool finished = false;
    std::string lastError;
};

// Reads an archive from binary or XML property-list bytes. Input that is not
// such an archive (garbage, truncated, another kind of property list) gives an
// unarchiver whose ok() is false and whose error() says why; it then reads as
// empty.
class KeyedUnarchiver {
public:
    KeyedUnarchiver(const void* data, size_t length);
    explicit KeyedUnarchiver(const std::vector<uint8_t>& data);
    ~KeyedUnarchiver();
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    bool ok() const { return root != nullptr; }
    const std::string& error() const { return lastError; }

    bool contains(const std::string& key) const;
    // 0 when the key is absent, not an integer, or outside the 32-bit range.
    int32_t decodeInt(const std::string& key) const;
    // The stored bytes (valid while the unarchiver lives) and their count;
    // null and 0 when the key is absent or not a byte block. An empty block
    // gives a non-null pointer and 0.
    const uint8_t* decodeBytes(const std::string& key, size_t* length) const;
    // The keys of "$top" in their stored order.
    std::vector<std::string> keys() const;

private:
    void* root = nullptr;
    void* top = nullptr;
    std::string lastError;
};
