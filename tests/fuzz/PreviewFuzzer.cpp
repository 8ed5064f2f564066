// Any bytes as a pack's preview: the preview opens it through the checked
// audio reader and streams it through a transport source at the file's own
// rate into 48 kHz blocks, as the preview player's audio callback does. It
// must refuse the file or play it, never crash, hang, or take longer per
// block than a few blocks of real time.

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <juce_audio_devices/juce_audio_devices.h>

#include "FuzzFolder.h"
#include "Sampler/AudioFileCheck.h"

namespace
{
struct InputFolder
{
    InputFolder() { formats.registerBasicFormats(); }

    // A pack's preview carries the extension of its kind; the compressed
    // formats are only tried for their own extensions.
    juce::File fileFor (const std::uint8_t* data, std::size_t size) const
    {
        const auto startsWith = [&] (const char* magic) { return size >= 4 && std::memcmp (data, magic, 4) == 0; };
        return own.folder.getChildFile (startsWith ("fLaC")   ? "preview.flac"
                                        : startsWith ("OggS") ? "preview.ogg"
                                        : startsWith ("FORM") ? "preview.aiff"
                                                              : "preview.wav");
    }

    const Zelo::Fuzz::FuzzFolder own { "preview" };
    juce::AudioFormatManager formats;
};

InputFolder& input()
{
    static InputFolder folder;
    return folder;
}

constexpr int blockSize = 512;
constexpr double deviceRate = 48000.0;
constexpr int blocks = 8;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace Zelo::Sampler::Data;

    auto& folder = input();
    const auto file = folder.fileFor (data, size);
    if (! file.replaceWithData (data, size))
        return 0;  // no bytes: no file

    auto checked = openCheckedAudioReader (folder.formats, file);
    if (checked.verdict != AudioFileVerdict::accepted)
    {
        if (checked.reader != nullptr)
            std::abort();
        return 0;
    }
    const auto rate = checked.reader->sampleRate;
    if (! (rate >= AudioFileLimits::minSampleRate && rate <= AudioFileLimits::maxSampleRate))
        std::abort();

    juce::AudioFormatReaderSource source (checked.reader.release(), true);
    juce::AudioTransportSource transport;
    transport.setSource (&source, 0, nullptr, rate);
    transport.prepareToPlay (blockSize, deviceRate);
    transport.start();

    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int i = 0; i < blocks; ++i)
    {
        juce::AudioSourceChannelInfo info (&buffer, 0, blockSize);
        transport.getNextAudioBlock (info);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int s = 0; s < blockSize; ++s)
                if (! std::isfinite (buffer.getSample (c, s)))
                    std::abort();
    }
    // No stop(): it waits for the audio thread's next block, which never comes here.
    transport.setSource (nullptr);
    return 0;
}
