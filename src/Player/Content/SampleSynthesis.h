#pragma once

// The factory samples, synthesised: every sound is a pure function of its
// settings (noise comes from a fixed-seed generator), so the content is the
// same on every build.

#include <juce_audio_basics/juce_audio_basics.h>

namespace Zelo::Player::Content
{

struct SynthesisedSample
{
    juce::AudioBuffer<float> audio;  // stereo
    double sampleRate = 44100.0;
    int bitsPerSample = 16;
    int baseNote = 60;  // the note the audio sounds at (drums: their pad)
    bool tuned = false;
    // Loop of a sustaining sound, in samples of the file; length 0: none.
    int loopStart = 0;
    int loopLength = 0;
    int loopCrossfade = 0;
};

double noteFrequency (int note);

SynthesisedSample makeKick();
SynthesisedSample makeSnare();
SynthesisedSample makeClosedHat();
SynthesisedSample makeOpenHat();
SynthesisedSample makeClap();
SynthesisedSample makeTom (int note, double frequency);
SynthesisedSample makeRim();

// A plucked string: harmonics that decay the faster the higher they are.
SynthesisedSample makePluck (int note);
// A clean electric guitar-like tone at 48 kHz, 24 bits.
SynthesisedSample makeCleanGuitar (int note);
// A bright synth pluck: a band-limited saw whose upper harmonics close fast.
SynthesisedSample makeSynthPluck (int note);
// A sustaining wave whose partials all repeat over the loop, so the loop is
// seamless and starts and ends on zero crossings.
SynthesisedSample makeLoopedWave (int note);

} // namespace Zelo::Player::Content
