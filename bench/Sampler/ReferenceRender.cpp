// Renders one fixed performance through the sampler and writes it as raw
// interleaved 32-bit float stereo, or compares it with such a file: a way to
// see how a change to the voices or the effects changes the sound.
//
//     zelo_sampler_reference_render OUT.f32 [REFERENCE.f32] [--effects] [--block N]
//
// With a reference, prints the largest difference and the difference's level
// against the reference's level in dB.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "Sampler/SampleLoader.h"
#include "Sampler/Sampler.h"

using namespace Zelo::Sampler;

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 6;

// Writes a saw with a sine at three times its frequency, peaking at no more than 0.4. The second
// channel's saw is 0.3% sharp, so the channels drift apart and a mix-up between them shows in the
// comparison. The writer is destroyed on return, which completes the file before it is loaded.
juce::File writeTone (const juce::File& folder, const juce::String& name, double frequency, int frames)
{
    juce::AudioBuffer<float> buffer (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const double phase = std::fmod (frequency * (1.0 + 0.003 * c) * i / rate, 1.0);
            buffer.setSample (c, i, (float) (0.3 * (phase * 2.0 - 1.0) + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * frequency * i / rate)));
        }
    const auto file = folder.getChildFile (name);
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

// Plays a fixed list of events into a new sampler and returns interleaved stereo. No input is
// random, so differences between two files come from the code or from the options; the same
// effects and block size should be used for both.
std::vector<float> render (bool effects, int blockSize)
{
    auto folder = juce::File::createTempFile ("zelo-reference-render");
    folder.createDirectory();
    Data::setSampleFolders ({ folder });
    writeTone (folder, "low.wav", 110.0, 3 * 48000);
    writeTone (folder, "high.wav", 440.0, 2 * 48000);

    auto sampler = std::make_shared<Data::Sampler>();
    Data::Patch::Ptr low (new Data::Patch (0.0));
    low->setSample (Data::loadSample ("low.wav", 0.0));
    // The patches split the keyboard between 59 and 60: notes 45, 48, 52 and 57 fall to the low
    // tone, 64, 69, 72 and 76 to the high one. The base notes match the tones' pitches, 45 being
    // 110 Hz and 69 being 440 Hz.
    low->noteMax.setIntValue (59);
    low->baseNote.setIntValue (45);
    low->loopStart.setIntValue (12000);
    low->loopLength.setIntValue (60000);
    low->loopCrossfadeDuration.setIntValue (8000);
    sampler->patchList.add (low);
    Data::Patch::Ptr high (new Data::Patch (0.0));
    high->setSample (Data::loadSample ("high.wav", 0.0));
    high->noteMin.setIntValue (60);
    high->baseNote.setIntValue (69);
    high->type.setIntValue (Data::Patch::playThrough);
    sampler->patchList.add (high);

    sampler->filterCutoff.setFloatValue (2500.0f);
    sampler->filterResonance.setFloatValue (1.5f);
    sampler->env1Attack.setFloatValue (0.01f);
    sampler->env1Release.setFloatValue (0.3f);
    sampler->lfo1Freq.setFloatValue (3.0f);
    sampler->lfo2Freq.setFloatValue (0.5f);
    sampler->reverbEnable.setIntValue (effects ? 1 : 0);
    sampler->delayEnable.setIntValue (effects ? 1 : 0);
    if (effects)
    {
        sampler->eqLowGain.setFloatValue (0.7f);
        sampler->eqHighGain.setFloatValue (0.4f);
        sampler->reverbSend.setFloatValue (0.3f);
        sampler->delaySend.setFloatValue (0.2f);
    }
    using Data::CurveAndRange;
    using Data::Voice;
    // The event list below drives the velocity, controller 1 and pitch bend sources, so a change
    // to any of these paths can reach the output.
    sampler->addModulation (false, Voice::lfo1Source, Voice::filterCutoffDestination, { CurveAndRange::linear, -800.0, 800.0 }, -1);
    sampler->addModulation (false, Voice::velocitySource, Voice::filterCutoffDestination, { CurveAndRange::exponential, 0.0, 3000.0 }, -1);
    sampler->addModulation (false, Voice::cc1Source, Voice::filterQDestination, { CurveAndRange::linear, 0.0, 3.0 }, -1);
    sampler->addModulation (false, Voice::pitchBendSource, Voice::pitchDestination, { CurveAndRange::linear, -200.0, 200.0 }, -1);
    sampler->addModulation (false, Voice::lfo2Source, Voice::pitchDestination, { CurveAndRange::linear, -15.0, 15.0 }, -1);
    sampler->prepare (rate);

    struct Event { int sample; juce::MidiMessage message; };
    std::vector<Event> events;
    const int notes[] = { 45, 52, 57, 64, 69, 72, 76, 48 };
    // Note-ons come 12007 samples apart, at velocities 40 to 117. The last is at 85049 and the
    // first note-off at 91001, so all eight keys are down together for a while. The last note-off,
    // at 177381, leaves over two seconds for releases and tails.
    for (int i = 0; i < 8; ++i)
    {
        events.push_back ({ 1000 + i * 12007, juce::MidiMessage::noteOn (1, notes[i], (juce::uint8) (40 + i * 11)) });
        events.push_back ({ 1000 + i * 12007 + 90001 + i * 333, juce::MidiMessage::noteOff (1, notes[i]) });
    }
    // The wheel swings 3000 around its centre of 8192, within the 14-bit range, and the modulo
    // keeps the controller within 0 to 127. The odd spacings put events at varying offsets inside
    // the blocks.
    for (int k = 0; k < 40; ++k)
    {
        events.push_back ({ 50000 + k * 2011, juce::MidiMessage::pitchWheel (1, 8192 + (int) (3000.0 * std::sin (k * 0.4))) });
        events.push_back ({ 60013 + k * 3001, juce::MidiMessage::controllerEvent (1, 1, (k * 13) % 128) });
    }

    const int frames = (int) rate * seconds;
    std::vector<float> out ((size_t) frames * 2);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += blockSize)
    {
        // The last block may be short: with 512-sample blocks, 288000 frames make 562 full blocks
        // and one of 256.
        const int n = std::min (blockSize, frames - start);
        midi.clear();
        // The list isn't sorted by time, so it is searched in full for each block. The half-open
        // range gives an event to exactly one block, with its position counted from the block's
        // start: sample 13007 lands at offset 207 of the block starting at 12800.
        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
                midi.addEvent (e.message, e.sample - start);
        block.clear();
        sampler->render (block, midi, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                out[(size_t) (start + i) * 2 + (size_t) c] = block.getSample (c, i);
    }

    // The sampler goes before the folder whose samples it plays, and the folder is unregistered
    // before it is deleted.
    sampler.reset();
    Data::setSampleFolders ({});
    folder.deleteRecursively();
    return out;
}
} // namespace

