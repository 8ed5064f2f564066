/*
 * Gives each test its own sampler and temporary sample folder, and drives the sampler with blocks
 * of MIDI. A test first adds patches, each written to a file and loaded back, then renders timed
 * messages and measures the returned audio. Voices and controller values live on in the sampler
 * between render calls, so a later call can release a note that an earlier one started.
 */
#pragma once

// A prepared Sampler with generated samples, rendered through MIDI.

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Sampler/Sampler.h"
#include "SamplerTestSupport.h"

namespace Zelo::Sampler::Test
{

struct TimedMessage
{
    int sample;
    juce::MidiMessage message;
};

class SamplerFixture : public testing::Test
{
protected:
    explicit SamplerFixture (double playbackRate = 44100.0) : rate (playbackRate)
    {
        sampler->prepare (rate);
        // An open filter, so that levels can be read off the output directly.
        sampler->filterCutoff.setFloatValue (19000.0f);
        sampler->filterResonance.setFloatValue (0.7071f);
    }

    // A fileRate of 0 writes the file at the playback rate. The order of calls matters, since the
    // first patch in the list that fits a note plays it.
    Data::Patch::Ptr addPatch (const std::string& name, int channels, int frames, const Generator& generator,
                               int type = Data::Patch::playThrough, double fileRate = 0.0)
    {
        samples.write (name, channels, fileRate > 0.0 ? fileRate : rate, frames, generator);
        auto patch = makePatch (name, rate);
        patch->type.setIntValue (type);
        sampler->patchList.add (patch);
        return patch;
    }

    // Message positions count from the start of this call, and those at or past frames are
    // dropped. With blocks of 256, position 3000 falls in the block from 2816, at offset 184.
    juce::AudioBuffer<float> render (int frames, const std::vector<TimedMessage>& events = {}, int blockSize = 256)
    {
        juce::AudioBuffer<float> out (2, frames);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < frames; start += blockSize)
        {
            // The last block is shorter when blockSize does not divide frames: 1000 frames end
            // with 232.
            const int n = std::min (blockSize, frames - start);
            midi.clear();
            for (const auto& e : events)
                if (e.sample >= start && e.sample < start + n)
                    midi.addEvent (e.message, e.sample - start);
            block.clear();
            sampler->render (block, midi, n);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, n);
        }
        return out;
    }

    int activeVoices()
    {
        int count = 0;
        for (int i = 0; i < sampler->getNumVoices(); ++i)
            if (sampler->getVoice (i)->isVoiceActive())
                ++count;
        return count;
    }

    // JUCE treats a note-on of velocity 0 as a note-off.
    static juce::MidiMessage on (int note, int velocity = 100, int channel = 1)
    {
        return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
    }
    static juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }
    static juce::MidiMessage cc (int controller, int value, int channel = 1)
    {
        return juce::MidiMessage::controllerEvent (channel, controller, value);
    }

    const double rate;
    SampleFolder samples;
    std::shared_ptr<Data::Sampler> sampler = std::make_shared<Data::Sampler>();
};

} // namespace Zelo::Sampler::Test
