#pragma once

#include <string>

namespace platform {

// The platform log: one line on standard error. A trailing newline in the
// message is not doubled; an empty message still gives an empty line.
void nslog(const std::string& message);

// printf-style form for the few log lines that carry a value ("scale: %f").
void nslogf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace platform
