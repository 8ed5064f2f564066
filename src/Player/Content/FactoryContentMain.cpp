// Writes the factory content into a resources folder: synthesised samples in
// "Samples" and, in "Presets", one ".preset" per instrument with its sampler
// state (".samplerpreset", written by the sampler's own state writer).
//
//     zelo_make_factory_content <resources folder>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include "Player/Content/SampleSynthesis.h"
#include "Sampler/Patch.h"
#include "Sampler/Processor.h"
#include "Sampler/Sample.h"
#include "Sampler/SampleLoader.h"
#include "Sampler/Sampler.h"

namespace Zelo::Player::Content
{
namespace
{
using Sampler::Data::Patch;

// One sample on a range of keys, both ends included, with the values writeState copies into a
// sampler patch.
struct Zone
{
    std::string sample;  // file name in Samples
    int noteMin = 0;
    int noteMax = 127;
    int baseNote = 60;
    int type = Patch::playThrough;
    int pitchMode = 0;
    int chokeGroup = 0;
    // Borrowed from the map of samples in run, which must outlive the zone. It supplies the loop
    // values; null means that all three are 0.
    const SynthesisedSample* source = nullptr;
};

// Settings for a whole sampler state rather than for one zone. The sounds in run set only what
// differs, so changing a default here changes every sound that leaves that field alone.
struct SoundSettings
{
    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.25f;
    float cutoff = 16000.0f;
    float resonance = 0.7f;
    float reverbSend = 0.0f;
    float delaySend = 0.0f;
    float delayTime = 0.375f;
    // Also makes writeState set a fixed pair of input and output gains.
    bool distortion = false;
    float outputGain = 0.0f;
};

// The content of one ".preset" file. Several presets may name the same state and differ only in
// file name or options.
struct PresetSpec
{
    std::string name;
    // Given without the extension. It has to equal the name of a StateSpec in run; the two lists
    // are matched by hand.
    std::string state;  // name of the ".samplerpreset"
    // Being a map, it writes the options in the order of their names, not in the order they were
    // listed.
    std::map<std::string, std::string> options;
};

bool writeWav (const juce::File& file, const SynthesisedSample& sample)
{
    // A FileOutputStream starts at the end of an existing file, so an older sample has to go first
    // or the new one would be appended to it.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (new juce::FileOutputStream (file));
    if (static_cast<juce::FileOutputStream*> (stream.get())->failedToOpen())
        return false;
    juce::WavAudioFormat format;
    // The writer takes over the stream only if it is created, so the unique_ptr keeps it until
    // then and frees it on the early return.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream.get(), sample.sampleRate, juce::AudioChannelSet::stereo(), sample.bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    // From here the writer deletes the stream; keeping it in the unique_ptr as well would delete
    // it twice.
    stream.release();
    // The writer is destroyed on return, which completes the WAV header and closes the file before
    // any patch loads it.
    return writer->writeFromAudioSampleBuffer (sample.audio, 0, sample.audio.getNumSamples());
}

// Fills a real sampler Processor with one patch per zone and saves what it reports as its state,
// so the files follow the sampler's own format when that changes. The WAV files must be on disk by
// now, because each patch is given its sample from the samples folder.
bool writeState (const juce::File& file, const std::vector<Zone>& zones, const SoundSettings& sound,
                 const juce::File& samples)
{
    Sampler::Processor processor;
    auto sampler = processor.getSampler();
    constexpr double rate = 44100.0;

    for (const auto& zone : zones)
    {
        Patch::Ptr patch (new Patch (rate));
        patch->setSample (Sampler::Data::makeSample (Sampler::Data::sampleLoader(), samples.getChildFile (zone.sample), rate));
        patch->noteMin.setIntValue (zone.noteMin);
        patch->noteMax.setIntValue (zone.noteMax);
        patch->baseNote.setIntValue (zone.baseNote);
        patch->type.setIntValue (zone.type);
        patch->pitchMode.setIntValue (zone.pitchMode);
        patch->chokeGroup.setIntValue (zone.chokeGroup);
        const auto* source = zone.source;
        // Loop points belong to the sample and not to the zone, so the states built on the same
        // wave all loop alike.
        patch->loopStart.setIntValue (source != nullptr ? source->loopStart : 0);
        patch->loopLength.setIntValue (source != nullptr ? source->loopLength : 0);
        patch->loopCrossfadeDuration.setIntValue (source != nullptr ? source->loopCrossfade : 0);
        sampler->patchList.add (patch);
    }

    sampler->env1Attack.setFloatValue (sound.attack);
    sampler->env1Decay.setFloatValue (sound.decay);
    sampler->env1Sustain.setFloatValue (sound.sustain);
    sampler->env1Release.setFloatValue (sound.release);
    sampler->filterCutoff.setFloatValue (sound.cutoff);
    sampler->filterResonance.setFloatValue (sound.resonance);
    sampler->reverbSend.setFloatValue (sound.reverbSend);
    sampler->delaySend.setFloatValue (sound.delaySend);
    sampler->delayTime.setFloatValue (sound.delayTime);
    sampler->distoEnable.setIntValue (sound.distortion ? 1 : 0);
    // Without distortion both gains keep the values a new sampler starts with.
    if (sound.distortion)
    {
        sampler->distoInputGain.setFloatValue (12.0f);
        sampler->distoOutputGain.setFloatValue (-10.0f);
    }
    sampler->outputGain.setFloatValue (sound.outputGain);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // An empty state counts as a failure and never reaches the file. replaceWithData goes through
    // a temporary file, so a failed write leaves an older state in place.
    return state.getSize() > 0 && file.replaceWithData (state.getData(), state.getSize());
}

// Writes a PRESET root with one INSTRUMENT, which names the sampler state, and one OPTION per
// entry. "Area-Space" thus gets the instrument name "SpaceWave" and a single option, "effect" with
// the value "reverb".
bool writePreset (const juce::File& file, const PresetSpec& spec)
{
    juce::XmlElement root ("PRESET");
    auto* instrument = root.createNewChildElement ("INSTRUMENT");
    instrument->setAttribute ("type", "zelosampler");
    instrument->setAttribute ("name", juce::String (spec.state));
    for (const auto& option : spec.options)
    {
        auto* element = root.createNewChildElement ("OPTION");
        element->setAttribute ("name", juce::String (option.first));
        element->setAttribute ("value", juce::String (option.second));
    }
    return root.writeTo (file);
}

// Works in a fixed order: folders, samples, sampler states, presets. The states need the finished
// WAV files, and their zones point into the map of samples, so that map has to stay alive until
// the last state is written. The first failure ends the run with 1, and files written before it
// stay.
int run (const juce::File& resources)
{
    const auto samples = resources.getChildFile ("Samples");
    const auto presets = resources.getChildFile ("Presets");
    // An existing folder counts as success, so the content can be written again over an earlier
    // run.
    if (! samples.createDirectory() || ! presets.createDirectory())
    {
        std::fprintf (stderr, "Couldn't create %s\n", resources.getFullPathName().toRawUTF8());
        return 1;
    }

    // Every sample, by file name.
    std::map<std::string, SynthesisedSample> made;
    made["Kick.wav"] = makeKick();
    made["Snare.wav"] = makeSnare();
    made["HatClosed.wav"] = makeClosedHat();
    made["HatOpen.wav"] = makeOpenHat();
    made["Clap.wav"] = makeClap();
    made["TomLow.wav"] = makeTom (41, 98.0);
    made["TomHigh.wav"] = makeTom (45, 147.0);
    made["Rim.wav"] = makeRim();
    // The note becomes part of the file name. The lists given to bands further down must use the
    // same notes, or zoneOf won't find the sample.
    for (int note : { 48, 60, 72 })
    {
        made["Pluck" + std::to_string (note) + ".wav"] = makePluck (note);
        made["SynthPluck" + std::to_string (note) + ".wav"] = makeSynthPluck (note);
    }
    for (int note : { 40, 52, 64 })
        made["GuitarClean" + std::to_string (note) + ".wav"] = makeCleanGuitar (note);
    made["Wave48.wav"] = makeLoopedWave (48);

    for (const auto& entry : made)
    {
        if (! writeWav (samples.getChildFile (entry.first), entry.second))
        {
            std::fprintf (stderr, "Couldn't write sample %s\n", entry.first.c_str());
            return 1;
        }
    }

    // Comes once the files exist and before writeState makes its first patch, so that the sampler
    // is pointed at the folder just written.
    Sampler::Data::setSampleFolders ({ samples });

    auto zoneOf = [&made] (const std::string& file, int noteMin, int noteMax, int type, int pitchMode)
    {
        Zone zone;
        zone.sample = file;
        // The pointer stays valid because a std::map doesn't move its elements. at() throws on a
        // misspelt name, where operator[] would quietly add an empty sample.
        zone.source = &made.at (file);
        // Taken from the sample and not from the key range, so a drum sample used on two pads has
        // the same base note on both.
        zone.baseNote = zone.source->baseNote;
        zone.noteMin = noteMin;
        zone.noteMax = noteMax;
        zone.type = type;
        zone.pitchMode = pitchMode;
        return zone;
    };

    // The drum kit answers the twelve pad notes 36-47 in every octave (the
    // pads can be shifted by octaves); hats share a choke group, so the
    // closed hat cuts the open one.
    const std::vector<std::pair<int, std::string>> pads {
        { 36, "Kick.wav" }, { 37, "Rim.wav" }, { 38, "Snare.wav" }, { 39, "Clap.wav" },
        { 40, "Snare.wav" }, { 41, "TomLow.wav" }, { 42, "HatClosed.wav" }, { 43, "TomLow.wav" },
        { 44, "HatClosed.wav" }, { 45, "TomHigh.wav" }, { 46, "HatOpen.wav" }, { 47, "TomHigh.wav" } };
    std::vector<Zone> kit;
    for (const auto& pad : pads)
    {
        // Lowest and highest note are the same, so each pad is a zone of one key. A sample on two
        // pads, such as the snare on 38 and 40, makes two zones.
        auto zone = zoneOf (pad.second, pad.first, pad.first, Patch::oneShot, 2);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It puts pads 42, 44 and 46 in group 1.
        if (pad.second.rfind ("Hat", 0) == 0)
            zone.chokeGroup = 1;
        kit.push_back (zone);
    }

    // Tonal instruments: one sample per octave band, the band spanning the keyboard.
    auto bands = [&zoneOf] (const std::string& stem, std::vector<int> notes, int type)
    {
        std::vector<Zone> zones;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            // The border lies halfway between neighbouring notes. For 48, 60, 72 the zones are
            // 0-54, 55-66 and 67-127.
            const int low = i == 0 ? 0 : (notes[i - 1] + notes[i]) / 2 + 1;
            // The same midpoint as the next zone's low end but without the + 1, so zones meet with
            // no gap and no shared key. The notes must be given in rising order.
            const int high = i + 1 == notes.size() ? 127 : (notes[i] + notes[i + 1]) / 2;
            zones.push_back (zoneOf (stem + std::to_string (notes[i]) + ".wav", low, high, type, 0));
        }
        return zones;
    };

