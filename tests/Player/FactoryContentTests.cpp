// The factory content as the application gets it: the generated samples are
// tuned, loop cleanly and stay below full scale, and every factory preset
// loads through a track's chain and sounds in each of its zones.

#include <gtest/gtest.h>

#include "JucePlayerRig.h"
#include "Player/Instrument.h"
#include "Sampler/Patch.h"
#include "Sampler/Processor.h"
#include "Sampler/SampleLoader.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
// Holds the left channel only; the channel count still reports what the file has. An empty left
// with zero rates and counts is what a failed read returns.
struct WavFile
{
    std::vector<float> left;
    double rate = 0.0;
    int bits = 0;
    int channels = 0;
};

WavFile readWav (const juce::File& file)
{
    WavFile result;
    juce::WavAudioFormat format;
    // The reader takes ownership of the stream, hence the release. The true argument also deletes
    // the stream when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return result;
    result.rate = reader->sampleRate;
    result.bits = (int) reader->bitsPerSample;
    result.channels = (int) reader->numChannels;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    // The reader delivers floats, so 16-bit and 24-bit files share one scale in the checks below.
    result.left.assign (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    return result;
}

std::vector<juce::File> presetFiles()
{
    // The pattern needs a dot right before "preset", so a file such as SynthWave.samplerpreset is
    // not listed. The sort makes the order independent of the file system.
    auto files = factoryPresets().findChildFiles (juce::File::findFiles, false, "*.preset");
    files.sort();
    return { files.begin(), files.end() };
}
} // namespace

TEST (FactoryContent, SamplesAreTunedBelowFullScaleAndOneIsAt48kHz)
{
    const struct
    {
        const char* file;
        int note;
    } tuned[] = { { "Pluck48.wav", 48 }, { "Pluck60.wav", 60 }, { "Pluck72.wav", 72 },
                  { "SynthPluck48.wav", 48 }, { "SynthPluck60.wav", 60 }, { "SynthPluck72.wav", 72 },
                  { "GuitarClean40.wav", 40 }, { "GuitarClean52.wav", 52 }, { "GuitarClean64.wav", 64 },
                  { "Wave48.wav", 48 } };

    for (const auto& c : tuned)
    {
        SCOPED_TRACE (c.file);
        const auto wav = readWav (factorySamples().getChildFile (c.file));
        ASSERT_FALSE (wav.left.empty());
        const auto frequency = measureFrequency (wav.left, wav.rate, noteFrequency (c.note), 4096, 4096);
        ASSERT_GT (frequency, 0.0);
        // Three cents is about 0.17 percent of the frequency. Cents are logarithmic, so a measured
        // frequency of zero has to be ruled out first.
        EXPECT_NEAR (centsBetween (frequency, noteFrequency (c.note)), 0.0, 3.0);
    }

    int at48k = 0;
    for (const auto& file : factorySamples().findChildFiles (juce::File::findFiles, false, "*.wav"))
    {
        SCOPED_TRACE (file.getFileName());
        const auto wav = readWav (file);
        EXPECT_EQ (wav.channels, 2);
        EXPECT_TRUE (wav.bits == 16 || wav.bits == 24);
        EXPECT_TRUE (wav.rate == 44100.0 || wav.rate == 48000.0);
        at48k += wav.rate == 48000.0 ? 1 : 0;
        // The window runs from about -6 dB to -0.9 dB relative to full scale: loud enough to be
        // useful, with headroom left.
        const auto peak = peakOf (wav.left);
        EXPECT_GT (peak, 0.5f);
        EXPECT_LT (peak, 0.9f);
        // Starting and ending near zero keeps a sample from clicking when it begins or runs out.
        EXPECT_LT (std::abs (wav.left.front()), 0.01f);
        EXPECT_LT (std::abs (wav.left.back()), 0.01f);
    }
    EXPECT_GE (at48k, 1);
}

