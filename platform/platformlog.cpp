/*
 * Writes log lines to stderr; nslogf() formats its text and passes it to nslog(), which adds a
 * missing newline and flushes.
 */
#include "platform/platformlog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace platform {

void nslog(const std::string& message)
{
    std::string line = message;
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    // One write per line so that lines from the log do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void nslogf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring the length uses up an argument list, so it works on a copy and args stays fresh
    // for the real formatting.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        std::vector<char> buf(size_t(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        text.assign(buf.data(), size_t(n));
    }
    va_end(args);
    nslog(text);
}

} // namespace platform