    // Output gains: the samples peak near -2 dBFS, and the master bus adds
    // makeup gain before its limiter. Each instrument leaves room, so that
    // alone at full volume it stays below the limiter's ceiling and a song
    // of three of them peaks a few dB below it; the chord instruments, whose
    // notes sound together, leave the most.
    SoundSettings drums;
    drums.cutoff = 19000.0f;
    drums.release = 0.3f;
    drums.reverbSend = 0.05f;
    drums.outputGain = -8.0f;

    SoundSettings guitar;
    guitar.cutoff = 12000.0f;
    guitar.release = 0.35f;
    guitar.reverbSend = 0.1f;
    guitar.outputGain = -14.0f;  // its resonant body peaks 5 dB above the sample's level

    SoundSettings synthPluck;
    synthPluck.cutoff = 9000.0f;
    synthPluck.release = 0.3f;
    synthPluck.delaySend = 0.12f;
    synthPluck.outputGain = -12.0f;

    SoundSettings wave;
    wave.attack = 0.02f;
    wave.release = 0.6f;
    wave.cutoff = 7000.0f;
    wave.reverbSend = 0.15f;
    wave.outputGain = -6.0f;

    // A copy, so later changes to wave reach this sound too; only the reverb send differs, 0.45
    // instead of 0.15.
    SoundSettings space = wave;
    space.reverbSend = 0.45f;

