// Playing the simulated board's modules: the bytes its play port sends for a
// note pressed and released and for its buttons, and its MIDI input that maps
// channels onto the plugged modules.

#include <gtest/gtest.h>

#include "HostProbe.h"
#include "HW/Simulator/SimulatedBoardPlayInput.h"

namespace
{
using namespace Zelo::Test::Sim;
using Zelo::Vemo::HW::VirtualMidiBackend;
using Zelo::Vemo::HW::Simulator::ModuleInfo;
using Zelo::Vemo::HW::Simulator::SimulatedBoard;
using Zelo::Vemo::HW::Simulator::SimulatedBoardPlayInput;

ModuleInfo moduleOfType (int type)
{
    ModuleInfo module;
    module.type = type;
    return module;
}

// What the host hears on the play port, byte for byte.
struct PlayPortListener : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        received.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    }
    std::vector<Bytes> received;
};

struct Playing : ::testing::Test
{
    Playing() : board (backend), host (backend, board)
    {
        playPort = backend.openInput (board.getPorts().playInput, &listener);
        playPort->start();
    }

    VirtualMidiBackend backend;
    SimulatedBoard board;
    HostProbe host;
    PlayPortListener listener;
    std::unique_ptr<Zelo::Vemo::HW::MidiInputPort> playPort;
};

TEST_F (Playing, AKeysModuleSendsASingleNoteOnChannelOne)
{
    board.plugModule (3, moduleOfType (22));
    EXPECT_TRUE (board.playModuleNote (3, 60, 100));
    EXPECT_TRUE (board.playModuleNote (3, 60, 0));
    EXPECT_EQ (listener.received, (std::vector<Bytes> { { 0x90, 60, 100 }, { 0x80, 60, 0 } }));
}

TEST_F (Playing, NotesSoundingTogetherTakeTheLowestFreeChannels)
{
    board.plugModule (1, moduleOfType (23));
    board.plugModule (2, moduleOfType (25));
    ASSERT_TRUE (board.playModuleNote (1, 52, 90)); // channel 1
    ASSERT_TRUE (board.playModuleNote (1, 56, 90)); // channel 2
    ASSERT_TRUE (board.playModuleNote (2, 36, 90)); // another module: its own channel 1
    ASSERT_TRUE (board.playModuleNote (1, 52, 0));  // frees channel 1
    ASSERT_TRUE (board.playModuleNote (1, 59, 90)); // takes it again
    ASSERT_TRUE (board.playModuleNote (1, 56, 91)); // pressed again while it sounds: its channel
    EXPECT_EQ (listener.received, (std::vector<Bytes> { { 0x90, 52, 90 }, { 0x91, 56, 90 }, { 0x90, 36, 90 }, { 0x80, 52, 0 },
                                                        { 0x90, 59, 90 }, { 0x91, 56, 91 } }));

    // Sixteen held notes fill the channels; a seventeenth shares channel 1.
    listener.received.clear();
    board.playModuleNote (1, 59, 0);
    board.playModuleNote (1, 56, 0);
    for (int note = 60; note < 76; ++note)
        ASSERT_TRUE (board.playModuleNote (1, note, 80));
    ASSERT_TRUE (board.playModuleNote (1, 76, 80));
    EXPECT_EQ (listener.received[2 + 15], (Bytes { 0x9F, 75, 80 }));
    EXPECT_EQ (listener.received.back(), (Bytes { 0x90, 76, 80 }));
}

TEST_F (Playing, NothingIsSentForAnEmptyPositionOrOutOfRangeValues)
{
    board.plugModule (1, moduleOfType (25));
    EXPECT_FALSE (board.playModuleNote (2, 60, 100));
    EXPECT_FALSE (board.playModuleNote (0, 60, 100));
    EXPECT_FALSE (board.playModuleNote (7, 60, 100));
    EXPECT_FALSE (board.playModuleNote (1, 128, 100));
    EXPECT_FALSE (board.playModuleNote (1, -1, 100));
    EXPECT_FALSE (board.playModuleNote (1, 60, 128));
    EXPECT_TRUE (listener.received.empty());

    board.unplug();
    EXPECT_FALSE (board.playModuleNote (1, 60, 100));
}

