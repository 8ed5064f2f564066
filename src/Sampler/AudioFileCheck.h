#pragma once

// Opening an audio file that came from outside without letting its header
// steer the framework's readers into huge allocations or endless loops.
//
// The framework's WAV and AIFF readers trust every size a header states and
// parse metadata chunks (loops, cues, text) with little checking. So a RIFF or
// FORM file is walked here first: every chunk must lie inside the file, the
// walk stops after a fixed number of chunks, the format and sound-data chunks
// are checked field by field, and the framework is then handed a view of the
// file holding only those two chunks, so no metadata reaches its parser. Other
// formats (FLAC, Ogg Vorbis) go to the system codec libraries; what their
// headers claim is checked before anything is read. Called from any thread
// that may read files; holds no state.

#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

namespace Zelo::Sampler::Data
{

struct AudioFileLimits
{
    int maxChannels = 32;
    // Channels x frames; the frames a header claims, before any conversion.
    juce::int64 maxTotalSamples = juce::int64 (1) << 27;
    // Channels x frames per byte of a compressed file (FLAC, Ogg Vorbis):
    // digital silence comes to a few hundred, real sound to a handful.
    juce::int64 maxSamplesPerByte = 2048;
    // The rates any file is taken at, whoever reads it: outside these a
    // header is lying or the file is no sound anyone would play (a rate of
    // 173 MHz asks a preview for thousands of file frames per output frame).
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 192000.0;
};

enum class AudioFileVerdict
{
    accepted,    // the reader may be read from
    unreadable,  // no format knows the file (not audio, or an unknown kind)
    refused      // an audio file whose header cannot be trusted or claims too much
};

struct CheckedAudioReader
{
    AudioFileVerdict verdict = AudioFileVerdict::unreadable;
    std::unique_ptr<juce::AudioFormatReader> reader;  // set only when accepted
    juce::String reason;                              // why it was refused, for a log line
};

// Opens file for reading its audio, or says why not. An accepted reader's
// channel count, bit depth, rate and length have been checked against limits
// and against the file's size (exactly for uncompressed files; for compressed
// ones by maxSamplesPerByte), so reading all its frames is bounded by the
// file and the limits.
CheckedAudioReader openCheckedAudioReader (juce::AudioFormatManager& formats, const juce::File& file,
                                           const AudioFileLimits& limits = {});

} // namespace Zelo::Sampler::Data
