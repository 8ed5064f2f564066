#include "Player/Content/SampleSynthesis.h"

#include <cmath>
#include <cstdint>

namespace Zelo::Player::Content
{

namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float peakLevel = 0.79f;  // about -2 dBFS

// A small fixed-seed generator: the standard library's distributions differ
// between implementations, this does not.
class Noise
{
public:
    explicit Noise (uint32_t seed) : state (seed != 0 ? seed : 1u) {}

    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) ((double) state / 4294967295.0 * 2.0 - 1.0);
    }

private:
    uint32_t state;
};

SynthesisedSample makeBuffer (double seconds, double rate = 44100.0)
{
    SynthesisedSample result;
    result.sampleRate = rate;
    result.audio.setSize (2, (int) std::ceil (seconds * rate));
    result.audio.clear();
    return result;
}

// Scales to the common peak and copies the left channel to the right.
void finish (SynthesisedSample& s)
{
    auto* left = s.audio.getWritePointer (0);
    const int n = s.audio.getNumSamples();
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (left[i]));
    if (peak > 0.0f)
        juce::FloatVectorOperations::multiply (left, peakLevel / peak, n);
    s.audio.copyFrom (1, 0, left, n);
}

// A short fade at the start and end: no file begins or ends with a step.
void softenEdges (SynthesisedSample& s, int attack = 16, int release = 64)
{
    auto* data = s.audio.getWritePointer (0);
    const int n = s.audio.getNumSamples();
    for (int i = 0; i < attack && i < n; ++i)
        data[i] *= (float) i / (float) attack;
    for (int i = 0; i < release && i < n; ++i)
        data[n - 1 - i] *= (float) i / (float) release;
}

// One-pole high-pass of noise for the metallic sounds.
void addHighNoise (SynthesisedSample& s, uint32_t seed, double decaySeconds, float amount)
{
    Noise noise (seed);
    auto* data = s.audio.getWritePointer (0);
    float previous = 0.0f;
    for (int i = 0; i < s.audio.getNumSamples(); ++i)
    {
        const double t = i / s.sampleRate;
        const float white = noise.next();
        const float high = white - previous;
        previous = white;
        data[i] += amount * high * (float) std::exp (-t / decaySeconds);
    }
}
} // namespace

