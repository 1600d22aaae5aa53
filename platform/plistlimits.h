#pragma once

#include <cstddef>
#include <cstdint>

// The property-list parser recurses once per level of nesting, so a file of
// a few hundred kilobytes that nests arrays a hundred thousand deep exhausts
// the stack; and it copies an object once for every reference to it, so a
// binary file of a few hundred bytes whose arrays refer twice to the next one
// unfolds into billions of nodes. These checks run first and refuse such input.

// For binary property lists: false when the structure is damaged (offsets or
// references out of range), containers nest deeper than maxDepth, or the
// objects would unfold into more than maxNodes nodes.
bool binaryPlistWithinLimits(const uint8_t* data, size_t length, int maxDepth, uint64_t maxNodes);

// For XML property lists: false when <array> and <dict> elements nest deeper
// than maxDepth. Only counts tags; whether the XML is valid is the parser's call.
bool xmlPlistWithinLimits(const uint8_t* data, size_t length, int maxDepth);
