#pragma once

// The simulated board's MIDI input: what a MIDI keyboard or a program plays
// into it is played on the board's modules, which send it on the play port as
// a person playing them would. MIDI channel 1 plays the first plugged module
// (lowest position), channel 2 the second, and so on; a channel without a
// module is ignored, with one line the first time. Only note-ons and
// note-offs play (a note-on of velocity 0 is a release); the board's buttons
// are its notes 0..3, as on the real board.
//
// Threads: the callback runs on whatever MIDI input thread delivers (the
// platform's or the virtual backend's); the board takes its own lock.

#include <atomic>
#include <cstdint>

#include <juce_audio_devices/juce_audio_devices.h>

namespace Zelo::Vemo::HW::Simulator
{

class SimulatedBoard;

class SimulatedBoardPlayInput final : public juce::MidiInputCallback
{
public:
    // The name of the board's MIDI input port, as a user sees it listed.
    static constexpr const char* portName = "Zelo Vemo simulated board";

    explicit SimulatedBoardPlayInput (SimulatedBoard& board);

    // Plays one message; false when it played nothing.
    bool play (const juce::MidiMessage& message);

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override { play (message); }

private:
    SimulatedBoard& board;
    std::atomic<uint32_t> reportedChannels { 0 }; // bit c - 1: channel c was said to be ignored
};

} // namespace Zelo::Vemo::HW::Simulator
