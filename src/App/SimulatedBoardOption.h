#pragma once

// The command-line option that runs the application with a simulated board
// on in-process MIDI ports instead of the platform's: 
//   --simulated-board=VemoPads,VemoKeys
// plugs the listed modules (at most six, by type name) into positions 1, 2...
// A bare --simulated-board plugs none.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_core/juce_core.h>

#include "HW/ModuleTypes.h"

namespace Zelo::Vemo::HW
{
class VirtualMidiBackend;
namespace Simulator
{
class SimulatedBoard;
class SimulatedBoardPlayInput;
}
}

namespace Zelo::Vemo::App
{

struct SimulatedBoardRequest
{
    std::vector<Data::Module> modules;
};

// The request of a command line; empty without the option. A module name
// that is not known, or more than six modules, is refused with a reason.
struct SimulatedBoardParse
{
    std::optional<SimulatedBoardRequest> request;
    std::string error;
};
SimulatedBoardParse parseSimulatedBoardOption (const juce::StringArray& arguments);

// The module type of a name as the option takes it ("VemoPads"), if any.
std::optional<Data::Module> moduleFromOptionName (const juce::String& name);

// The virtual backend made the hardware layer's backend and a board plugged
// into it with its modules. It must outlive everything that opened its ports.
//
// The board's MIDI input ("Zelo Vemo simulated board") is there twice: as a
// port of the system's MIDI layer (the ALSA sequencer), so that a MIDI
// keyboard or program can play the board, and as an output of the virtual
// backend, for in-process senders. Without a sequencer the system port is
// missing, which one line says.
class SimulatedBoardSession
{
public:
    explicit SimulatedBoardSession (const SimulatedBoardRequest& request);
    ~SimulatedBoardSession();

    HW::Simulator::SimulatedBoard& getBoard() { return *board; }
    HW::VirtualMidiBackend& getBackend() { return *backend; }

    // The identifier of the board's input on the virtual backend.
    const juce::String& getInProcessInputIdentifier() const { return inProcessInput; }
    bool hasSystemInput() const { return systemInput != nullptr; }

private:
    void openSystemInput();

    std::shared_ptr<HW::VirtualMidiBackend> backend;
    std::unique_ptr<HW::Simulator::SimulatedBoard> board;
    std::unique_ptr<HW::Simulator::SimulatedBoardPlayInput> playInput;
    std::unique_ptr<juce::MidiInput> systemInput;
    juce::String inProcessInput;
};

} // namespace Zelo::Vemo::App
