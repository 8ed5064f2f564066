#pragma once

// Diagnostics of the system: one line per event on the standard output.
// Format strings use {fmt} placeholders.
//
// Any thread but an audio thread: log() formats at once and writes the line,
// its line end included, with one write call, so lines written by different
// threads at the same time never break into each other.
//
// Audio threads: logRealtime() neither allocates nor locks. It copies the
// format (a string literal) and up to four integer arguments into a fixed-size
// record in a lock-free queue; a low-priority writer thread formats and writes
// the records in order. When the queue is full the record is dropped and the
// writer reports how many were lost. startRealtimeLog() starts the writer; it
// is called from the message thread by whoever will log in real time (records
// posted before it wait in the queue). flushRealtimeLog() waits until every
// record posted so far is written.

#include <cstdint>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace Zelo::ZeLib
{

// Writes text and a line end to the standard output (error stream) in one call.
void logLine (std::string_view text);
void logErrorLine (std::string_view text);

template <typename... Args>
void log (fmt::format_string<Args...> format, Args&&... args)
{
    fmt::memory_buffer line;
    fmt::format_to (std::back_inserter (line), format, std::forward<Args> (args)...);
    logLine (std::string_view (line.data(), line.size()));
}

// The same on the standard error stream, for the few places that report there.
template <typename... Args>
void logError (fmt::format_string<Args...> format, Args&&... args)
{
    fmt::memory_buffer line;
    fmt::format_to (std::back_inserter (line), format, std::forward<Args> (args)...);
    logErrorLine (std::string_view (line.data(), line.size()));
}

namespace RealtimeLog
{
constexpr int maximumArguments = 4;
constexpr int queueCapacity = 4096;  // records

// False when the queue was full and the record dropped.
bool post (const char* format, size_t formatSize, int numArguments, const int64_t* arguments) noexcept;
} // namespace RealtimeLog

// `format` must be a string literal: the queue keeps a pointer to it.
template <typename... Args>
void logRealtime (fmt::format_string<Args...> format, Args... args) noexcept
{
    static_assert (sizeof... (Args) <= RealtimeLog::maximumArguments, "at most four arguments");
    static_assert ((std::is_integral_v<Args> && ...), "integer arguments only");
    const int64_t values[RealtimeLog::maximumArguments + 1] = { (int64_t) args..., 0 };
    const fmt::string_view text = format;
    RealtimeLog::post (text.data(), text.size(), (int) sizeof... (Args), values);
}

void startRealtimeLog();
void flushRealtimeLog();

} // namespace Zelo::ZeLib
