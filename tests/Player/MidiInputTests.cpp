// Live bytes from a play port: cut into messages, transport and octave notes,
// routing by port and arming, and sounding in the very next block.

#include <gtest/gtest.h>

#include "JucePlayerRig.h"
#include "Player/Instrument.h"
#include "Player/MidiFilter.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;
using Zelo::Test::CapturedOutput;

namespace
{
using Bytes = std::vector<uint8_t>;

// Every message a track's filter takes from its queue in the next block.
struct InputRig : PlayerRig
{
    // The three tracks differ in their port alone: an empty port name listens to every port, the
    // others just to A or B. No track is armed explicitly, so the tests rely on new tracks being
    // armed and disarm those they don't want.
    InputRig()
    {
        int32_t status = -1;
        player.createTrack ("Any", "", "VemoPads-HipHop", -1, &status);
        player.createTrack ("OnA", "A", "VemoPads-HipHop", -1, &status);
        player.createTrack ("OnB", "B", "VemoPads-HipHop", -1, &status);
        player.addMidiListener (listener);
        render();  // a new filter's first block ends every note instead of playing
    }

    // Plays bytes into a port, renders one block and returns the note-ons heard as "track:note".
    // The list is cleared afterwards, so each call returns its own notes and tests can chain calls
    // on one rig.
    std::vector<std::string> send (const std::string& port, const Bytes& bytes)
    {
        player.processMidiInput (port, bytes.data(), bytes.size());
        render();
        std::vector<std::string> heard;
        for (const auto& on : listener->noteOns)
            heard.push_back (on.track + ":" + std::to_string (on.note));
        listener->noteOns.clear();
        return heard;
    }

    // The initialiser runs before the constructor body, so the listener exists by the time it is
    // added to the player.
    std::shared_ptr<ListenerRecorderForTest> listener = std::make_shared<ListenerRecorderForTest>();
};

} // namespace

TEST (PlayerMidiInput, BytesAreCutIntoMessagesByTheirStatus)
{
    // The status byte decides the length: 0xC5 (program change) and 0xD0 (channel pressure) have
    // one data byte, so the following byte starts a new message. A message cut off by the end of
    // the buffer is reported and not played, but complete messages before it still are: 0x90 0x3C
    // 0x64 sounds as 60 while the trailing 0x91 0x3E is dropped.
    const struct
    {
        Bytes bytes;
        std::vector<std::string> heard;  // note-ons on the track listening to every port
        bool split;
    } cases[] = {
        { { 0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00 }, { "Any:60" }, false },
        { { 0xC5, 0x07, 0x90, 0x3C, 0x64 }, { "Any:60" }, false },
        { { 0x90, 0x3C }, {}, true },
        { { 0x90, 0x3C, 0x64, 0x91, 0x3E }, { "Any:60" }, true },
        { { 0xD0, 0x40, 0x92, 0x40, 0x50 }, { "Any:64" }, false },
    };
    for (const auto& c : cases)
    {
        InputRig rig;
        // With the two port tracks disarmed, each note is heard once, on the track without a port.
        rig.player.setTrackArmed ("OnA", false);
        rig.player.setTrackArmed ("OnB", false);
        // The capture has to be in place before the bytes are sent, as the message about a split
        // is printed while they are processed. The check works both ways: whole input must not
        // print it.
        CapturedOutput output;
        EXPECT_EQ (rig.send ("A", c.bytes), c.heard);
        EXPECT_EQ (output.out().find ("Unexpected split MIDI message\n") != std::string::npos, c.split);
    }
}

TEST (PlayerMidiInput, MessagesReachTheArmedTracksOfTheirPort)
{
    InputRig rig;
    EXPECT_EQ (rig.send ("A", { 0x90, 60, 100 }), (std::vector<std::string> { "Any:60", "OnA:60" }));
    EXPECT_EQ (rig.send ("B", { 0x90, 61, 100 }), (std::vector<std::string> { "Any:61", "OnB:61" }));
    EXPECT_EQ (rig.send ("C", { 0x90, 62, 100 }), (std::vector<std::string> { "Any:62" }));

    rig.player.setTrackArmed ("Any", false);
    // Arming and port are changed on a running rig and must count from the next message on. Port B
    // then has no armed listener left, so its note is heard nowhere.
    rig.player.setTrackMidiPort ("OnB", "A");
    EXPECT_EQ (rig.send ("A", { 0x90, 63, 100 }), (std::vector<std::string> { "OnA:63", "OnB:63" }));
    EXPECT_TRUE (rig.send ("B", { 0x90, 64, 100 }).empty());
}

