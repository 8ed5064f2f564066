#pragma once

// The data root as the application makes it, on the in-process MIDI backend,
// with the factory content staged beside the test program, the board scans
// run on demand, and the audio callbacks driven block by block.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Data/Zelo.h"
#include "HwTestSupport.h"
#include "TestSupport.h"

namespace Zelo::Vemo::Data::Test
{

using Bytes = std::vector<uint8_t>;
// The data root's class shares its name with the outermost namespace.
using DataRoot = ::Zelo::Vemo::Data::Zelo;

constexpr double testSampleRate = 48000.0;
constexpr int testBlockSize = 256;

inline Bytes noteOn (int note, int velocity = 100) { return { 0x90, (uint8_t) note, (uint8_t) velocity }; }
inline Bytes noteOff (int note) { return { 0x80, (uint8_t) note, 0 }; }

inline HW::MidiDeviceManager::Options scansOnDemand()
{
    HW::MidiDeviceManager::Options options;
    options.startPolling = false;
    return options;
}

// Runs everything posted so far, and what that posts in turn.
inline void drain() { ::Zelo::Test::drainMessages (6); }

// Renders blocks through the data root's player callback; returns the peak of
// both channels over all of them.
inline float renderBlocks (PlayProcessing& callback, int blocks, int channels = 2)
{
    std::vector<std::vector<float>> buffers ((size_t) channels, std::vector<float> ((size_t) testBlockSize, 0.0f));
    std::vector<float*> outputs;
    for (auto& buffer : buffers)
        outputs.push_back (buffer.data());
    float peak = 0.0f;
    juce::AudioIODeviceCallbackContext context;
    for (int block = 0; block < blocks; ++block)
    {
        callback.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.data(), channels, testBlockSize, context);
        for (auto& buffer : buffers)
            for (auto sample : buffer)
                peak = std::max (peak, std::abs (sample));
    }
    return peak;
}

// A data root with its player started and prepared for rendering.
class DataRootFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = std::make_shared<DataRoot> (scansOnDemand());
        root->initPlayer();
        ASSERT_TRUE (root->getProject()->isPlayerReady());
        root->getProject()->getPlayer()->prepare ({ testSampleRate, testBlockSize });
        drain();
    }

    void TearDown() override
    {
        root.reset();
        drain();
    }

    Project& project() { return *root->getProject(); }

    // A track made the way a plugged module's track is, without a board.
    std::shared_ptr<Track> addTrack (Module type, const std::string& instrument, int colour = 0)
    {
        return project().addTrack (-1, project().makeUniqueTrackName (type), nullptr, {}, instrument, {}, {}, type,
                                   static_cast<ModuleColor> (colour), nullptr, {}, -1, 1.0f);
    }

    ::Zelo::Test::ScopedVirtualBackend backend;
    std::shared_ptr<DataRoot> root;
};

} // namespace Zelo::Vemo::Data::Test
