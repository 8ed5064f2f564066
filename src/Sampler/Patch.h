#pragma once

// One playable sound: a Sample plus the zone of notes, velocities and
// channels it answers, its root note, loop, playback type, choke group and
// pitch mode.
//
// Threads: the setting (message) thread replaces the Sample; voices on the
// audio thread take and drop references of their own through acquireSample
// and releaseSample. Both sides touch the Sample's reference only under
// sampleLock, held for a pointer copy. A replaced Sample is kept here until
// no voice holds it and is then freed by a later setSample or the Patch's
// destructor, never by a voice on the audio thread.

#include <memory>
#include <string>
#include <vector>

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

    // Setting thread.
    void setSample (std::shared_ptr<Sample> newSample);
    void setSampleRate (double rate);
    bool isEmpty() const;

    // The current Sample, a reference of the caller's own. Not for the audio
    // thread: dropping it there could free the Sample.
    std::shared_ptr<Sample> getSample() const;

    // Audio thread: a voice's reference to the current Sample, and giving it
    // back (never the last reference, so nothing is freed there).
    std::shared_ptr<Sample> acquireSample() const noexcept;
    void releaseSample (std::shared_ptr<Sample>& held) const noexcept;
    bool hasSample() const noexcept;

    juce::var writeChunk() const;
    bool readChunk (const juce::var& payload, int version);

    double sampleRate;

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

private:
    // Frees the replaced Samples no voice holds any more (setting thread).
    void freeUnusedRetiredSamples();

    mutable juce::SpinLock sampleLock;
    std::shared_ptr<Sample> sample;
    std::vector<std::shared_ptr<Sample>> retiredSamples; // setting thread

    JUCE_DECLARE_NON_COPYABLE (Patch)
};

} // namespace Zelo::Sampler::Data
