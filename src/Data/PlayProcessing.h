#pragma once

// The audio device callbacks of the data root: PlayProcessing renders the
// player into a stereo device; PreviewPlayProcessing mixes the previews (of
// presets and artist packs) that the views play.
//
// Threads: the device callbacks run on the framework's audio thread; the
// player is set and cleared, and sources added and removed, on the message
// thread. The player pointer is atomic and is cleared before the player goes
// (the data root does it first thing when it is destroyed), and clearing it
// waits out a render in flight; the framework's mixer locks its own input
// list.

#include <atomic>
#include <memory>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "Player/IJucePlayer.h"

namespace Zelo::Vemo::Data
{

class PlayProcessing : public juce::AudioIODeviceCallback
{
public:
    // Once it returns, no render of the previous player is in flight, so the
    // player may go even while the device still calls back (the waiting is
    // on the message thread; the audio thread never waits).
    void setPlayer (Player::IJucePlayer* playerToUse) noexcept;
    Player::IJucePlayer* getPlayer() const noexcept { return player.load(); }

    // Only a stereo device gets the player's sound; any other device, and any
    // device before the player has started, gets silence: stale buffers would
    // be heard as noise.
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

private:
    std::atomic<Player::IJucePlayer*> player { nullptr };
    std::atomic<int> rendersInFlight { 0 };
};

class PreviewPlayProcessing : public juce::AudioIODeviceCallback
{
public:
    ~PreviewPlayProcessing() override;

    // Writes the mix of the previews; the framework's device manager adds it
    // to the player's sound.
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override {}

    // The sources are not owned and must outlive their time in the list.
    void addSource (juce::AudioTransportSource* source);
    void removeSource (juce::AudioTransportSource* source);
    // The same for a shared source, which the list keeps alive until it is
    // removed: a view that goes while its preview plays cannot pull the
    // source from under the audio thread.
    void addSource (std::shared_ptr<juce::AudioTransportSource> source);
    void removeSource (const std::shared_ptr<juce::AudioTransportSource>& source);
    void stopAllSources();

    const juce::Array<juce::AudioTransportSource*>& getSources() const { return sources; }

private:
    juce::Array<juce::AudioTransportSource*> sources;
    std::vector<std::shared_ptr<juce::AudioTransportSource>> heldSources;
    juce::MixerAudioSource mixer;
    std::atomic<int> sourceCount { 0 };  // the list's size, for the audio thread
};

} // namespace Zelo::Vemo::Data