TEST (FactoryContent, TheLoopedWaveLoopsOnZeroCrossingsWithoutAStep)
{
    const auto wav = readWav (factorySamples().getChildFile ("Wave48.wav"));
    Zelo::Sampler::Processor processor;
    // Set before the state is restored, so that a sample lookup during the restore can find the
    // factory folder.
    Zelo::Sampler::Data::setSampleFolders ({ factorySamples() });
    juce::MemoryBlock state;
    ASSERT_TRUE (factoryPresets().getChildFile ("SynthWave.samplerpreset").loadFileAsData (state));
    processor.setStateInformation (state.getData(), (int) state.getSize());
    auto sampler = processor.getSampler();
    ASSERT_EQ (sampler->patchList.size(), 1);
    const auto& patch = *sampler->patchList[0];

    const int start = patch.loopStart.getValue();
    // The end is exclusive: with start 1000 and length 500 the loop covers 1000 to 1499, and
    // sample 1500 is the one replaced by sample 1000. That is why the two points are compared with
    // each other.
    const int end = start + patch.loopLength.getValue();
    EXPECT_EQ (patch.type.getValue(), (int) Zelo::Sampler::Data::Patch::looped);
    EXPECT_GT (patch.loopCrossfadeDuration.getValue(), 0);
    ASSERT_GT (start, 0);
    ASSERT_LT ((size_t) end + 1, wav.left.size());

    // One step of a 16-bit sample, 1/32768. Comparing two samples allows two steps, since each has
    // its own rounding.
    const float quantum = 2.0f / 65536.0f;
    EXPECT_LE (std::abs (wav.left[(size_t) start]), quantum);
    EXPECT_LE (std::abs (wav.left[(size_t) end]), quantum);
    // Jumping from the loop's end back to its start continues the wave: the
    // samples around the two points match.
    for (int offset = -8; offset < 8; ++offset)
        EXPECT_NEAR (wav.left[(size_t) (end + offset)], wav.left[(size_t) (start + offset)], 2 * quantum) << offset;
}

// The bass wave is heard on small speakers, which play little of a low
// note's fundamental: its second to sixth harmonics together are stronger
// than the fundamental.
TEST (FactoryContent, TheBassWaveCarriesStrongLowHarmonics)
{
    const auto wav = readWav (factorySamples().getChildFile ("Wave48.wav"));
    // Keeps the stretch inside the sample. At 40001 samples it runs from 8975 up to 31025; with
    // fewer than 22050 the unsigned subtraction below would wrap to a huge index.
    ASSERT_GT (wav.left.size(), 40000u);
    // A steady stretch after the swell: 0.5 s from the middle of the sample.
    const size_t start = wav.left.size() / 2 - 11025, length = 22050;
    const auto amplitudeAt = [&] (double frequency) {
        // Goertzel over the stretch under a Hann window.
        const double w = juce::MathConstants<double>::twoPi * frequency / wav.rate;
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            // Fades the stretch in and out, so its cut edges do not smear a strong harmonic over
            // its neighbours, about 131 Hz apart.
            const double hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / (double) (length - 1));
            const double s0 = wav.left[start + i] * hann + 2.0 * std::cos (w) * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Turns the last two filter states into the magnitude at this frequency. It is not
        // normalised by length, so only ratios between results of this lambda mean anything.
        return std::sqrt (s1 * s1 + s2 * s2 - 2.0 * std::cos (w) * s1 * s2);
    };
    // With a fundamental of 1.0, harmonics two to six must add up to more than 1.2, and the third
    // alone must exceed 0.25.
    const double f0 = noteFrequency (48);
    const double fundamental = amplitudeAt (f0);
    double harmonics = 0.0;
    for (int k = 2; k <= 6; ++k)
        harmonics += amplitudeAt (k * f0);
    ASSERT_GT (fundamental, 0.0);
    EXPECT_GT (harmonics, 1.2 * fundamental);
    EXPECT_GT (amplitudeAt (3 * f0), 0.25 * fundamental);
}

