#pragma once

// The process-wide audio-format manager and the ordered list of sample
// folders through which stored sample paths (and the convolution's impulse
// file) are resolved.

#include <memory>
#include <string>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

namespace Zelo::Sampler::Data
{

class Sample;

class SampleLoader
{
public:
    SampleLoader();

    juce::AudioFormatManager formatManager;
    juce::Array<juce::File> sampleFolders;

    JUCE_DECLARE_NON_COPYABLE (SampleLoader)
};

// The one loader of the process, created on first use.
SampleLoader& sampleLoader();

// Replaces the folder list by a copy of folders.
void setSampleFolders (const juce::Array<juce::File>& folders);

// The sample file a stored path names, searched in folder order; no file when
// none holds it. A path that is absolute or leads out of its folder ("..")
// resolves to nothing: stored state must never reach files outside the
// sample folders.
juce::File findSampleFile (const std::string& relativePath);

// The path stored for a file: relative to the first folder that contains it,
// '/' separated; empty when no folder contains it or it does not exist.
std::string relativeSamplePath (const juce::File& file);

// The Sample for a stored path, read at rate; empty when the path resolves
// to no file or the file is too large to hold. An unreadable file still gives
// a (silent) Sample.
//
// Decoded audio is shared: while any patch holds the Sample of a file (as it
// was last modified) at a rate, asking for the same file and rate again gives
// that Sample rather than decoding it anew. The process only keeps weak
// references, so a Sample is still freed wherever its last holder drops it
// (never here). A shared Sample is never changed: a patch that needs another
// rate takes another Sample. Any thread but the audio thread.
std::shared_ptr<Sample> loadSample (const std::string& relativePath, double rate);
std::shared_ptr<Sample> loadSampleFile (const juce::File& file, double rate);

// A strong reference to every Sample shared now. Held while one song replaces
// another, it lets the new song's patches take what the old one had decoded
// instead of decoding the same files again; whatever the new song does not
// take is freed where the holder lets go of it. Any thread but the audio thread.
std::vector<std::shared_ptr<Sample>> holdSharedSamples();

} // namespace Zelo::Sampler::Data
