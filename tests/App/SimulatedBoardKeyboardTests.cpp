// The computer keyboard as the simulated board's playing surface, on its own:
// framework key events in, the board's play-port bytes out (no window).

#include <set>

#include <gtest/gtest.h>

#include "App/SimulatedBoardKeyboard.h"
#include "HW/Midi/VirtualMidiBackend.h"

namespace
{
using namespace Zelo::Vemo;
using App::SimulatedBoardKeyboard;
using Bytes = std::vector<uint8_t>;

// Feeds computer-key events into a simulated board on a virtual MIDI backend and compares the raw
// bytes leaving its play port with the expected ones. The fixture's press, repeat and release
// imitate the display's events, while the keyboard reads the chosen position and the held keys
// through two callbacks, so a test steers it by changing those members. The listener keeps the
// messages in arrival order, so the expected lists check order as well as content.
struct PlayPortListener : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        received.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    }
    std::vector<Bytes> received;
};

HW::Simulator::ModuleInfo moduleOfType (int type)
{
    HW::Simulator::ModuleInfo module;
    module.type = type;
    return module;
}

struct Keyboard : ::testing::Test
{
    // Members are built in declaration order, so backend, board, position and down exist before
    // the keyboard whose callbacks read them.
    Keyboard() : board (backend), keyboard (board, [this] { return position; }, [this] (int code) { return down.count (code) > 0; })
    {
        board.plugModule (1, moduleOfType (22));
        board.plugModule (2, moduleOfType (25));
        playPort = backend.openInput (board.getPorts().playInput, &listener);
        playPort->start();
    }

    // As the display reports it: the key state changes, then the press comes.
    void press (int code, juce::ModifierKeys modifiers = {})
    {
        // The set must change before keyStateChanged, because the keyboard asks for held keys
        // through the callback.
        down.insert (code);
        keyboard.keyStateChanged (true, nullptr);
        keyboard.keyPressed (juce::KeyPress (code, modifiers, (juce::juce_wchar) code), nullptr);
    }
    // Auto-repeat is a further keyPressed with the key still in the held set.
    void repeat (int code) { keyboard.keyPressed (juce::KeyPress (code), nullptr); }
    void release (int code)
    {
        // keyStateChanged carries no key code, so the erased entry is what tells the keyboard
        // which key went up.
        down.erase (code);
        keyboard.keyStateChanged (false, nullptr);
    }

    HW::VirtualMidiBackend backend;
    HW::Simulator::SimulatedBoard board;
    int position = 1;
    std::set<int> down;
    SimulatedBoardKeyboard keyboard;
    PlayPortListener listener;
    // Declared after the listener, so the port is destroyed first and never outlives its callback.
    std::unique_ptr<HW::MidiInputPort> playPort;
};

TEST_F (Keyboard, TwoRowsOfLetterKeysAreAnOctaveAndAHalfFromC)
{
    const char* keys = "awsedftgyhujkolp;'";
    for (int i = 0; keys[i] != 0; ++i)
        EXPECT_EQ (SimulatedBoardKeyboard::semitoneOfKey (keys[i]), i) << keys[i];
    for (int other : { 'q', 'z', 'x', 'r', ' ', 'i', '1', 'b' })
        EXPECT_FALSE (SimulatedBoardKeyboard::semitoneOfKey (other).has_value()) << (char) other;
    EXPECT_EQ (SimulatedBoardKeyboard::lowestNoteFor (22), 48);
    EXPECT_EQ (SimulatedBoardKeyboard::lowestNoteFor (25), 36);
}

TEST_F (Keyboard, AHeldKeyPlaysOneNoteOnAndItsReleaseTheNoteOff)
{
    press ('a');
    repeat ('a');
    repeat ('a');
    press ('k');
    release ('a');
    release ('k');
    // 'k' is semitone 12, so 48 + 12 = 60. As a second note held on the same module it is expected
    // one channel up, 0x91, and its note-off must use that channel too.
    EXPECT_EQ (listener.received, (std::vector<Bytes> { { 0x90, 48, 100 }, { 0x91, 60, 100 }, { 0x80, 48, 0 }, { 0x81, 60, 0 } }));
}

TEST_F (Keyboard, ShiftedLettersPlayTheSameNote)
{
    // The key code itself is the capital letter; 'e' is semitone 3, giving 48 + 3 = 51.
    press ('E', juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (listener.received, (std::vector<Bytes> { { 0x90, 51, 100 } }));
}

TEST_F (Keyboard, KeysWithControlAltOrCommandAreLeftAlone)
{
    for (auto modifier : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress ('a', modifier, 'a'), nullptr));
    EXPECT_FALSE (keyboard.keyPressed (juce::KeyPress ('q'), nullptr));
    EXPECT_TRUE (listener.received.empty());
}

TEST_F (Keyboard, SpaceRZAndXAreTheBoardsPlayRecordAndOctaveButtons)
{
    press (' ');
    release (' ');
    press ('r');
    release ('r');
    press ('z');
    release ('z');
    press ('x');
    release ('x');
    EXPECT_EQ (listener.received, (std::vector<Bytes> { { 0x90, 1, 127 }, { 0x80, 1, 0 }, { 0x90, 0, 127 }, { 0x80, 0, 0 },
                                                        { 0x90, 3, 127 }, { 0x80, 3, 0 }, { 0x90, 2, 127 }, { 0x80, 2, 0 } }));
}

TEST_F (Keyboard, PlaysTheChosenModuleAndReleasesWhereItPressed)
{
    position = 2; // the pads module: its first pad is note 36
    press ('a');
    position = 1;
    press ('s');
    release ('a');
    release ('s');
    // The release of 'a' still sends 36 although position 1 is chosen by then; 's' is semitone 2,
    // so 48 + 2 = 50.
    EXPECT_EQ (listener.received, (std::vector<Bytes> { { 0x90, 36, 100 }, { 0x90, 50, 100 }, { 0x80, 36, 0 }, { 0x80, 50, 0 } }));
}

TEST_F (Keyboard, NoModuleToPlayPlaysNothing)
{
    position = 0;
    press ('a');
    position = 4; // empty position
    press ('s');
    release ('a');
    release ('s');
    EXPECT_TRUE (listener.received.empty());
}

TEST_F (Keyboard, ReleaseAllEndsEveryHeldKey)
{
    press ('a');
    press (' ');
    keyboard.releaseAll();
    // This key already got its note-off from releaseAll, so the real release must add no second
    // one.
    release ('a');
    EXPECT_EQ (listener.received, (std::vector<Bytes> { { 0x90, 48, 100 }, { 0x90, 1, 127 }, { 0x80, 48, 0 }, { 0x80, 1, 0 } }));
}

} // namespace
