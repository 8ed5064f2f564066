/*
 * A single worker thread empties a first-in, first-out queue of shared pointers and drops each one
 * outside the lock. The two free functions reach it through one static instance, so the thread
 * starts with their first use. Two running totals, queued and released, tell a waiter when its
 * share is done.
 */
#include "Sampler/BackgroundRelease.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Zelo::Sampler::Data
{

namespace
{
class Releaser
{
public:
    Releaser() : thread ([this] { run(); }) {}

    ~Releaser()
    {
        {
            // Set under the mutex, so the worker cannot miss the wake-up between testing its
            // condition and going to sleep.
            const std::lock_guard<std::mutex> guard (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void add (std::shared_ptr<void> object)
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            queue.push_back (std::move (object));
            ++handedOver;
        }
        wake.notify_all();
    }

    void waitUntilDone()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // Fixed on entry, so later arrivals do not prolong the wait: with 5 handed over and 3
        // released it ends at 5, even if the total has meanwhile reached 8.
        const auto target = handedOver;
        done.wait (lock, [&] { return released >= target; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return stopping || ! queue.empty(); });
            if (queue.empty())
                return; // stopping, and nothing left

            auto object = std::move (queue.front());
            queue.pop_front();
            lock.unlock();
            object.reset(); // the slow part, outside the lock
            lock.lock();
            // Counted only after the reset, so a waiter never returns while a destructor is still
            // running.
            ++released;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done;
    std::deque<std::shared_ptr<void>> queue;
    unsigned long long handedOver = 0, released = 0;
    bool stopping = false;
    std::thread thread; // last: starts once everything above exists
};

Releaser& releaser()
{
    static Releaser instance;
    return instance;
}
} // namespace

void releaseInBackground (std::shared_ptr<void> object)
{
    if (object != nullptr)
        releaser().add (std::move (object));
}

void waitForBackgroundReleases()
{
    releaser().waitUntilDone();
}

} // namespace Zelo::Sampler::Data