double noteFrequency (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

SynthesisedSample makeKick()
{
    auto s = makeBuffer (0.6);
    s.baseNote = 36;
    auto* data = s.audio.getWritePointer (0);
    double phase = 0.0;
    for (int i = 0; i < s.audio.getNumSamples(); ++i)
    {
        const double t = i / s.sampleRate;
        const double frequency = 48.0 + 110.0 * std::exp (-t / 0.035);
        phase += twoPi * frequency / s.sampleRate;
        data[i] = (float) (std::sin (phase) * std::exp (-t / 0.22));
    }
    softenEdges (s, 4);
    finish (s);
    return s;
}

SynthesisedSample makeSnare()
{
    auto s = makeBuffer (0.4);
    s.baseNote = 38;
    auto* data = s.audio.getWritePointer (0);
    Noise noise (0x5eed0001u);
    for (int i = 0; i < s.audio.getNumSamples(); ++i)
    {
        const double t = i / s.sampleRate;
        const double body = std::sin (twoPi * 185.0 * t) * std::exp (-t / 0.06);
        const double rattle = noise.next() * std::exp (-t / 0.09);
        data[i] = (float) (0.6 * body + 0.7 * rattle);
    }
    softenEdges (s, 4);
    finish (s);
    return s;
}

SynthesisedSample makeClosedHat()
{
    auto s = makeBuffer (0.12);
    s.baseNote = 42;
    addHighNoise (s, 0x5eed0002u, 0.025, 1.0f);
    softenEdges (s, 4);
    finish (s);
    return s;
}

SynthesisedSample makeOpenHat()
{
    auto s = makeBuffer (0.8);
    s.baseNote = 46;
    addHighNoise (s, 0x5eed0003u, 0.22, 1.0f);
    softenEdges (s, 4);
    finish (s);
    return s;
}

SynthesisedSample makeClap()
{
    auto s = makeBuffer (0.45);
    s.baseNote = 39;
    auto* data = s.audio.getWritePointer (0);
    Noise noise (0x5eed0004u);
    float previous = 0.0f;
    for (int i = 0; i < s.audio.getNumSamples(); ++i)
    {
        const double t = i / s.sampleRate;
        // Three quick hand claps, then the room.
        double envelope = std::exp (-t / 0.11) * 0.6;
        for (int clap = 0; clap < 3; ++clap)
        {
            const double start = clap * 0.011;
            if (t >= start)
                envelope += std::exp (-(t - start) / 0.006);
        }
        const float white = noise.next();
        const float band = white - 0.6f * previous;
        previous = white;
        data[i] = (float) (band * envelope);
    }
    softenEdges (s, 4);
    finish (s);
    return s;
}

SynthesisedSample makeTom (int note, double frequency)
{
    auto s = makeBuffer (0.7);
    s.baseNote = note;
    auto* data = s.audio.getWritePointer (0);
    double phase = 0.0;
    for (int i = 0; i < s.audio.getNumSamples(); ++i)
    {
        const double t = i / s.sampleRate;
        phase += twoPi * frequency * (1.0 + 0.3 * std::exp (-t / 0.04)) / s.sampleRate;
        data[i] = (float) (std::sin (phase) * std::exp (-t / 0.2));
    }
    softenEdges (s, 4);
    finish (s);
    return s;
}

SynthesisedSample makeRim()
{
    auto s = makeBuffer (0.1);
    s.baseNote = 37;
    auto* data = s.audio.getWritePointer (0);
    for (int i = 0; i < s.audio.getNumSamples(); ++i)
    {
        const double t = i / s.sampleRate;
        data[i] = (float) ((std::sin (twoPi * 820.0 * t) + 0.5 * std::sin (twoPi * 1660.0 * t)) * std::exp (-t / 0.012));
    }
    addHighNoise (s, 0x5eed0005u, 0.004, 0.4f);
    softenEdges (s, 2);
    finish (s);
    return s;
}

namespace
{
// Harmonic partials with their own decay; exact pitch at every harmonic.
SynthesisedSample additiveTone (int note, double seconds, double rate, int partials, double decay,
                                double brightness, double (*amplitude) (int))
{
    auto s = makeBuffer (seconds, rate);
    s.baseNote = note;
    s.tuned = true;
    const double f0 = noteFrequency (note);
    auto* data = s.audio.getWritePointer (0);
    for (int k = 1; k <= partials; ++k)
    {
        const double frequency = f0 * k;
        if (frequency > rate * 0.45)
            break;
        const double a = amplitude (k);
        const double tau = decay / (1.0 + brightness * (k - 1));
        for (int i = 0; i < s.audio.getNumSamples(); ++i)
        {
            const double t = i / rate;
            data[i] += (float) (a * std::sin (twoPi * frequency * t) * std::exp (-t / tau));
        }
    }
    softenEdges (s, 32, 512);
    finish (s);
    return s;
}
} // namespace

SynthesisedSample makePluck (int note)
{
    return additiveTone (note, 1.6, 44100.0, 16, 0.9, 0.6, [] (int k) { return 1.0 / k; });
}

SynthesisedSample makeCleanGuitar (int note)
{
    auto s = additiveTone (note, 2.5, 48000.0, 20, 1.6, 0.35, [] (int k)
    {
        // A pick near the bridge: the lower harmonics strongest, a soft dip at the fifth.
        return (k % 5 == 0 ? 0.3 : 1.0) / std::pow ((double) k, 1.2);
    });
    s.bitsPerSample = 24;
    return s;
}

SynthesisedSample makeSynthPluck (int note)
{
    return additiveTone (note, 1.2, 44100.0, 40, 0.6, 1.2, [] (int k) { return 1.0 / k; });
}

SynthesisedSample makeLoopedWave (int note)
{
    constexpr double rate = 44100.0;
    constexpr int periods = 120;
    const double target = noteFrequency (note);
    // The loop holds a whole number of periods: the fundamental is nudged by
    // less than half a sample over the loop (far below a cent).
    const int loopLength = (int) std::lround (periods * rate / target);
    const double f0 = periods * rate / loopLength;
    const double beat = rate / loopLength;  // the side voices drift one cycle per loop

    auto s = makeBuffer (3.0 * loopLength / rate, rate);
    s.baseNote = note;
    s.tuned = true;
    s.loopStart = loopLength;
    s.loopLength = loopLength;
    s.loopCrossfade = 1024;

    auto* data = s.audio.getWritePointer (0);
    for (int i = 0; i < s.audio.getNumSamples(); ++i)
    {
        const double t = i / rate;
        double value = 0.0;
        // Harmonics falling as 1/k up to the 12th (a band-limited saw): a low
        // note's fundamental is below what small speakers play, so its
        // second to sixth harmonics carry it there.
        for (int k = 1; k <= 12; ++k)
        {
            const double level = 1.0 / k;
            value += level * std::sin (twoPi * f0 * k * t);
            // Two quieter voices a drift above and below: a slow chorus
            // around the note, whose mean pitch stays the note's.
            value += 0.25 * level * std::sin (twoPi * (f0 * k + beat) * t);
            value += 0.25 * level * std::sin (twoPi * (f0 * k - beat) * t);
        }
        // Swells in over the first loop length, then stays level.
        const double swell = i < loopLength ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / loopLength) : 1.0;
        data[i] = (float) (value * swell);
    }
    softenEdges (s, 1, 512);
    finish (s);
    return s;
}

} // namespace Zelo::Player::Content