    // Starts from the defaults and not from synthPluck, so changes to that sound don't reach this
    // one.
    SoundSettings echo;
    echo.cutoff = 10000.0f;
    echo.release = 0.4f;
    echo.delaySend = 0.35f;
    echo.outputGain = -12.0f;

    SoundSettings drive = synthPluck;
    drive.distortion = true;
    // Clears the 0.12 that came with the copy of synthPluck, leaving distortion as this sound's
    // only effect.
    drive.delaySend = 0.0f;

    // Keeps the attack, release and output gain of wave, while the cutoff falls from 7000 to 2500
    // and the resonance rises from the default 0.7 to 4.
    SoundSettings sweep = wave;
    sweep.cutoff = 2500.0f;
    sweep.resonance = 4.0f;
    sweep.reverbSend = 0.1f;

    struct StateSpec
    {
        std::string name;
        std::vector<Zone> zones;
        SoundSettings sound;
    };
    // Zones and sounds are copied into this list, so every setting above has to be final here.
    // SynthWave, SpaceWave and SweepWave play the same sample and differ only in their sound, as
    // do SynthPluck and DrivePluck.
    const std::vector<StateSpec> states {
        { "HipHopKit", kit, drums },
        { "GuitarClean", bands ("GuitarClean", { 40, 52, 64 }, Patch::playThrough), guitar },
        { "SynthPluck", bands ("SynthPluck", { 48, 60, 72 }, Patch::playThrough), synthPluck },
        { "SynthWave", { zoneOf ("Wave48.wav", 0, 127, Patch::looped, 0) }, wave },
        { "SpaceWave", { zoneOf ("Wave48.wav", 0, 127, Patch::looped, 0) }, space },
        { "EchoPluck", bands ("Pluck", { 48, 60, 72 }, Patch::playThrough), echo },
        { "DrivePluck", bands ("SynthPluck", { 48, 60, 72 }, Patch::playThrough), drive },
        { "SweepWave", { zoneOf ("Wave48.wav", 0, 127, Patch::looped, 0) }, sweep },
    };
    for (const auto& state : states)
    {
        if (! writeState (presets.getChildFile (state.name + ".samplerpreset"), state.zones, state.sound, samples))
        {
            std::fprintf (stderr, "Couldn't write sampler state %s\n", state.name.c_str());
            return 1;
        }
    }

