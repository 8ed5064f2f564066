// Any bytes as a project file: the data root loads it with the player (on
// the in-process MIDI backend, no board), plays a few blocks, writes it,
// loads what it wrote and writes that again. A file must be refused or read;
// whatever is read must write back as a file that reads to the same project.
// The factory content is staged beside the program, as for the application.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdlib.h>
#include <memory>
#include <vector>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "FuzzFolder.h"
#include "Data/PlayProcessing.h"
#include "Data/Project.h"
#include "Data/Zelo.h"
#include "HW/Midi/VirtualMidiBackend.h"

namespace
{
using DataRoot = Zelo::Vemo::Data::Zelo;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPlayed = 4;

// Runs what was posted to the message thread so far, and what that posts.
void drain()
{
    for (int round = 0; round < 6; ++round)
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        for (int i = 0; i < 2000 && ! *done; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

// A HOME of this process's own, so that the user's folders the data root
// makes (music, settings) are made there, not in the real home.
struct OwnHome
{
    OwnHome() { setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1); }

    const Zelo::Fuzz::FuzzFolder own { "project" };
    const juce::File folder = own.folder;
};

const OwnHome& ownHome()
{
    static const OwnHome home;
    return home;
}

struct Rig
{
    Rig()
    {
        Zelo::Vemo::HW::setMidiBackend (std::make_shared<Zelo::Vemo::HW::VirtualMidiBackend>());
        Zelo::Vemo::HW::MidiDeviceManager::Options options;
        options.startPolling = false;
        root = std::make_shared<DataRoot> (options);
        root->initPlayer();
        if (! root->getProject()->isPlayerReady())
            std::abort();
        root->getProject()->getPlayer()->prepare ({ sampleRate, blockSize });
        drain();
    }
    void play()
    {
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        float* outputs[] = { left.data(), right.data() };
        juce::AudioIODeviceCallbackContext context;
        for (int block = 0; block < blocksPlayed; ++block)
            root->getPlayProcessing()->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockSize, context);
    }

    bool load (const juce::File& file)
    {
        const bool read = root->loadProject (file, false, [] (bool) {});
        drain();
        return read;
    }

    // The project as its file holds it.
    juce::String written() const { return juce::JSON::toString (root->getProject()->writeChunk(), true); }

    const OwnHome& home = ownHome();
    juce::ScopedJuceInitialiser_GUI framework;
    std::shared_ptr<DataRoot> root;
    const juce::File input = home.folder.getChildFile ("Input.zproj");
    const juce::File first = home.folder.getChildFile ("First.zproj");
};

// Made once and never destroyed: at exit the player's background releaser,
// a static of its own, may already be gone.
Rig& rig()
{
    static auto* made = new Rig();
    return *made;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& r = rig();
    if (size == 0 || ! r.input.replaceWithData (data, size))
        return 0;
    if (! r.load (r.input))
        return 0;

    r.play();
    if (! r.root->writeProject (r.first))
        std::abort();
    const auto once = r.written();

    // What was written reads back to the same project, and plays.
    if (! r.load (r.first))
        std::abort();
    r.play();
    if (r.written() != once)
        std::abort();
    return 0;
}
