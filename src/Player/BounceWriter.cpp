/*
 * Collects rendered blocks in held and passes on to the WAV writer whatever is older than the fade
 * window. After any number of write() calls, one finish() fades the rest, closes the writer,
 * checks the file by reading it back and moves it onto the target. A failed write() sets failed,
 * which makes later calls of both return false.
 */
#include "Player/BounceWriter.h"

#include <cstring>

namespace Zelo::Player
{

BounceWriter::BounceWriter (const juce::File& targetFile, double rate, int fade, int maximumBlockSize)
    : target (targetFile), sampleRate (rate), fadeSamples (juce::jmax (0, fade))
{
    // At least one sample more than the fade window: after a flush no more than the window is
    // held, so the loop in write() can take at least one sample each time round and must end.
    held.setSize (2, fadeSamples + juce::jmax (1, maximumBlockSize));
    held.clear();

    if (! target.getParentDirectory().isDirectory())
        return;

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary->getFile(), 16384);
    if (stream->failedToOpen())
        return;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::OutputStream> output (std::move (stream));
    // When this gives null, output still owns the stream and closes it.
    writer.reset (format.createWriterFor (output.get(), sampleRate, juce::AudioChannelSet::stereo(), 16, {}, 0));
    if (writer != nullptr)
        output.release();  // the writer owns the stream now
}

BounceWriter::~BounceWriter()
{
    // The stream has to be closed first, since Windows won't delete an open file.
    writer.reset();
    temporary.reset();  // deletes the temporary file when it was not moved
}

bool BounceWriter::flushAllButFade()
{
    // With a fade of 1000 and 1512 samples held, 512 go out and 1000 stay.
    const int ready = heldSamples - fadeSamples;
    if (ready <= 0)
        return true;
    if (! writer->writeFromAudioSampleBuffer (held, 0, ready))
        return false;
    written += ready;
    // The kept window moves to the front; source and destination overlap.
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* data = held.getWritePointer (channel);
        std::memmove (data, data + ready, sizeof (float) * (size_t) fadeSamples);
    }
    heldSamples = fadeSamples;
    return true;
}

bool BounceWriter::write (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (writer == nullptr || failed)
        return false;

    int offset = 0;
    while (offset < numSamples)
    {
        const int chunk = juce::jmin (numSamples - offset, held.getNumSamples() - heldSamples);
        // A mono block has only channel 0, which the jmin picks for both sides.
        for (int channel = 0; channel < 2; ++channel)
            held.copyFrom (channel, heldSamples, block, juce::jmin (channel, block.getNumChannels() - 1), offset, chunk);
        heldSamples += chunk;
        offset += chunk;
        if (! flushAllButFade())
        {
            failed = true;
            return false;
        }
    }
    return true;
}

bool BounceWriter::finish()
{
    if (writer == nullptr || failed)
        return false;

    // A song shorter than the window fades over its whole length: 300 samples held with a fade of
    // 1000 give a ramp of 300.
    const int fade = juce::jmin (fadeSamples, heldSamples);
    held.applyGainRamp (heldSamples - fade, fade, 1.0f, 0.0f);
    if (heldSamples > 0 && ! writer->writeFromAudioSampleBuffer (held, 0, heldSamples))
        return false;
    written += heldSamples;
    heldSamples = 0;

    writer.reset();  // writes the header's final sizes and closes the stream

    // Read back: a full disk or a failed flush shows as a short file.
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (temporary->getFile().createInputStream().release(), true));
        if (reader == nullptr || reader->lengthInSamples != written || reader->numChannels != 2
            || reader->bitsPerSample != 16)
            return false;
    }
    // The reader went out of scope above and its stream with it, so the file isn't open while it
    // is moved.
    return temporary->overwriteTargetFileWithTemporary();
}

} // namespace Zelo::Player
