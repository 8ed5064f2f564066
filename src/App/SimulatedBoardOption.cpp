/*
 * Reads the simulated board's option into a list of module types, and builds the running board
 * from such a list. Parsing starts nothing: it returns a request or a reason, and the caller
 * decides whether to make a session. The session builds in layers, first the backend, then the
 * board on it, then the play input on the board, and last the two ports that feed that input. The
 * destructor takes them down from the ports inwards, since each layer refers to the one before.
 */
#include "App/SimulatedBoardOption.h"

#include "HW/Midi/VirtualMidiBackend.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "HW/Simulator/SimulatedBoardPlayInput.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::App
{

namespace
{
const juce::String optionName = "--simulated-board";
constexpr size_t boardPositions = 6;
}

// The whole name must match, case included: "vemopads" gives no module.
std::optional<Data::Module> moduleFromOptionName (const juce::String& name)
{
    static const std::pair<const char*, Data::Module> names[] = {
        { "VemoPads", Data::Module::VemoPads },     { "VemoKeys", Data::Module::VemoKeys },
        { "VemoLirado", Data::Module::VemoLirado }, { "VemoTonvex", Data::Module::VemoTonvex },
        { "Pads", Data::Module::Pads },             { "Lirado", Data::Module::Lirado },
        { "GrandLirado", Data::Module::GrandLirado }, { "Synth", Data::Module::Synth },
        { "Tonvex", Data::Module::Tonvex },         { "GrandKeyvo", Data::Module::GrandKeyvo },
    };
    for (const auto& [text, module] : names)
        if (name == text)
            return module;
    return std::nullopt;
}

SimulatedBoardParse parseSimulatedBoardOption (const juce::StringArray& arguments)
{
    SimulatedBoardParse result;
    for (const auto& argument : arguments)
    {
        // The "=" is part of the test so that a longer option that merely begins with the same
        // text is not taken for this one.
        if (argument != optionName && ! argument.startsWith (optionName + "="))
            continue;
        SimulatedBoardRequest request;
        // Without a "=" the list is empty, which still makes a request, one with no modules. Empty
        // entries are dropped, so "VemoPads,,VemoKeys" fills positions 1 and 2 and leaves no gap.
        const auto list = argument.fromFirstOccurrenceOf ("=", false, false);
        auto names = juce::StringArray::fromTokens (list, ",", "");
        names.trim();
        names.removeEmptyStrings();
        for (const auto& name : names)
        {
            const auto module = moduleFromOptionName (name);
            if (! module.has_value())
            {
                result.error = "unknown module \"" + name.toStdString() + "\"";
                return result;
            }
            request.modules.push_back (*module);
        }
        if (request.modules.size() > boardPositions)
        {
            result.error = "the board has six positions";
            return result;
        }
        // Each valid option replaces the request before it, so the last one given counts.
        result.request = std::move (request);
    }
    return result;
}

SimulatedBoardSession::SimulatedBoardSession (const SimulatedBoardRequest& request)
    : backend (std::make_shared<HW::VirtualMidiBackend> (HW::VirtualMidiBackend::Delivery::deliveryThread))
{
    HW::setMidiBackend (backend);
    // Answers come on the board's own thread, as a real board's come on the
    // MIDI input thread.
    HW::Simulator::SimulatedBoard::Options options;
    options.delivery = HW::Simulator::SimulatedBoard::Delivery::ownThread;
    options.latency = std::chrono::microseconds (500);
    board = std::make_unique<HW::Simulator::SimulatedBoard> (*backend, options);
    // Positions count up from 1 while colours count down from 16: two modules get position 1 with
    // colour 16 and position 2 with colour 15. The six modules the parser allows end at colour 11,
    // so no two share one.
    int position = 1;
    int colour = 16;
    for (const auto module : request.modules)
    {
        HW::Simulator::ModuleInfo info;
        info.type = static_cast<int> (module);
        info.colour = colour--;
        board->plugModule (position++, info);
    }

    playInput = std::make_unique<HW::Simulator::SimulatedBoardPlayInput> (*board);
    // The port's callback keeps this plain pointer and does not own the play input, so the port
    // has to be removed before `playInput` is reset.
    auto* input = playInput.get();
    inProcessInput = backend->addOutput (HW::Simulator::SimulatedBoardPlayInput::portName,
                                         [input] (const juce::MidiMessage& message) { input->play (message); });
    openSystemInput();
}

void SimulatedBoardSession::openSystemInput()
{
    // The framework would open the sequencer anyway and fail with the ALSA
    // library's own error lines; one line of ours says it better.
    const juce::File sequencer ("/dev/snd/seq");
    if (! sequencer.exists())
    {
        ZeLib::log ("No ALSA sequencer ({} is missing): the simulated board has no MIDI input port; the computer keys play it",
                    sequencer.getFullPathName().toStdString());
        return;
    }
    // The system port is also given a plain pointer to the play input, and delivers nothing until
    // it is started below.
    systemInput = juce::MidiInput::createNewDevice (HW::Simulator::SimulatedBoardPlayInput::portName, playInput.get());
    if (systemInput == nullptr)
    {
        ZeLib::log ("The ALSA sequencer did not make the port \"{}\": the simulated board has no MIDI input port; the computer keys play it",
                    HW::Simulator::SimulatedBoardPlayInput::portName);
        return;
    }
    systemInput->start();
    ZeLib::log ("The simulated board's MIDI input is the ALSA sequencer port \"{}\" ({})",
                HW::Simulator::SimulatedBoardPlayInput::portName, systemInput->getIdentifier().toStdString());
}

SimulatedBoardSession::~SimulatedBoardSession()
{
    // The inputs first: nothing plays into a board that is going.
    if (systemInput != nullptr)
        systemInput->stop();
    systemInput.reset();
    // Both ports must be gone before the play input they call, and the play input before the board
    // it was made on. The session's own `backend` pointer lasts until the members are destroyed,
    // after this body.
    backend->removePort (inProcessInput);
    playInput.reset();
    board.reset();
    HW::setMidiBackend (nullptr);
}

} // namespace Zelo::Vemo::App
