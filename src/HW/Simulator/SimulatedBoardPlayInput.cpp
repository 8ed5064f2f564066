/*
 * Maps a note message's MIDI channel to a plugged module and passes the note on to the board. The
 * plugged positions are read afresh for each message, so a change of modules can shift which one a
 * channel plays.
 */
#include "HW/Simulator/SimulatedBoardPlayInput.h"

#include "HW/Simulator/SimulatedBoard.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::HW::Simulator
{

SimulatedBoardPlayInput::SimulatedBoardPlayInput (SimulatedBoard& b) : board (b) {}

bool SimulatedBoardPlayInput::play (const juce::MidiMessage& message)
{
    if (! message.isNoteOnOrOff())
        return false;
    const int channel = message.getChannel();
    const auto positions = board.getPluggedPositions();
    if (channel < 1 || (size_t) channel > positions.size())
    {
        const uint32_t bit = 1u << (uint32_t) (channel - 1);
        // fetch_or returns the bits as they were before, so of several threads just one logs a
        // given channel.
        if ((reportedChannels.fetch_or (bit) & bit) == 0)
            ZeLib::log ("Simulated board: MIDI channel {} ignored: the board has {} module(s) (channel 1 plays the first)",
                        channel, positions.size());
        return false;
    }
    const int velocity = message.isNoteOn() ? message.getVelocity() : 0;
    return board.playModuleNote (positions[(size_t) channel - 1], message.getNoteNumber(), velocity);
}

} // namespace Zelo::Vemo::HW::Simulator
