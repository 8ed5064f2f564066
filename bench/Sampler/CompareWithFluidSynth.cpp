// The sampler against FluidSynth, both in this process and timed over their
// render loops only: the same 16 held notes (MIDI 40, 42, ... 70, velocity
// 100) at 48 kHz in 256-frame blocks, dry and with effects, FluidSynth with
// its default (fourth-order) and with linear interpolation. The cases take
// turns round after round and each case's fastest round counts, so that a
// loaded machine slows a case only in the rounds it happens to be busy.
//
//     zelo_compare_with_fluidsynth [--seconds S] [--rounds R] [--program P]
//                                  [--font FILE.sf2]
//
// Every note keeps sounding to the end: FluidSynth's voice count after the
// last round must equal the count after the note-ons, and every sampler
// voice must still play; otherwise the figures would time dying voices and
// the program fails. The default preset (GM 48, the string ensemble) is
// stereo, two voices a note as the sampler's stereo sample is one, and loops
// its samples while the keys are held.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fluidsynth.h>

#include "HeldNotesSampler.h"
#include "Sampler/Voice.h"

using namespace Zelo::Sampler;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct Options
{
    double seconds = 10.0;
    int rounds = 7;
    int program = 48;
    std::string font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
};

double secondsOf (const std::function<void()>& work)
{
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
}

class HeldSampler
{
public:
    HeldSampler (const Bench::HeldNotesSampleFolder& folder, bool effects)
        : sampler (folder.makeSampler (rate, effects)), buffer (2, blockSize)
    {
        buffer.clear();
        sampler->render (buffer, Bench::heldNoteOns(), blockSize);
        renderBlocks (blockSize * 8); // past the attack, into the loop
        voicesAtStart = soundingVoices();
    }

    void renderBlocks (int frames)
    {
        const juce::MidiBuffer none;
        for (int done = 0; done < frames; done += blockSize)
        {
            buffer.clear();
            sampler->render (buffer, none, blockSize);
            sink += buffer.getSample (0, blockSize - 1);
        }
    }

    int soundingVoices()
    {
        int sounding = 0;
        for (int v = 0; v < Data::Sampler::voiceCount; ++v)
            if (auto* voice = sampler->getSamplerVoice (v); voice != nullptr && voice->playMode != Data::Voice::idle)
                ++sounding;
        return sounding;
    }

    int voicesAtStart = 0;
    float sink = 0.0f; // read back, so that no render can be left out

private:
    std::shared_ptr<Data::Sampler> sampler;
    juce::AudioBuffer<float> buffer;
};

class HeldFluidSynth
{
public:
    // A voice keeps the interpolation its channel had when it started: each
    // interpolation has a synthesiser of its own, set before the note-ons.
    HeldFluidSynth (const Options& options, int interpolation) : left ((size_t) blockSize), right ((size_t) blockSize)
    {
        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", rate);
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        fluid_settings_setint (settings, "synth.reverb.active", 1);
        fluid_settings_setint (settings, "synth.chorus.active", 1);
        synth = new_fluid_synth (settings);
        if (synth == nullptr || fluid_synth_sfload (synth, options.font.c_str(), 1) == FLUID_FAILED)
        {
            std::fprintf (stderr, "FluidSynth could not load %s\n", options.font.c_str());
            std::exit (1);
        }
        fluid_synth_set_interp_method (synth, -1, interpolation);
        fluid_synth_program_change (synth, 0, options.program);
        for (int i = 0; i < Bench::heldNoteCount; ++i)
            fluid_synth_noteon (synth, 0, Bench::heldNote (i), 100);
        renderBlocks (blockSize * 8);
        voicesAtStart = fluid_synth_get_active_voice_count (synth);
    }

    ~HeldFluidSynth()
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

    void setEffects (bool effects)
    {
        fluid_synth_reverb_on (synth, -1, effects ? 1 : 0);
        fluid_synth_chorus_on (synth, -1, effects ? 1 : 0);
    }

    void renderBlocks (int frames)
    {
        for (int done = 0; done < frames; done += blockSize)
        {
            fluid_synth_write_float (synth, blockSize, left.data(), 0, 1, right.data(), 0, 1);
            sink += left[(size_t) blockSize - 1];
        }
    }

    int activeVoices() const { return fluid_synth_get_active_voice_count (synth); }

    int voicesAtStart = 0;
    float sink = 0.0f;

private:
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::vector<float> left, right;
};

