#pragma once

// The audio of one sample file, held in memory at the rate it is played at.

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

namespace Zelo::Sampler::Data
{

class SampleLoader;

class Sample
{
public:
    enum class LoadResult
    {
        loaded,      // the buffer holds the file at the asked rate
        unchanged,   // the buffer already held what was asked for
        unreadable,  // no reader, or an empty file: "Couldn't read sample"
        tooLarge     // refused: the file claims more audio than can sensibly be held,
                     // or its header cannot be trusted (see AudioFileCheck.h)
    };

    // Largest amount of audio one Sample may hold (channels x frames, after
    // conversion), and the most channels a file may declare. A header that
    // claims more is refused before anything is allocated for it.
    static constexpr juce::int64 maxTotalSamples = juce::int64 (1) << 27;
    static constexpr int maxChannels = 32;
    // Most audio one byte of file may become (channels x frames, after
    // conversion): a 16-bit WAV gives half a sample per byte, silence in a
    // compressed file a few hundred; only a lying header or an absurd rate
    // gives more.
    static constexpr juce::int64 maxSamplesPerFileByte = 2048;

    Sample (SampleLoader& loader, const juce::File& sourceFile, double rate);

    LoadResult load (juce::AudioFormatManager& formatManager, double targetRate);
    bool isEmpty() const noexcept { return fileSampleRate <= 0.0; }

    // Whether the last load was refused for its size or its header (the Sample stays as it was).
    bool wasRefusedAsTooLarge() const noexcept { return refusedAsTooLarge; }

    juce::AudioBuffer<float> buffer;
    const juce::File file;
    bool storedAtFileRate = false;
    double fileSampleRate = 0.0;

private:
    bool refusedAsTooLarge = false;
};

std::shared_ptr<Sample> makeSample (SampleLoader& loader, const juce::File& file, double rate);

} // namespace Zelo::Sampler::Data
