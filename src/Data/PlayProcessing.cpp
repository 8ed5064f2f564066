#include "Data/PlayProcessing.h"

#include <algorithm>
#include <thread>

namespace Zelo::Vemo::Data
{

void PlayProcessing::setPlayer (Player::IJucePlayer* playerToUse) noexcept
{
    player.store (playerToUse);
    while (rendersInFlight.load() != 0)
        std::this_thread::yield();
}

void PlayProcessing::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                       int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    // Counted before the pointer is read, so that setPlayer either sees this
    // render and waits for it, or this render sees the new pointer.
    rendersInFlight.fetch_add (1);
    auto* current = player.load();
    if (current != nullptr && numOutputs == 2 && outputs[0] != nullptr && outputs[1] != nullptr)
    {
        current->render (outputs[0], outputs[1], numSamples);
        rendersInFlight.fetch_sub (1);
        return;
    }
    rendersInFlight.fetch_sub (1);
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], numSamples);
}

void PlayProcessing::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    auto* current = player.load();
    if (current == nullptr || device == nullptr)
        return;
    Player::PlayerDeviceSetup setup;
    setup.sampleRate = device->getCurrentSampleRate();
    setup.blockSize = device->getCurrentBufferSizeSamples();
    current->prepare (setup);
}

PreviewPlayProcessing::~PreviewPlayProcessing()
{
    mixer.removeAllInputs();
    heldSources.clear();
}

void PreviewPlayProcessing::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                              int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    if (numOutputs <= 0 || numSamples <= 0)
        return;
    // Wrapping the device's channels takes no allocation; the framework's
    // device manager sums this callback's outputs with the player's.
    juce::AudioBuffer<float> buffer (outputs, numOutputs, numSamples);
    buffer.clear();
    // With nothing in the list the mixer would only take its lock to add
    // nothing: almost every block, as previews are rare.
    if (sourceCount.load() > 0)
        mixer.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, numSamples));
}

void PreviewPlayProcessing::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr)
        mixer.prepareToPlay (device->getCurrentBufferSizeSamples(), device->getCurrentSampleRate());
}

void PreviewPlayProcessing::addSource (juce::AudioTransportSource* source)
{
    if (source == nullptr)
        return;
    sources.add (source);
    mixer.addInputSource (source, false);
    sourceCount.store (sources.size());
}

void PreviewPlayProcessing::removeSource (juce::AudioTransportSource* source)
{
    const int index = sources.indexOf (source);
    if (index < 0)
        return;
    sources.remove (index);
    sourceCount.store (sources.size());
    mixer.removeInputSource (source);
}

void PreviewPlayProcessing::addSource (std::shared_ptr<juce::AudioTransportSource> source)
{
    if (source == nullptr)
        return;
    heldSources.push_back (source);
    addSource (source.get());
}

void PreviewPlayProcessing::removeSource (const std::shared_ptr<juce::AudioTransportSource>& source)
{
    removeSource (source.get());
    // Let go only once the mixer no longer reads it.
    const auto held = std::find (heldSources.begin(), heldSources.end(), source);
    if (held != heldSources.end())
        heldSources.erase (held);
}

void PreviewPlayProcessing::stopAllSources()
{
    for (auto* source : sources)
        if (source != nullptr)
            source->stop();
}

} // namespace Zelo::Vemo::Data
