#pragma once

// One playable sound: a Sample plus the zone of notes, velocities and
// channels it answers, its root note, loop, playback type, choke group and
// pitch mode.

#include <memory>
#include <string>

#include <juce_audio_basics/juce_audio_basics.h>

#include "ZeLib/Parameter.h"

namespace Zelo::Sampler::Data
{

class Sample;

class Patch : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Patch>;

    static constexpr int chunkVersion = 3;

    enum PlaybackType
    {
        looped = 0,
        playThrough = 1,
        oneShot = 2
    };

    explicit Patch (double rate);
    ~Patch() override;

    bool appliesToNote (int note) override;
    bool appliesToChannel (int channel) override;
    bool appliesToVelocity (float velocity) const;

    void setSample (std::shared_ptr<Sample> newSample);
    void setSampleRate (double rate);
    bool isEmpty() const;

    // The Sample for the voice of this block (a reference of its own, so a
    // replaced Sample is never freed under a rendering voice).
    std::shared_ptr<Sample> getSample() const { return sample; }

    juce::var writeChunk() const;
    bool readChunk (const juce::var& payload, int version);

    double sampleRate;
    std::shared_ptr<Sample> sample;

    ZeLib::IntParameter baseNote { "BaseNote", 0, 127, 60 };
    ZeLib::IntParameter channelMin { "ChannelMin", 0, 15, 0 };
    ZeLib::IntParameter channelMax { "ChannelMax", 0, 15, 15 };
    ZeLib::IntParameter loopCrossfadeDuration { "LoopCrossfadeDuration", 0, 150000, 16384 };
    ZeLib::IntParameter loopLength { "LoopLength", 0, 150000, 70000 };
    ZeLib::IntParameter loopStart { "LoopStart", 0, 150000, 60000 };
    ZeLib::IntParameter noteMin { "NoteMin", 0, 127, 0 };
    ZeLib::IntParameter noteMax { "NoteMax", 0, 127, 127 };
    ZeLib::IntParameter type { "Type", 0, 2, 0 };
    ZeLib::IntParameter velocityMin { "VelocityMin", 0, 127, 0 };
    ZeLib::IntParameter velocityMax { "VelocityMax", 0, 127, 127 };
    ZeLib::IntParameter chokeGroup { "ChokeGroup", 0, 3, 0 };
    ZeLib::IntParameter pitchMode { "PitchMode", 0, 2, 0 };

    JUCE_DECLARE_NON_COPYABLE (Patch)
};

} // namespace Zelo::Sampler::Data