Options parse (int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string name = argv[i];
        if (name == "--seconds")
            options.seconds = std::max (0.5, std::atof (argv[i + 1]));
        else if (name == "--rounds")
            options.rounds = std::max (1, std::atoi (argv[i + 1]));
        else if (name == "--program")
            options.program = std::clamp (std::atoi (argv[i + 1]), 0, 127);
        else if (name == "--font")
            options.font = argv[i + 1];
        else
        {
            std::fprintf (stderr, "unknown option %s\n", argv[i]);
            std::exit (2);
        }
    }
    return options;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    const int frames = (int) (options.seconds * rate / blockSize) * blockSize;
    const double noteSamples = (double) Bench::heldNoteCount * frames;

    Bench::HeldNotesSampleFolder folder (rate);
    HeldSampler dry (folder, false), wet (folder, true);
    if (dry.voicesAtStart != Bench::heldNoteCount || wet.voicesAtStart != Bench::heldNoteCount)
    {
        std::fprintf (stderr, "the sampler sounds %d and %d voices for %d notes: its sample was not written or read\n",
                      dry.voicesAtStart, wet.voicesAtStart, Bench::heldNoteCount);
        return 1;
    }
    HeldFluidSynth fluid (options, FLUID_INTERP_DEFAULT), linearFluid (options, FLUID_INTERP_LINEAR);
    if (fluid.voicesAtStart < Bench::heldNoteCount || linearFluid.voicesAtStart != fluid.voicesAtStart)
    {
        std::fprintf (stderr, "FluidSynth preset %d sounds %d voices for %d notes\n", options.program, fluid.voicesAtStart,
                      Bench::heldNoteCount);
        return 1;
    }

    struct Case
    {
        const char* name;
        std::function<void()> run;
        double best = std::numeric_limits<double>::infinity();
    };
    std::vector<Case> cases {
        { "sampler dry", [&] { dry.renderBlocks (frames); } },
        { "fluidsynth dry, default interpolation",
          [&] { fluid.setEffects (false); fluid.renderBlocks (frames); } },
        { "fluidsynth dry, linear interpolation",
          [&] { linearFluid.setEffects (false); linearFluid.renderBlocks (frames); } },
        { "sampler with equaliser, reverb and delay", [&] { wet.renderBlocks (frames); } },
        { "fluidsynth with reverb and chorus, default interpolation",
          [&] { fluid.setEffects (true); fluid.renderBlocks (frames); } },
        { "fluidsynth with reverb and chorus, linear interpolation",
          [&] { linearFluid.setEffects (true); linearFluid.renderBlocks (frames); } },
    };

    for (int round = 0; round < options.rounds; ++round)
        for (auto& c : cases)
            c.best = std::min (c.best, secondsOf (c.run));

    const int fluidVoicesAtEnd = std::min (fluid.activeVoices(), linearFluid.activeVoices());
    const int samplerVoicesAtEnd = std::min (dry.soundingVoices(), wet.soundingVoices());
    std::printf ("16 held notes, %.1f s at 48 kHz a round, fastest of %d alternated rounds (machine load %s)\n",
                 frames / rate, options.rounds,
                 juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).toRawUTF8());
    std::printf ("FluidSynth preset %d: %d voices after the note-ons, %d after the last round; sampler voices sounding: %d\n",
                 options.program, fluid.voicesAtStart, fluidVoicesAtEnd, samplerVoicesAtEnd);
    for (const auto& c : cases)
        std::printf ("  %-58s %7.2f ns per note-sample\n", c.name, c.best * 1.0e9 / noteSamples);

    const auto ratio = [&] (int sampler, int other) { return cases[(size_t) sampler].best / cases[(size_t) other].best; };
    std::printf ("sampler / fluidsynth (below 1: the sampler is faster)\n");
    std::printf ("  dry:          %.3f of default interpolation, %.3f of linear\n", ratio (0, 1), ratio (0, 2));
    std::printf ("  with effects: %.3f of default interpolation, %.3f of linear\n", ratio (3, 4), ratio (3, 5));
    std::printf ("(sinks %g %g %g)\n", (double) dry.sink, (double) wet.sink, (double) (fluid.sink + linearFluid.sink));

    if (fluidVoicesAtEnd != fluid.voicesAtStart || samplerVoicesAtEnd != Bench::heldNoteCount)
    {
        std::fprintf (stderr, "%s voices ended during the rounds: the figures time dying notes\n",
                      samplerVoicesAtEnd != Bench::heldNoteCount ? "sampler" : "FluidSynth");
        return 1;
    }
    return 0;
}
