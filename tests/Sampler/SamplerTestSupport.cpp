/*
 * Generates test signals as functions of channel and frame, writes them to WAV files and measures
 * rendered buffers. The writer calls a Generator once per sample, SampleFolder puts the file where
 * the loader looks, and makePatch loads it from there by relative path. So a SampleFolder must be
 * alive, and the file written, before makePatch runs.
 */
#include "SamplerTestSupport.h"

#include <cmath>

#include "TestSupport.h"

namespace Zelo::Sampler::Test
{

Generator sine (double frequency, double rate, float amplitude)
{
    return [=] (int, int i) { return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate); };
}

Generator saw (double frequency, double rate, float amplitude)
{
    return [=] (int, int i)
    {
        // The phase runs from 0 up to 1 and maps to -amplitude up to amplitude: at 441 Hz and a
        // rate of 44100, frame 25 has phase 0.25 and gives minus half the amplitude.
        const double phase = std::fmod (frequency * i / rate, 1.0);
        return amplitude * (float) (2.0 * phase - 1.0);
    };
}

Generator constant (float level)
{
    return [=] (int, int) { return level; };
}

Generator noise (float amplitude, int seed)
{
    return [=] (int channel, int i)
    {
        // Seeding afresh for each sample makes its value depend only on seed, channel and frame,
        // so repeated runs write the same noise.
        juce::Random random ((juce::int64) seed * 1000003 + channel * 7919 + i);
        return amplitude * (random.nextFloat() * 2.0f - 1.0f);
    };
}

Generator click (int period)
{
    return [=] (int, int i) { return i % period == 0 ? 1.0f : 0.0f; };
}

juce::File writeWav (const juce::File& file, int channels, double rate, int frames, const Generator& generator)
{
    file.getParentDirectory().createDirectory();
    // A JUCE file output stream appends to an existing file, and tests write the same name more
    // than once.
    file.deleteFile();

    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, generator (c, i));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
    if (writer != nullptr)
    {
        // A writer that was created owns the stream; without this release both pointers would
        // delete it.
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    return file;
}

SampleFolder::SampleFolder() : folder (Zelo::Test::makeTemporaryFolder ("Samples"))
{
    Data::setSampleFolders ({ folder });
}

SampleFolder::~SampleFolder()
{
    Data::setSampleFolders ({});
}

juce::File SampleFolder::write (const std::string& relativePath, int channels, double rate, int frames, const Generator& generator)
{
    return writeWav (folder.getChildFile (relativePath), channels, rate, frames, generator);
}

Data::Patch::Ptr makePatch (const std::string& relativePath, double rate)
{
    Data::Patch::Ptr patch (new Data::Patch (rate));
    patch->setSample (Data::loadSample (relativePath, rate));
    return patch;
}

double measureFrequency (const float* data, int start, int length, double rate)
{
    int first = -1, crossings = 0;
    double firstExact = 0.0, lastExact = 0.0;
    for (int i = start + 1; i < start + length; ++i)
    {
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            // Places the crossing between the two frames by linear interpolation: -0.1 followed by
            // 0.3 crosses a quarter of the way.
            const double exact = (i - 1) + data[i - 1] / (double) (data[i - 1] - data[i]);
            if (first < 0)
            {
                first = i;
                firstExact = exact;
            }

            lastExact = exact;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // Crossings enclose one period fewer than their number: five of them spanning 400 frames at
    // 44100 Hz give 441 Hz.
    return (crossings - 1) * rate / (lastExact - firstExact);
}

float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    return buffer.getMagnitude (channel, start, length);
}

float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    return buffer.getRMSLevel (channel, start, length);
}

float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    float largest = 0.0f;
    const auto* data = buffer.getReadPointer (channel);
    // Both frames of a step lie inside the range, so a length below 2 gives 0.
    for (int i = start + 1; i < start + length; ++i)
        largest = std::max (largest, std::abs (data[i] - data[i - 1]));
    return largest;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

} // namespace Zelo::Sampler::Test
