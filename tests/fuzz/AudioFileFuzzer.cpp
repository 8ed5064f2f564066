// Any bytes as a sample file with the extension ZELO_FUZZ_EXTENSION: loading
// it must refuse it or read it, never crash, run out of memory or hang.
// Each input is written to a file, as the loader reads files, and loaded at
// the file's own rate or converted to another (by the input's last byte).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzFolder.h"
#include "Sampler/Sample.h"
#include "Sampler/SampleLoader.h"

namespace
{
struct InputFolder
{
    const Zelo::Fuzz::FuzzFolder own { "sample" };
    const juce::File file = own.folder.getChildFile (juce::String ("input") + ZELO_FUZZ_EXTENSION);
};

const juce::File& inputFile()
{
    static const InputFolder input;
    return input.file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace Zelo::Sampler::Data;

    const auto& file = inputFile();
    if (! file.replaceWithData (data, size))
        std::abort();

    const double rate = size > 0 && (data[size - 1] & 1) != 0 ? 48000.0 : 0.0;
    {
        auto sample = makeSample (sampleLoader(), file, rate);
        const auto& buffer = sample->buffer;
        if (sample->isEmpty() && buffer.getNumSamples() != 0)
            std::abort();
        // ZELO_FUZZ_VERBOSE=1 shows what each input loaded as (for checking the seeds).
        static const bool verbose = std::getenv ("ZELO_FUZZ_VERBOSE") != nullptr;
        if (verbose)
            std::fprintf (stderr, "rate %g: %d channels, %d frames%s\n", rate, buffer.getNumChannels(), buffer.getNumSamples(),
                          sample->wasRefusedAsTooLarge() ? " (refused)" : "");
        if (buffer.getNumChannels() > Sample::maxChannels
            || (juce::int64) buffer.getNumChannels() * buffer.getNumSamples() > Sample::maxTotalSamples)
            std::abort();
    }
    return 0;
}
