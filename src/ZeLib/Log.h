#pragma once

// Diagnostics of the system: one line per event on the standard output,
// written and flushed when it happens. Format strings use {fmt} placeholders.

#include <cstdio>
#include <string_view>

#include <fmt/format.h>

namespace Zelo::ZeLib
{

inline void logLine (std::string_view text)
{
    std::fwrite (text.data(), 1, text.size(), stdout);
    std::fputc ('\n', stdout);
    std::fflush (stdout);
}

template <typename... Args>
void log (fmt::format_string<Args...> format, Args&&... args)
{
    logLine (fmt::format (format, std::forward<Args> (args)...));
}

// The same on the standard error stream, for the few places that report there.
inline void logErrorLine (std::string_view text)
{
    std::fwrite (text.data(), 1, text.size(), stderr);
    std::fputc ('\n', stderr);
    std::fflush (stderr);
}

template <typename... Args>
void logError (fmt::format_string<Args...> format, Args&&... args)
{
    logErrorLine (fmt::format (format, std::forward<Args> (args)...));
}

} // namespace Zelo::ZeLib
