/*
 * Opens an audio file through the checked reader and copies at most maxSeconds of its first
 * channel into memory, reporting failures through the result rather than by throwing bad_alloc.
 */
#include "Sampler/ImpulseFile.h"

#include <cmath>
#include <new>

#include "Sampler/AudioFileCheck.h"
#include "Sampler/Sample.h"
#include "Sampler/SampleLoader.h"

namespace Zelo::Sampler::Data
{

ImpulseFile readImpulseFile (const juce::File& file)
{
    ImpulseFile read;
    // The result still has its initial value, missing.
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return read;

    auto checked = openCheckedAudioReader (sampleLoader().formatManager, file, { Sample::maxChannels, Sample::maxTotalSamples });
    if (checked.verdict == AudioFileVerdict::refused)
    {
        read.result = ImpulseFile::Result::refused;
        return read;
    }
    if (checked.reader == nullptr)
    {
        read.result = ImpulseFile::Result::unreadable;
        return read;
    }

    auto& reader = *checked.reader;
    const auto longest = (juce::int64) std::floor (ImpulseFile::maxSeconds * reader.sampleRate);
    // At 44100 Hz the limit is 441000 frames. A file of no length still gives one silent frame, so
    // a loaded impulse is never empty, and wasCut stays false for it.
    const auto frames = juce::jmax<juce::int64> (1, juce::jmin (reader.lengthInSamples, longest));
    read.wasCut = reader.lengthInSamples > frames;

    try
    {
        read.impulse.setSize (1, (int) frames);
        read.impulse.clear();
        // A one-channel destination takes the file's first channel.
        reader.read (&read.impulse, 0, (int) frames, 0, true, false);
    }
    catch (const std::bad_alloc&)
    {
        // Drops whatever the failed sizing left behind.
        read.impulse = {};
        read.result = ImpulseFile::Result::refused;
        return read;
    }

    read.sampleRate = reader.sampleRate;
    read.result = ImpulseFile::Result::loaded;
    return read;
}

} // namespace Zelo::Sampler::Data
