#pragma once

// Reading a convolution impulse response named by saved state. The file goes
// through the same checked opener as every sample file, so a header that
// lies about its size never reaches an allocation, and the response is cut
// to a length a convolution can sensibly hold. The framework's convolution is
// then given the audio in memory, never the file: its own file loader would
// trust the header. Setting (message) thread.

#include <juce_audio_formats/juce_audio_formats.h>

namespace Zelo::Sampler::Data
{

struct ImpulseFile
{
    // The longest response taken, in seconds at the file's own rate; the
    // rest of a longer file is left out.
    static constexpr double maxSeconds = 10.0;

    enum class Result
    {
        loaded,      // impulse holds the file's first channel (cut to maxSeconds)
        missing,     // no file there (an empty path, a folder, nothing)
        unreadable,  // no format reads it
        refused      // its header cannot be trusted or claims too much
    };

    Result result = Result::missing;
    juce::AudioBuffer<float> impulse; // one channel
    double sampleRate = 0.0;
    bool wasCut = false;
};

// Reads the first channel of file with the sample loader's formats and checks.
ImpulseFile readImpulseFile (const juce::File& file);

} // namespace Zelo::Sampler::Data