    const std::map<std::string, std::string> none;
    // A preset with these options states that glissando is off, whereas one with the empty map
    // above has no OPTION element at all.
    const std::map<std::string, std::string> keys { { "glissando", "false" } };
    const std::map<std::string, std::string> strings { { "glissando", "true" }, { "bending", "medium" } };
    // Thirteen presets share the eight states above. The three on SynthPluck, for instance, have
    // the same content under different file names. The last four name the effect that their
    // state's sound brings out: reverb send, delay send, distortion or filter.
    const std::vector<PresetSpec> presetSpecs {
        { "Pads-HipHop", "HipHopKit", none },
        { "VemoPads-HipHop", "HipHopKit", none },
        { "Lirado-GuitarClean", "GuitarClean", strings },
        { "VemoLirado-GuitarClean", "GuitarClean", strings },
        { "Synth-SynthPluck", "SynthPluck", keys },
        { "KV-SynthPluck", "SynthPluck", keys },
        { "VemoKeys-SynthPluck", "SynthPluck", keys },
        { "Tonvex-SynthWave", "SynthWave", keys },
        { "VemoTonvex-SynthWave", "SynthWave", keys },
        { "Area-Space", "SpaceWave", { { "effect", "reverb" } } },
        { "Orbelle-Echo", "EchoPluck", { { "effect", "delay" } } },
        { "Lanetto-Drive", "DrivePluck", { { "effect", "distortion" } } },
        { "Cirvo-Sweep", "SweepWave", { { "effect", "filter" } } },
    };
    for (const auto& preset : presetSpecs)
    {
        if (! writePreset (presets.getChildFile (preset.name + ".preset"), preset))
        {
            std::fprintf (stderr, "Couldn't write preset %s\n", preset.name.c_str());
            return 1;
        }
    }
    return 0;
}
} // namespace
} // namespace Zelo::Player::Content

// The exit code is 2 for wrong arguments, 1 when something could not be written and 0 when all
// files are there.
int main (int argc, char** argv)
{
    // The count is tested first, so argv[1] exists when it is read. juce::File expects an absolute
    // path, hence the second test.
    if (argc != 2 || ! juce::File::isAbsolutePath (argv[1]))
    {
        std::fprintf (stderr, "usage: zelo_make_factory_content <absolute resources folder>\n");
        return 2;
    }
    // Keeps JUCE's message system running while run creates sampler processors, and shuts it down
    // only after run has returned and they are gone.
    const juce::ScopedJuceInitialiser_GUI framework;
    return Zelo::Player::Content::run (juce::File (argv[1]));
}
