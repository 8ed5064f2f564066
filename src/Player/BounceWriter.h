#pragma once

// Writes a bounce as it is rendered: blocks go straight to a 16-bit stereo WAV
// writer on a temporary file beside the target, holding back only the last
// fade window, which is faded out when the song ends. The target is replaced
// only when every byte was written, so a failed bounce leaves an existing file
// as it was. Memory stays bounded whatever the length of the song.

#include <cstdint>
#include <memory>
#include <string>

#include <juce_audio_formats/juce_audio_formats.h>

namespace Zelo::Player
{

class BounceWriter
{
public:
    // fadeSamples: length of the linear fade to silence at the end.
    BounceWriter (const juce::File& target, double sampleRate, int fadeSamples, int maximumBlockSize);
    ~BounceWriter();

    // False when the temporary file or its writer could not be made.
    bool isOpen() const { return writer != nullptr; }

    // Channels 0 and 1 of the block's first numSamples samples.
    bool write (const juce::AudioBuffer<float>& block, int numSamples);

    // Fades and writes what is held back, closes the file and moves it onto
    // the target; false when anything failed (the target is then untouched).
    bool finish();

    int64_t samplesWritten() const { return written; }

private:
    bool flushAllButFade();

    const juce::File target;
    const double sampleRate;
    const int fadeSamples;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::AudioBuffer<float> held;  // the newest samples, at most fadeSamples + one block
    int heldSamples = 0;
    int64_t written = 0;
    bool failed = false;
};

} // namespace Zelo::Player