// The first bare argument is the output and a later one the reference. Returns 2 without an output
// path and 1 for an unusable reference; a difference in sound is printed but still returns 0.
int main (int argc, char** argv)
{
    const char* outPath = nullptr;
    const char* referencePath = nullptr;
    bool effects = false;
    int blockSize = 256;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--effects") == 0)
            effects = true;
        else if (std::strcmp (argv[i], "--block") == 0 && i + 1 < argc)
            blockSize = std::max (1, std::atoi (argv[++i]));
        else if (outPath == nullptr)
            outPath = argv[i];
        else
            referencePath = argv[i];
    }
    if (outPath == nullptr)
    {
        std::fprintf (stderr, "usage: %s OUT.f32 [REFERENCE.f32] [--effects] [--block N]\n", argv[0]);
        return 2;
    }

    const auto rendered = render (effects, blockSize);
    // Written before the reference is read, so giving the same path for both would compare the
    // render with itself.
    juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (outPath)).replaceWithData (rendered.data(), rendered.size() * sizeof (float));

    if (referencePath == nullptr)
        return 0;

    juce::MemoryBlock data;
    // The size check also keeps the loop below within the loaded data: six seconds of stereo
    // floats are 2304000 bytes, whatever the block size.
    if (! juce::File::getCurrentWorkingDirectory().getChildFile (referencePath).loadFileAsData (data) || data.getSize() != rendered.size() * sizeof (float))
    {
        std::fprintf (stderr, "reference missing or of another length\n");
        return 1;
    }
    const auto* reference = static_cast<const float*> (data.getData());
    double referenceEnergy = 0.0, differenceEnergy = 0.0, largest = 0.0;
    for (size_t i = 0; i < rendered.size(); ++i)
    {
        const double d = (double) rendered[i] - reference[i];
        referenceEnergy += (double) reference[i] * reference[i];
        differenceEnergy += d * d;
        largest = std::max (largest, std::abs (d));
    }
    // An energy ratio, so a difference at a thousandth of the reference's amplitude reads -60 dB.
    // Identical renders give -1000 instead of the logarithm of zero, and the floor avoids dividing
    // by zero when the reference is silent.
    const double level = differenceEnergy > 0.0 ? 10.0 * std::log10 (differenceEnergy / std::max (referenceEnergy, 1.0e-30)) : -1000.0;
    std::printf ("largest difference %.9g, difference level %.1f dB against the reference\n", largest, level);
    return 0;
}
