// Any thread: logLine, logErrorLine, RealtimeLog::post (the audio threads' way
// in, lock-free), startRealtimeLog, flushRealtimeLog. The writer thread started
// here formats and writes the real-time records at low priority.

#include "ZeLib/Log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <cerrno>
#include <unistd.h>

namespace Zelo::ZeLib
{

namespace
{
void writeWhole (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return;  // nowhere left to report it
        }
        data += written;
        size -= (size_t) written;
    }
}

void writeLine (FILE* stream, int fd, std::string_view text)
{
    // Text that went through the stream's own buffer comes first.
    std::fflush (stream);
    fmt::memory_buffer line;
    line.append (text.data(), text.data() + text.size());
    line.push_back ('\n');
    writeWhole (fd, line.data(), line.size());
}

struct Record
{
    const char* format = nullptr;
    size_t formatSize = 0;
    int numArguments = 0;
    std::array<int64_t, RealtimeLog::maximumArguments> arguments {};
};

// A bounded queue for many producers and one consumer: each cell carries a
// sequence number saying whose turn it is (after D. Vyukov's bounded queue).
class RecordQueue
{
public:
    RecordQueue()
    {
        for (size_t i = 0; i < cells.size(); ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    bool push (const Record& record) noexcept
    {
        auto position = tail.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& cell = cells[position % cells.size()];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (intptr_t) sequence - (intptr_t) position;
            if (difference == 0)
            {
                if (tail.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.record = record;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;  // full
            }
            else
            {
                position = tail.load (std::memory_order_relaxed);
            }
        }
    }

    // Consumer only.
    bool pop (Record& record) noexcept
    {
        auto& cell = cells[head % cells.size()];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        if ((intptr_t) sequence - (intptr_t) (head + 1) < 0)
            return false;  // empty (or a producer is still writing it)
        record = cell.record;
        cell.sequence.store (head + cells.size(), std::memory_order_release);
        ++head;
        return true;
    }

private:
    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        Record record;
    };
    std::array<Cell, (size_t) RealtimeLog::queueCapacity> cells;
    alignas (64) std::atomic<size_t> tail { 0 };
    alignas (64) size_t head = 0;
};

class RealtimeWriter
{
public:
    static RealtimeWriter& instance()
    {
        static RealtimeWriter writer;
        return writer;
    }

    bool post (const Record& record) noexcept
    {
        // Counted before it lands, so a flush waits for it either way.
        posted.fetch_add (1, std::memory_order_acq_rel);
        if (queue.push (record))
            return true;
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    void start()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! thread.joinable() && ! stopping)
            thread = std::thread ([this] { run(); });
    }

    void flush()
    {
        start();
        const auto target = posted.load (std::memory_order_acquire);
        std::unique_lock<std::mutex> guard (lock);
        wake.notify_all();
        written.wait_for (guard, std::chrono::seconds (10), [&] { return handled >= target; });
    }

    ~RealtimeWriter()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
            wake.notify_all();
        }
        if (thread.joinable())
            thread.join();
        drain();  // what came in meanwhile, or everything if the writer never ran
    }

private:
    RealtimeWriter() = default;

    void run()
    {
        // Far below the audio threads: formatting and writing may take their time.
        lowerThisThreadsPriority();
        std::unique_lock<std::mutex> guard (lock);
        auto pause = busyPause;
        while (! stopping)
        {
            guard.unlock();
            const bool wroteAny = drain();
            guard.lock();
            written.notify_all();
            // Audio threads never signal: the writer looks again every few ms
            // while lines come, and less often the longer none came, so an
            // idle program is not woken 200 times a second for nothing.
            pause = wroteAny ? busyPause : std::min (pause * 2, idlePause);
            wake.wait_for (guard, pause);
        }
    }

    static void lowerThisThreadsPriority()
    {
        // On Linux this changes the calling thread only; failure keeps the default.
        [[maybe_unused]] const auto result = ::nice (5);
    }

    // Whether it wrote anything.
    bool drain()
    {
        Record record;
        size_t count = 0;
        while (queue.pop (record))
        {
            writeRecord (record);
            ++count;
        }
        const auto lost = dropped.exchange (0, std::memory_order_relaxed);
        if (lost > 0)
            writeLine (stdout, STDOUT_FILENO, fmt::format ("Real-time log full: {} lines dropped", lost));

        const std::lock_guard<std::mutex> guard (lock);
        handled += count + lost;
        return count + lost > 0;
    }

    static void writeRecord (const Record& record)
    {
        const auto& a = record.arguments;
        fmt::memory_buffer line;
        try
        {
            fmt::vformat_to (std::back_inserter (line), fmt::string_view (record.format, record.formatSize),
                             fmt::make_format_args (a[0], a[1], a[2], a[3]));
        }
        catch (const fmt::format_error&)
        {
            line.clear();
            line.append (record.format, record.format + record.formatSize);
        }
        writeLine (stdout, STDOUT_FILENO, std::string_view (line.data(), line.size()));
    }

    // The queue holds 4096 lines: at the idle pause that is still more
    // than 12000 lines a second before any is dropped. An idle program wakes
    // the writer three times a second; a line still shows within a third.
    static constexpr std::chrono::milliseconds busyPause { 5 }, idlePause { 320 };

    RecordQueue queue;
    std::atomic<size_t> posted { 0 };
    std::atomic<size_t> dropped { 0 };

    std::mutex lock;  // the writer's own: audio threads never take it
    std::condition_variable wake, written;
    size_t handled = 0;
    bool stopping = false;
    std::thread thread;
};
} // namespace

void logLine (std::string_view text)
{
    writeLine (stdout, STDOUT_FILENO, text);
}

void logErrorLine (std::string_view text)
{
    writeLine (stderr, STDERR_FILENO, text);
}

bool RealtimeLog::post (const char* format, size_t formatSize, int numArguments, const int64_t* arguments) noexcept
{
    Record record;
    record.format = format;
    record.formatSize = formatSize;
    record.numArguments = numArguments;
    for (int i = 0; i < numArguments && i < maximumArguments; ++i)
        record.arguments[(size_t) i] = arguments[i];
    return RealtimeWriter::instance().post (record);
}

void startRealtimeLog()
{
    RealtimeWriter::instance().start();
}

void flushRealtimeLog()
{
    RealtimeWriter::instance().flush();
}

} // namespace Zelo::ZeLib