TEST (PlayerMidiInput, TransportNotesWorkTheTransportAndNeverReachATrack)
{
    InputRig rig;
    // take() hands over the reports and empties the list. Calling it here drops those from
    // building the rig, so that each later check sees the effect of one step.
    rig.reports.take();
    EXPECT_TRUE (rig.send ("A", { 0x90, 0, 0 }).empty());  // velocity 0: nothing
    EXPECT_TRUE (rig.reports.take().empty());

    // The note-off that follows must not work the transport again, otherwise there would be a
    // second report.
    EXPECT_TRUE (rig.send ("A", { 0x90, 1, 100, 0x80, 1, 0 }).empty());
    EXPECT_EQ (rig.reports.take(), (std::vector<std::string> { "playing true" }));

    rig.player.setPlayOnly (true);
    // Drops whatever the mode change itself reported, before the notes are checked.
    rig.reports.take();
    EXPECT_TRUE (rig.send ("A", { 0x90, 0, 100 }).empty());  // play-only: no recording
    EXPECT_TRUE (rig.reports.take().empty());
    EXPECT_TRUE (rig.send ("A", { 0x9F, 1, 100 }).empty());  // any channel
    EXPECT_EQ (rig.reports.take(), (std::vector<std::string> { "playing false" }));

    rig.player.setPlayOnly (false);
    rig.reports.take();
    // Playback was stopped by the step before, so the record note has to start it too, and the
    // start is reported ahead of the recording.
    rig.send ("A", { 0x90, 0, 100 });
    EXPECT_EQ (rig.reports.take(), (std::vector<std::string> { "playing true", "recording true" }));
}

TEST (PlayerMidiInput, OctaveNotesShiftTheReceivingTracksOnly)
{
    InputRig rig;
    rig.player.setTrackArmed ("OnB", false);
    // Six presses are more than the range allows, so the octave must stop at its maximum.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (rig.send ("A", { 0x90, 2, 100, 0x80, 2, 0 }).empty());

    EXPECT_EQ (rig.player.findInstrument ("Any")->getMidiFilter()->getOctave(), MidiFilter::maximumOctave);
    EXPECT_EQ (rig.player.findInstrument ("OnA")->getMidiFilter()->getOctave(), MidiFilter::maximumOctave);
    EXPECT_EQ (rig.player.findInstrument ("OnB")->getMidiFilter()->getOctave(), 0);

    rig.send ("A", { 0x90, 3, 100 });
    // After one step down from the maximum the shift is three octaves: 40 + 36 = 76.
    EXPECT_EQ (rig.send ("A", { 0x90, 40, 100 }), (std::vector<std::string> { "Any:76", "OnA:76" }));
}

// Blocks come at the device's pace: the input queue spreads what arrived
// since the last block over the next one by arrival time, so the note lands
// inside the block that follows it.
TEST (PlayerMidiInput, ANoteQueuedBeforeABlockSoundsInThatBlock)
{
    const struct
    {
        const char* preset;
        int note;
    } cases[] = { { "VemoPads-HipHop", 36 }, { "VemoKeys-SynthPluck", 60 }, { "VemoLirado-GuitarClean", 52 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        PlayerRig rig;
        auto listener = std::make_shared<ListenerRecorderForTest>();
        rig.player.addMidiListener (listener);
        int32_t status = -1;
        rig.player.createTrack ("T", "", c.preset, -1, &status);
        // The instrument must be silent before the note, or the peak measured later would prove
        // nothing.
        EXPECT_EQ (peakOf (rig.renderBlocks (4)), 0.0f);

        // Rounded up, so that a sleep lasts at least as long as one block.
        const int blockMs = (int) std::ceil (1000.0 * rig.blockSize / rig.sampleRate);
        juce::Thread::sleep (blockMs);
        const uint8_t on[] = { 0x90, (uint8_t) c.note, 110 };
        rig.player.processMidiInput ("board", on, sizeof (on));
        // A whole block of time passes between the arrival and the render, so the note should fall
        // inside the block and not be pushed onto its last sample.
        juce::Thread::sleep (blockMs);
        const auto block = rig.renderBlocks (1);

        // If the note had been held back for a later block, the list would be empty here. The peak
        // check then makes sure the instrument really sounds in the same block.
        ASSERT_EQ (listener->noteOns.size(), 1u);
        EXPECT_LT (listener->noteOns[0].sample, rig.blockSize - 1);
        EXPECT_GT (peakOf (block), 0.0f);
        EXPECT_TRUE (allFinite (block));
    }
}
