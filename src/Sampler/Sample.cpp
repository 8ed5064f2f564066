/*
 * Decodes one audio file into memory and converts it to the rate it will be played at. The
 * constructor runs the whole load and drops its result, so callers learn the outcome from isEmpty
 * and wasRefusedAsTooLarge. Limits are tested when the file is opened and again on the converted
 * length; an allocation that still fails counts as too large.
 */
#include "Sampler/Sample.h"

#include <cmath>
#include <new>

#include "Sampler/AudioFileCheck.h"
#include "Sampler/SampleLoader.h"
#include "ZeLib/Log.h"

namespace Zelo::Sampler::Data
{

Sample::Sample (SampleLoader& loader, const juce::File& sourceFile, double rate) : file (sourceFile)
{
    load (loader.formatManager, rate);
}

Sample::LoadResult Sample::load (juce::AudioFormatManager& formatManager, double targetRate)
{
    // A converted buffer is decoded again even for the rate it already has, since only the file's
    // own rate is remembered.
    if (fileSampleRate > 0.0 && storedAtFileRate && (targetRate <= 0.0 || targetRate == fileSampleRate))
        return LoadResult::unchanged;

    refusedAsTooLarge = false;
    auto checked = openCheckedAudioReader (formatManager, file, { maxChannels, maxTotalSamples, maxSamplesPerFileByte });

    if (checked.verdict == AudioFileVerdict::refused)
    {
        refusedAsTooLarge = true;
        return LoadResult::tooLarge;
    }

    auto& reader = checked.reader;
    if (reader == nullptr)
    {
        ZeLib::logLine ("Couldn't read sample");
        return LoadResult::unreadable;
    }

    const auto channels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;
    const double rate = reader->sampleRate;
    const bool convert = ! (targetRate <= 0.0 || targetRate == rate);
    // 1000 frames taken from 48000 to 44100 Hz give 918.75, so 918; rounding down keeps the frames
    // the interpolator consumes (about 999.2) within the file's 1000.
    const double convertedLength = convert ? std::floor ((double) length * targetRate / rate) : (double) length;

    const double fileBytes = (double) juce::jmax<juce::int64> (1, file.getSize());
    // Tested in double, before the cast to int below. Conversion can break a limit the file itself
    // met: 44100 to 96000 Hz more than doubles the frames.
    if (convertedLength > (double) (maxTotalSamples / channels)
        || convertedLength * channels > fileBytes * (double) maxSamplesPerFileByte)
    {
        refusedAsTooLarge = true;
        return LoadResult::tooLarge;
    }

    try
    {
        juce::AudioBuffer<float> fileFrames (channels, (int) length);
        fileFrames.clear();
        reader->read (&fileFrames, 0, (int) length, 0, true, true);
        reader.reset();

        fileSampleRate = rate;

        if (! convert)
        {
            buffer = std::move (fileFrames);
            storedAtFileRate = true;
            return LoadResult::loaded;
        }

        const auto n = (int) convertedLength;
        buffer.setSize (channels, n, false, true, false);
        buffer.clear();
        const double speedRatio = rate / targetRate;

        for (int c = 0; c < channels; ++c)
        {
            // The interpolator remembers past frames, so each channel starts with a fresh one.
            juce::CatmullRomInterpolator interpolator;
            interpolator.reset();
            interpolator.process (speedRatio, fileFrames.getReadPointer (c), buffer.getWritePointer (c), n);
        }

        storedAtFileRate = false;
        return LoadResult::loaded;
    }
    catch (const std::bad_alloc&)
    {
        refusedAsTooLarge = true;
        return LoadResult::tooLarge;
    }
}

std::shared_ptr<Sample> makeSample (SampleLoader& loader, const juce::File& file, double rate)
{
    return std::make_shared<Sample> (loader, file, rate);
}

} // namespace Zelo::Sampler::Data
