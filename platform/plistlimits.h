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

// For XML property lists: false unless the input is well-formed XML in
// UTF-8 that a strict reader accepts, without anything the property-list
// parser could read differently (NUL bytes, entity declarations, an internal
// DOCTYPE subset), its elements nest at most maxDepth deep and number at most
// maxNodes.
bool xmlPlistWithinLimits(const uint8_t* data, size_t length, int maxDepth, uint64_t maxNodes);