TEST (FactoryContent, EveryPresetLoadsAndEachZoneSoundsAtItsPitch)
{
    const auto files = presetFiles();
    // Without this check an empty folder would pass, as the loop would never run.
    ASSERT_GE (files.size(), 13u);

    for (const auto& file : files)
    {
        const auto preset = file.getFileNameWithoutExtension().toStdString();
        SCOPED_TRACE (preset);

        // This rig only supplies the list of zones and must outlive the patch references taken
        // from it; the sound comes from the rig built for each zone.
        PlayerRig rig;
        int32_t status = -1;
        Zelo::Test::CapturedOutput output;
        ASSERT_TRUE (rig.player.createTrack ("T", "", preset, -1, &status));
        EXPECT_EQ (status, TrackStatus::connected) << output.out();
        auto* sampler = rig.player.findInstrument ("T")->getSampler();
        ASSERT_NE (sampler, nullptr);
        const int zones = sampler->getSampler()->patchList.size();
        ASSERT_GT (zones, 0);

        for (int z = 0; z < zones; ++z)
        {
            const auto& patch = *sampler->getSampler()->patchList[z];
            // A zone's base note may lie outside its key range, where the zone would not answer.
            // With a range of 36 to 40 and a base note of 60, key 40 is played, and the pitch is
            // then checked against 40, not 60.
            const int note = juce::jlimit (patch.noteMin.getValue(), patch.noteMax.getValue(), patch.baseNote.getValue());
            SCOPED_TRACE ("zone " + std::to_string (z) + " note " + std::to_string (note));

            // A fresh chain per zone: nothing of the last note rings on.
            PlayerRig zoneRig;
            ASSERT_TRUE (zoneRig.player.createTrack ("T", "", preset, -1, &status));
            const uint8_t on[] = { 0x90, (uint8_t) note, 127 };
            zoneRig.player.processMidiInput ("port", on, sizeof (on));
            const auto audio = zoneRig.renderBlocks (48);

            EXPECT_TRUE (allFinite (audio));
            EXPECT_GT (peakOf (audio), 0.05f);
            EXPECT_LT (peakOf (audio), 1.0f);
            // Zones with another pitch mode are not expected to follow the key, so they are
            // checked for level and finite samples only.
            if (patch.pitchMode.getValue() == 0)
            {
                const auto frequency = measureFrequency (audio, zoneRig.sampleRate, noteFrequency (note), 2048, 4096);
                ASSERT_GT (frequency, 0.0);
                EXPECT_NEAR (centsBetween (frequency, noteFrequency (note)), 0.0, 10.0);
            }
        }
    }
}

TEST (FactoryContent, TonalPresetsPlayInTuneAcrossTheirRange)
{
    // These notes differ from those of the like-named sample files, so playback has to transpose.
    // Note 54, for example, lies six semitones from both SynthPluck48 and SynthPluck60.
    const struct
    {
        const char* preset;
        int note;
    } cases[] = { { "Lirado-GuitarClean", 45 }, { "Lirado-GuitarClean", 71 }, { "VemoKeys-SynthPluck", 54 },
                  { "VemoKeys-SynthPluck", 90 }, { "Tonvex-SynthWave", 64 }, { "Tonvex-SynthWave", 36 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.preset) + " " + std::to_string (c.note));
        PlayerRig rig;
        int32_t status = -1;
        ASSERT_TRUE (rig.player.createTrack ("T", "", c.preset, -1, &status));
        ASSERT_EQ (status, TrackStatus::connected);
        const uint8_t on[] = { 0x90, (uint8_t) c.note, 100 };
        rig.player.processMidiInput ("", on, sizeof (on));
        const auto audio = rig.renderBlocks (48);
        const auto frequency = measureFrequency (audio, rig.sampleRate, noteFrequency (c.note), 4096, 4096);
        ASSERT_GT (frequency, 0.0);
        EXPECT_NEAR (centsBetween (frequency, noteFrequency (c.note)), 0.0, 10.0);
    }
}

TEST (FactoryContent, TheClosedHatChokesTheOpenHat)
{
    // Each call builds its own rig, so the two runs differ only in whether the closed hat is
    // struck. Notes 46 and 42 are the General MIDI open and closed hi-hat.
    auto openHatLevelAfter = [] (bool closeIt)
    {
        PlayerRig rig;
        int32_t status = -1;
        rig.player.createTrack ("Drums", "", "VemoPads-HipHop", -1, &status);
        const uint8_t open[] = { 0x90, 46, 100 };
        rig.player.processMidiInput ("", open, sizeof (open));
        // Lets the open hat ring before the closed one arrives, so there is a sounding voice to
        // cut off.
        rig.renderBlocks (8);
        if (closeIt)
        {
            const uint8_t closed[] = { 0x90, 42, 100 };
            rig.player.processMidiInput ("", closed, sizeof (closed));
        }
        // 100 ms on, the closed hat itself has died away; only an unchoked open hat rings.
        rig.renderBlocks (24);
        return peakOf (rig.renderBlocks (8));
    };

    const auto ringing = openHatLevelAfter (false);
    const auto choked = openHatLevelAfter (true);
    // The open hat must still be audible here, or the comparison below would say nothing about
    // choking. A ringing peak of 0.04 then requires a choked peak below 0.01, a drop of about 12
    // dB.
    EXPECT_GT (ringing, 0.02f);
    EXPECT_LT (choked, ringing * 0.25f);
}
