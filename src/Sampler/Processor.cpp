#include "Sampler/Processor.h"

#include <cmath>
#include <utility>

#include "Sampler/BackgroundRelease.h"
#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonReader.h"
#include "ZeLib/Log.h"
#include "ZeLib/Utilities/Silence.h"

namespace Zelo::Sampler
{

Processor::Processor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      instance (std::make_shared<Data::Instance> (this))
{
}

Processor::~Processor()
{
    // The Sampler stops its convolution's loader thread as it goes (tens of
    // milliseconds): a song cleared of its tracks would wait for each in turn.
    if (instance != nullptr)
        Data::releaseInBackground (std::move (instance->sampler));
    instance.reset();
}

void Processor::prepareToPlay (double sampleRate, int blockSize)
{
    // Under the state lock: a load in progress finishes first and this then
    // prepares its Sampler, or the load starts after and reads this rate.
    // Either way the Sampler that sounds is prepared for the device's rate.
    const std::lock_guard<std::mutex> guard (stateMutex);
    deviceRate = sampleRate;

    // The voices render in stereo; a mono output is mixed down from here.
    monoScratch.setSize (2, juce::jmax (blockSize, 256), false, true, false);
    aheadBlock.setSize (2, juce::jmax (blockSize, 256), false, true, false);
    aheadSamples = 0;
    aheadClearSamples = 0;
    if (auto* sampler = instance->sampler.get())
        sampler->prepare (sampleRate);
}

bool Processor::renderAhead (juce::MidiBuffer& midi, int numSamples)
{
    aheadSamples = 0;
    if (numSamples <= 0 || numSamples > aheadBlock.getNumSamples())
        return false;

    juce::AudioBuffer<float> block (aheadBlock.getArrayOfWritePointers(), 2, numSamples);
    // A block the sampler passed over is left as it was, cleared: at rest the
    // next one needs no clearing either.
    const bool alreadyClear = aheadClearSamples >= numSamples;
    aheadClearSamples = 0;
    const bool passedWhole = renderBlock (block, midi, ! alreadyClear);
    if (passedWhole)
        aheadClearSamples = numSamples;
    aheadSamples = numSamples;
    // A block the sampler passed over whole is the cleared one: no need to read it.
    return passedWhole || ZeLib::Utilities::isSilent (juce::dsp::AudioBlock<float> (block));
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (aheadSamples > 0)
    {
        const auto ahead = std::exchange (aheadSamples, 0);
        if (ahead == buffer.getNumSamples() && buffer.getNumChannels() == 2)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, aheadBlock, channel, 0, ahead);
            return;
        }
    }
    renderBlock (buffer, midi);
}

bool Processor::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool clearFirst)
{
    if (clearFirst)
        buffer.clear();

    std::unique_lock<std::mutex> guard (stateMutex, std::try_to_lock);
    if (! guard.owns_lock())
        return false;

    // Read through the Instance's own pointer (no reference taken here): the
    // state lock keeps it from being swapped while this block renders.
    auto* sampler = instance->sampler.get();
    if (sampler == nullptr)
        return false;

    const auto passedBefore = sampler->getSilentBlocksPassed();
    if (buffer.getNumChannels() >= 2)
    {
        sampler->render (buffer, midi, buffer.getNumSamples());
        return sampler->getSilentBlocksPassed() != passedBefore;
    }

    if (buffer.getNumChannels() < 1 || monoScratch.getNumSamples() < buffer.getNumSamples())
        return false; // not prepared for this block size: silence rather than allocating here

    const int n = buffer.getNumSamples();
    monoScratch.clear (0, n);
    sampler->render (monoScratch, midi, n);
    buffer.addFrom (0, 0, monoScratch, 0, 0, n, 0.5f);
    buffer.addFrom (0, 0, monoScratch, 1, 0, n, 0.5f);
    return false;
}

void Processor::getStateInformation (juce::MemoryBlock& destination)
{
    auto sampler = instance->sampler;
    if (sampler == nullptr)
        return;

    const auto text = ZeLib::chunkToJsonText (ZeLib::makeChunk (sampler->writeChunk(), Data::Sampler::chunkVersion));
    destination.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::var Processor::parseState (const void* data, int sizeInBytes)
{
    juce::var parsed;
    if (data != nullptr && sizeInBytes > 0)
    {
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), sizeInBytes);
        if (! ZeLib::parseJson (text, parsed))
            parsed = juce::var();
    }
    return parsed;
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    setParsedState (parseState (data, sizeInBytes));
}

void Processor::setParsedState (const juce::var& parsed)
{
    std::shared_ptr<Data::Sampler> replaced;
    loadState (parsed, replaced);

    // The replaced Sampler stops its convolution's loader thread as it goes,
    // which takes tens of milliseconds: not on the caller's time.
    Data::releaseInBackground (std::move (replaced));
}

void Processor::loadState (const juce::var& parsed, std::shared_ptr<Data::Sampler>& replaced)
{
    const std::lock_guard<std::mutex> guard (stateMutex);

    auto fresh = std::make_shared<Data::Sampler>();
    // The rate the fresh sampler is prepared at below.
    const double rate = deviceRate > 0.0 ? deviceRate : getSampleRate();
    if (rate > 0.0 && std::isfinite (rate))
        fresh->setSampleLoadRate (rate);

    const bool loaded = ZeLib::loadChunk (parsed, *fresh) || fresh->readChunk (parsed, 0);
    if (! loaded)
    {
        ZeLib::logLine ("ERROR: Failure when deserialising chunk");
        return;
    }

    // The rate of the last prepareToPlay; before the first, what the host
    // declared.
    fresh->prepare (rate);
    replaced = std::exchange (instance->sampler, std::move (fresh));
    instance->samplerChanged();
}

bool Processor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto output = layout.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layout.getMainInputChannelSet() == output;
}

} // namespace Zelo::Sampler
