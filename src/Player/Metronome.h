#pragma once

// The transport of the whole player: tempo, song position in beats, the play and
// record switches with their one-bar count-in, and the click. It advances once
// per audio block. Every field is guarded by one mutex, which is also held while
// the delegate is told about changes.

#include <cstdint>
#include <mutex>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Player/Dynamics/ProcessorBase.h"

#include "Player/IMetronomeDelegate.h"
#include "Player/PlayerTypes.h"

namespace Zelo::Player
{

class Metronome : public ProcessorBase
{
public:
    // Tempos are kept inside this range: the transport divides by the tempo.
    static constexpr float minimumTempo = 10.0f;
    static constexpr float maximumTempo = 1000.0f;
    static constexpr float defaultTempo = 120.0f;
    static constexpr int32_t beatsPerBar = 4;
    static constexpr int32_t subdivisions = 4;
    static constexpr float accentFrequency = 1000.0f;
    static constexpr float beatFrequency = 700.0f;
    static constexpr float clickAmplitude = 0.3f;
    static constexpr int clickMilliseconds = 40;

    explicit Metronome (IMetronomeDelegate* delegate);
    ~Metronome() override;

    // What a track filter reads at once, under the lock.
    struct TransportState
    {
        float tempo = defaultTempo;
        int32_t beatsPerBar = Metronome::beatsPerBar;
        double position = 0.0;
        bool playing = false;
        bool recording = false;
    };
    TransportState getTransportState() const;

    void setPlaying (bool playing);
    void setRecording (bool recording);
    // Non-finite tempos are ignored; finite ones are kept inside [minimumTempo, maximumTempo].
    void setTempo (float beatsPerMinute);
    float getTempo() const;
    void setClickEnabled (bool enabled);
    bool isClickEnabled() const;

    bool getPlayState (double& position) const;
    bool getRecordState (double& position, double& recordStart) const;
    SongPosition getPosition() const;

    // Advances the transport by one block before any node of the block runs,
    // so every track filter of the block sees the same, already advanced
    // transport whatever order the graph runs its nodes in. The following
    // processBlock of the same length only renders the click.
    void beginBlock (int numSamples);

    // juce::AudioProcessor
    const juce::String getName() const override { return "Metronome"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    void advanceLocked (int numSamples);
    void renderClick (juce::AudioBuffer<float>& buffer, int firstIndex);

    IMetronomeDelegate* const delegate;
    mutable std::mutex lock;

    double sampleRate = 44100.0;
    float tempo = defaultTempo;
    bool clickEnabled = false;
    float clickFrequency = 0.0f;
    int32_t clickSamplesLeft = 0;
    int32_t clickPhase = 0;
    int clickStartIndex = 0;
    int begunBlockSamples = -1;  // length of a block begun by the owner, -1: none
    bool playing = false;
    bool recording = false;
    bool restartPending = false;
    double position = 0.0;
    double recordStart = 0.0;
    SongPosition lastPosition;

    JUCE_DECLARE_NON_COPYABLE (Metronome)
};

} // namespace Zelo::Player
