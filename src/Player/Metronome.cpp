/*
 * Advances a song position in beats by the length of each audio block and turns beat crossings
 * into a short sine click. The owner may call beginBlock first, and processBlock then only
 * renders; otherwise processBlock does both through advanceLocked. The switches change the
 * position and leave a restart mark for the next advance. Delegate calls run with the
 * non-recursive mutex held, so a delegate that calls back into this object would deadlock.
 */
#include "Player/Metronome.h"

#include <cmath>

#include "Player/TransportMath.h"
#include "ZeLib/Log.h"

namespace Zelo::Player
{

Metronome::Metronome (IMetronomeDelegate* delegateToUse)
    : ProcessorBase (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      delegate (delegateToUse)
{
}

Metronome::~Metronome() = default;

Metronome::TransportState Metronome::getTransportState() const
{
    const std::lock_guard<std::mutex> guard (lock);
    TransportState state;
    state.tempo = tempo;
    state.position = position;
    state.playing = playing;
    state.recording = recording;
    return state;
}

void Metronome::prepareToPlay (double newSampleRate, int)
{
    const std::lock_guard<std::mutex> guard (lock);
    // An unusable rate keeps the previous one, because the rate is a divisor in renderClick.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
}

void Metronome::setPlaying (bool shouldPlay)
{
    const std::lock_guard<std::mutex> guard (lock);
    playing = shouldPlay;

    // Play during plain playback also lands here and restarts the song at beat 0.
    if (shouldPlay)
    {
        if (recording)
        {
            // "Play" while recording only ends the recording; the song runs on.
            recording = false;
            if (delegate != nullptr)
                delegate->isRecordingDidChange (false);
        }
        else
        {
            position = 0.0;
            restartPending = true;
        }
    }
    else if (recording)
    {
        recording = false;
        if (delegate != nullptr)
            delegate->isRecordingDidChange (false);
    }

    if (delegate != nullptr)
        delegate->isPlayingDidChange (playing);
}

void Metronome::setRecording (bool shouldRecord)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (shouldRecord == recording)
        return;

    recording = shouldRecord;
    // Recording from standstill starts at beat -4, two seconds of count-in at 120 BPM. If the song
    // already runs, recording begins at the current position without one.
    if (shouldRecord && ! playing)
    {
        // One bar of count-in before the song starts at beat 0.
        position = -(double) beatsPerBar;
        restartPending = true;
        playing = true;
        if (delegate != nullptr)
            delegate->isPlayingDidChange (true);
    }

    recordStart = position;
    if (delegate != nullptr)
        delegate->isRecordingDidChange (recording);
}

void Metronome::setTempo (float beatsPerMinute)
{
    // jlimit would let a NaN through, and the position would then stay NaN on later advances.
    if (! std::isfinite (beatsPerMinute))
    {
        ZeLib::log ("Ignored invalid tempo : {}", beatsPerMinute);
        return;
    }

    const std::lock_guard<std::mutex> guard (lock);
    tempo = juce::jlimit (minimumTempo, maximumTempo, beatsPerMinute);
}

float Metronome::getTempo() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return tempo;
}

void Metronome::setClickEnabled (bool enabled)
{
    const std::lock_guard<std::mutex> guard (lock);
    clickEnabled = enabled;
}

bool Metronome::isClickEnabled() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return clickEnabled;
}

bool Metronome::getPlayState (double& positionOut) const
{
    const std::lock_guard<std::mutex> guard (lock);
    positionOut = position;
    return playing;
}

bool Metronome::getRecordState (double& positionOut, double& recordStartOut) const
{
    const std::lock_guard<std::mutex> guard (lock);
    positionOut = position;
    recordStartOut = recordStart;
    return recording;
}

SongPosition Metronome::getPosition() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return toSongPosition (position, beatsPerBar, subdivisions);
}

void Metronome::beginBlock (int numSamples)
{
    const std::lock_guard<std::mutex> guard (lock);
    advanceLocked (numSamples);
    begunBlockSamples = numSamples;
}

void Metronome::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const std::lock_guard<std::mutex> guard (lock);
    buffer.clear();

    const auto numSamples = buffer.getNumSamples();
    // Advanced already when the owner began the block; standing alone, the
    // metronome advances itself here.
    if (begunBlockSamples != numSamples)
        advanceLocked (numSamples);
    // The mark is spent after one block, so a further processBlock without beginBlock advances the
    // transport itself.
    begunBlockSamples = -1;

    if (clickSamplesLeft > 0)
        renderClick (buffer, juce::jmax (0, clickStartIndex));
    clickStartIndex = 0;
}

void Metronome::advanceLocked (int numSamples)
{
    const double micros = microsecondsPerBeat (tempo);
    const double old = position;
    // The position moves even while stopped; starting from standstill overwrites it with 0 or -4.
    position = old + samplesToBeats (numSamples, sampleRate, micros);
    clickStartIndex = 0;

    if (! playing && ! recording)
    {
        clickSamplesLeft = 0;
        return;
    }

    const auto songPosition = toSongPosition (position, beatsPerBar, subdivisions);

    if (clickEnabled)
    {
        // Floor, not a cast alone: truncation would put -0.5 and 0.5 both in beat 0, and the click
        // that ends the count-in would be lost.
        const auto oldBeat = (int32_t) std::floor (old);
        const auto newBeat = (int32_t) std::floor (position);

        // A restart sits exactly on a beat, so a step from 0.0 to 0.02 changes no beat number and
        // needs the mark to click.
        if (restartPending || oldBeat != newBeat)
        {
            // The count-in starts at -4, so adding one bar is enough: -4 gives 0, the accent, and
            // -1 gives 3.
            const auto beatInBar = (newBeat < 0 ? newBeat + beatsPerBar : newBeat) % beatsPerBar;
            clickFrequency = beatInBar == 0 ? accentFrequency : beatFrequency;
            // At 44100 Hz this is 1764 samples, so the click usually spans several blocks; the
            // samples left and the phase carry over between them.
            clickSamplesLeft = (int32_t) std::floor (sampleRate * clickMilliseconds / 1000.0);
            clickPhase = 0;
            // Distance from the block start to the beat, in samples: at 120 BPM and 44100 Hz, a
            // beat 0.01 ahead starts at sample 220.
            clickStartIndex = (int) std::floor (micros * ((double) newBeat - old) * sampleRate / 1000000.0);
        }
    }
    else
    {
        clickSamplesLeft = 0;
    }
    // Cleared with the click off too, so switching it on later waits for the next beat.
    restartPending = false;

    if (songPosition != lastPosition)
    {
        lastPosition = songPosition;
        if (delegate != nullptr)
            delegate->positionDidChange (songPosition);
    }
}

void Metronome::renderClick (juce::AudioBuffer<float>& buffer, int firstIndex)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    for (int index = firstIndex; index < numSamples && clickSamplesLeft > 0; ++index)
    {
        // The phase counts samples since the click began, which keeps the sine continuous across
        // blocks.
        const float angle = clickFrequency * 6.2831855f * (float) clickPhase;
        const float sample = std::sin ((float) (angle / sampleRate)) * clickAmplitude;
        for (int channel = 0; channel < numChannels; ++channel)
            buffer.setSample (channel, index, sample);
        ++clickPhase;
        --clickSamplesLeft;
    }
}

} // namespace Zelo::Player