TEST_F (Playing, AGuitarModulePlaysEachNoteOnItsStringsChannel)
{
    board.plugModule (2, moduleOfType (24));
    struct Case
    {
        int note, channel;
    };
    // E standard: strings 40 45 50 55 59 64 on channels 1..6, frets 0..7; the
    // highest string that has the note.
    const Case cases[] = { { 40, 1 }, { 44, 1 }, { 45, 2 }, { 52, 3 }, { 58, 4 }, { 59, 5 }, { 64, 6 }, { 71, 6 },
                           { 30, 1 }, { 90, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        listener.received.clear();
        ASSERT_TRUE (board.playModuleNote (2, c.note, 80));
        ASSERT_TRUE (board.playModuleNote (2, c.note, 0));
        EXPECT_EQ (listener.received, (std::vector<Bytes> { { (uint8_t) (0x90 + c.channel - 1), (uint8_t) c.note, 80 },
                                                            { (uint8_t) (0x80 + c.channel - 1), (uint8_t) c.note, 0 } }));
    }
}

TEST_F (Playing, AGuitarTakesItsTuningAndChannelsFromItsKeptConfiguration)
{
    board.plugModule (1, moduleOfType (24));
    // Drop D, strings on channels 11..16.
    Bytes image (364, 0);
    image[0] = 24;
    const int tuning[] = { 38, 45, 50, 55, 59, 64 };
    for (size_t k = 0; k < 6; ++k)
    {
        image[28 + 24 * k] = (uint8_t) tuning[k];
        image[29 + 24 * k] = (uint8_t) (11 + k);
    }
    ASSERT_FALSE (host.command ("set41", image).empty());
    ASSERT_TRUE (board.getProblems().empty()) << board.getProblems()[0];

    ASSERT_TRUE (board.playModuleNote (1, 38, 90));
    ASSERT_TRUE (board.playModuleNote (1, 64, 90));
    EXPECT_EQ (listener.received, (std::vector<Bytes> { { 0x9A, 38, 90 }, { 0x9F, 64, 90 } }));
}

TEST_F (Playing, AReleaseGoesOutOnTheChannelItsPressWentOutOn)
{
    board.plugModule (1, moduleOfType (24));
    ASSERT_TRUE (board.playModuleNote (1, 47, 90)); // string 2 (45) on channel 2
    // The tuning changes while the note is held: string 2 now opens on 48, so
    // note 47 would be string 1's; its release still ends the note it began.
    Bytes image (364, 0);
    image[0] = 24;
    for (size_t k = 0; k < 6; ++k)
    {
        image[28 + 24 * k] = (uint8_t) (40 + 8 * k);
        image[29 + 24 * k] = (uint8_t) (k + 1);
    }
    ASSERT_FALSE (host.command ("set41", image).empty());
    ASSERT_TRUE (board.playModuleNote (1, 47, 0));
    EXPECT_EQ (listener.received, (std::vector<Bytes> { { 0x91, 47, 90 }, { 0x81, 47, 0 } }));
}

TEST_F (Playing, ButtonsAreNotesZeroToThreeOnChannelOne)
{
    using Button = SimulatedBoard::Button;
    EXPECT_TRUE (board.pressButton (Button::record, true));
    EXPECT_TRUE (board.pressButton (Button::record, false));
    EXPECT_TRUE (board.pressButton (Button::play, true));
    EXPECT_TRUE (board.pressButton (Button::octaveUp, true));
    EXPECT_TRUE (board.pressButton (Button::octaveDown, true));
    EXPECT_EQ (listener.received,
               (std::vector<Bytes> { { 0x90, 0, 127 }, { 0x80, 0, 0 }, { 0x90, 1, 127 }, { 0x90, 2, 127 }, { 0x90, 3, 127 } }));
}

TEST_F (Playing, TheMidiInputPlaysChannelNOnTheNthPluggedModule)
{
    board.plugModule (2, moduleOfType (22));
    board.plugModule (5, moduleOfType (24));
    SimulatedBoardPlayInput input (board);

    EXPECT_EQ (board.getPluggedPositions(), (std::vector<int> { 2, 5 }));
    EXPECT_TRUE (input.play (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 70)));   // keys at 2, channel 1
    EXPECT_TRUE (input.play (juce::MidiMessage::noteOn (2, 52, (juce::uint8) 71)));   // guitar at 5, string 3
    EXPECT_TRUE (input.play (juce::MidiMessage::noteOn (2, 52, (juce::uint8) 0)));    // velocity 0 releases
    EXPECT_TRUE (input.play (juce::MidiMessage::noteOff (1, 60)));
    EXPECT_FALSE (input.play (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 70)));  // no third module
    EXPECT_FALSE (input.play (juce::MidiMessage::noteOn (16, 60, (juce::uint8) 70)));
    EXPECT_FALSE (input.play (juce::MidiMessage::controllerEvent (1, 7, 100)));       // only notes play
    EXPECT_EQ (listener.received,
               (std::vector<Bytes> { { 0x90, 60, 70 }, { 0x92, 52, 71 }, { 0x82, 52, 0 }, { 0x80, 60, 0 } }));
}

TEST_F (Playing, TheMidiInputTakesMessagesFromTheVirtualBackendsPorts)
{
    board.plugModule (1, moduleOfType (25));
    SimulatedBoardPlayInput input (board);
    // A port of the in-process backend that feeds the board's input, as the
    // application makes it.
    const auto id = backend.addOutput (SimulatedBoardPlayInput::portName, [&] (const juce::MidiMessage& m) { input.play (m); });
    auto sender = backend.openOutput (id);
    ASSERT_NE (sender, nullptr);
    sender->sendMessageNow (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 99));
    EXPECT_EQ (listener.received, (std::vector<Bytes> { { 0x90, 36, 99 } }));
}

} // namespace
