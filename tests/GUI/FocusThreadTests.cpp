// The playing surface's listener side as the player calls it: from the audio
// thread and the octave threads at once, without allocating, while the
// message thread drains. Run under ThreadSanitizer too.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "GUI/Work/Focus.h"

namespace Zelo::Vemo::GUI
{
namespace
{

juce::MidiMessage taggedNote (int note)
{
    // The player's tagged form: F0 00 01, id, length, the message, F7.
    const uint8_t bytes[] = { 0xf0, 0x00, 0x01, 0x00, 0x00, 0x00, (uint8_t) note, 0x00, 0x00, 0x00, 0x03, 0x90,
                              (uint8_t) note, 0x64, 0xf7 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}

TEST (FocusListener, ReportsAreTakenWithoutAllocatingWhateverTheNameLength)
{
    Focus focus (nullptr);
    const std::string shortName = "Vemo Keys0";
    const std::string longName (300, 'n');
    const auto message = taggedNote (60);
    ::Zelo::Test::AllocationCounter counter;
    for (int i = 0; i < 4000; ++i) // more than the queue holds: the oldest are dropped
    {
        focus.midiMessageDidPlay (message, i % 2 == 0 ? shortName : longName);
        focus.notesDidReset (shortName);
        focus.octaveDidChange (i % 7 - 2, longName);
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (focus.getDroppedReportCount(), 0u);
}

TEST (FocusListener, AudioAndOctaveThreadsReportWhileTheMessageThreadDrains)
{
    Focus focus (nullptr);
    focus.setSize (900, 500);
    focus.setPad ("Vemo Keys0", "Vemo Keys1", 2, static_cast<Data::Module> (22), {});
    std::atomic<int> finished { 0 };
    std::thread audio ([&] {
        const auto on = taggedNote (60);
        for (int i = 0; i < 20000; ++i)
        {
            focus.midiMessageDidPlay (on, i % 3 == 0 ? "Vemo Keys1" : "Vemo Keys0");
            if (i % 500 == 0)
                focus.notesDidReset ("Vemo Keys0");
        }
        ++finished;
    });
    std::thread octaves ([&] {
        for (int i = 0; i < 5000; ++i)
            focus.octaveDidChange (i % 2, "Vemo Keys0");
        focus.octaveDidChange (3, "Vemo Keys0");
        ++finished;
    });
    while (finished.load() < 2)
        focus.drainReports();
    audio.join();
    octaves.join();
    focus.drainReports();
    // The last octave reported wins; nothing is left behind.
    EXPECT_EQ (focus.getOctave(), 3);
    focus.drainReports();
    EXPECT_EQ (focus.getOctave(), 3);
}

} // namespace
} // namespace Zelo::Vemo::GUI
