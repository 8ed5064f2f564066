/*
 * Feeds each input sample into a circular line per channel, together with the filtered echo read
 * from that line, and mixes the same echo into the output. prepare must succeed before process or
 * skip do anything. process cuts a block into pieces, and processPiece takes each piece through
 * read positions, interpolated reads, filterLoop, line writes and output mix. The write indices
 * move on only at the end of a piece, so positions inside it count from the index at its start.
 * The framework's filter objects only hold coefficients; the running states live in lowPassState
 * and highPassState.
 */
#include "Sampler/Effects/StereoDelay.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZELO_DELAY_SSE 1
#else
 #define ZELO_DELAY_SSE 0
#endif

namespace Zelo::Sampler
{

namespace
{
using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Single-precision constant of the time glide, applied in double arithmetic.
constexpr double timeGlide = static_cast<double> (0.0001f);

// Rounds to the nearest sample, then up to a power of two: 5 s at 44100 Hz is 220500 samples and
// gives 262144. A product of zero or less gives 1.
std::int32_t lineLengthFor (double rate, double seconds)
{
    const auto wanted = static_cast<std::int64_t> (std::floor (rate * seconds + 0.5));
    std::int64_t length = 1;
    while (length < wanted)
        length <<= 1;
    return static_cast<std::int32_t> (length);
}
} // namespace

StereoDelay::StereoDelay()
{
    // Each filter gets a coefficient object of its own, set to pass its input unchanged; the
    // update methods later overwrite it through the pointer.
    for (auto* filter : { &highPass[0], &highPass[1], &lowPass[0], &lowPass[1] })
    {
        // Second-order from the start: a filter whose order changes reallocates
        // its state on the next sample.
        filter->coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        filter->reset();
    }
}

// The upper bound is kept at 1 or more so that the range cannot turn inside out at very low rates.
// NaN has to be caught before the limiter, whose comparisons it would slip through. At 44100 Hz
// the bound is 19845, so 22050 becomes 19845.
float StereoDelay::safeCutoff (float frequency, double rate) noexcept
{
    const auto highest = juce::jmax (1.0f, static_cast<float> (rate * 0.45));
    if (! std::isfinite (frequency))
        return highest;
    return juce::jlimit (1.0f, highest, frequency);
}

bool StereoDelay::prepare (double rate)
{
    // Written as a negated comparison so that NaN, which fails every comparison, is refused as
    // well.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return false;

    // Has to be stored before the filter updates below, which read it. The filter states are not
    // touched here; reset clears those.
    sampleRate = rate;
    const auto length = lineLengthFor (rate, maxTime);

    for (auto& line : lines)
    {
        line.buffer.resize (static_cast<size_t> (length), 0.0f);
        line.buffer.shrink_to_fit();
        line.writeIndex = 0;
        // With a power-of-two length, index & mask is the index modulo the length, for negative
        // indices too.
        line.mask = length - 1;
    }

    updateLowPass();
    updateHighPass();
    // Starts at the target, so no glide from an earlier time is heard.
    currentTime = time;
    return true;
}

// filterLoop reads the coefficients afresh on each call, so a new cutoff takes effect from the
// next call on while the filter states carry over.
void StereoDelay::updateLowPass() noexcept
{
    const auto coefficients = Coefficients::makeLowPass (sampleRate, safeCutoff (lowPassFrequency, sampleRate));
    for (auto& filter : lowPass)
        *filter.coefficients = coefficients;
}

// Works as updateLowPass does; here the default of 0.1 Hz is raised to 1 Hz by safeCutoff.
void StereoDelay::updateHighPass() noexcept
{
    const auto coefficients = Coefficients::makeHighPass (sampleRate, safeCutoff (highPassFrequency, sampleRate));
    for (auto& filter : highPass)
        *filter.coefficients = coefficients;
}

void StereoDelay::clear() noexcept
{
    // Writes every sample, so the cost grows with the line length, not with what has been played.
    // Before prepare the range is empty.
    for (auto& line : lines)
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    currentTime = time;
}

void StereoDelay::reset() noexcept
{
    clear();
    for (auto* state : { lowPassState, highPassState })
        for (int c = 0; c < 2; ++c)
            state[c][0] = state[c][1] = 0.0f;
}

// Splits a delay into whole samples and the fraction by which the read leans towards the next
// older sample. At 44100 Hz, 0.495 s is 21829.5 samples: whole 21829, fraction 0.5.
StereoDelay::ReadPosition StereoDelay::readPosition (int channel, double seconds) const noexcept
{
    // At least one sample, and never further back than the line holds (the
    // interpolation reads one sample beyond the integer delay).
    const auto mask = lines[channel].mask;
    // A left time pushed below zero by the width ends as one sample. The inner jmax keeps the
    // range valid for lines of one or two samples, where mask - 1 is below 1.
    const auto delaySamples = juce::jlimit (1.0, static_cast<double> (juce::jmax (1, mask - 1)), seconds * sampleRate);
    const auto whole = static_cast<std::int32_t> (delaySamples);
    return { whole, static_cast<float> (delaySamples - whole) };
}

void StereoDelay::skip (int numSamples) noexcept
{
    if (! isPrepared() || numSamples <= 0)
        return;

    for (auto& line : lines)
        line.writeIndex = (line.writeIndex + numSamples) & line.mask;

    // numSamples steps of the one-pole glide at once.
    if (currentTime != time)
        currentTime = time + (currentTime - time) * std::pow (1.0 - timeGlide, numSamples);
}

// Channels past the second are left untouched. A block of 600 samples is worked as pieces of 256,
// 256 and 88, which fit the stack arrays of processPiece.
void StereoDelay::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! isPrepared() || block.getNumChannels() == 0)
        return;

    const auto numSamples = static_cast<int> (block.getNumSamples());
    auto* left = block.getChannelPointer (0);
    auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;
    for (int done = 0; done < numSamples;)
    {
        const auto count = juce::jmin (pieceLength, numSamples - done);
        processPiece (left + done, right != nullptr ? right + done : nullptr, count);
        done += count;
    }
}

void StereoDelay::processPiece (float* left, float* right, int numSamples) noexcept
{
    const auto channels = right != nullptr ? 2 : 1;
    float* const io[2] { left, right };
    // Half the spread in seconds, taken from the left time and added to the right: a width of 1
    // gives 0.005, so the channels lie 10 ms apart.
    const auto offset = static_cast<double> (width) * 0.01 * 0.5;

    // The read positions. Once a glide step no longer moves the time, no
    // later one does: the whole piece reads at one position per channel.
    ReadPosition positions[2][pieceLength];
    auto shortest = std::numeric_limits<std::int32_t>::max();
    // Exact equality is the right test: once the step is too small for a double to register,
    // currentTime stands still, possibly a hair short of time.
    const auto steady = currentTime + (time - currentTime) * timeGlide == currentTime;
    if (steady)
    {
        for (int c = 0; c < channels; ++c)
        {
            positions[c][0] = readPosition (c, c == 0 ? currentTime - offset : currentTime + offset);
            shortest = juce::jmin (shortest, positions[c][0].whole);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // The time moves before the position is taken, so even the first sample reads one step
            // on.
            currentTime += (time - currentTime) * timeGlide;
            for (int c = 0; c < channels; ++c)
            {
                positions[c][i] = readPosition (c, c == 0 ? currentTime - offset : currentTime + offset);
                shortest = juce::jmin (shortest, positions[c][i].whole);
            }
        }
    }

    // Every read of a step must land before the step's first write, since the reads are all done
    // first. With a shortest delay of 100, a piece of 256 runs as steps of 100, 100 and 56. Delays
    // are at least 1, so the loop advances.
    const auto stepLength = static_cast<int> (juce::jmin (static_cast<std::int32_t> (numSamples), shortest));
    for (int start = 0; start < numSamples; start += stepLength)
    {
        const auto count = juce::jmin (stepLength, numSamples - start);
        float x[2][pieceLength], y[2][pieceLength];

        // The interpolated reads.
        for (int c = 0; c < channels; ++c)
        {
            const auto& line = lines[c];
            const auto* buffer = line.buffer.data();
            const auto mask = line.mask;
            if (steady)
            {
                const auto [whole, fraction] = positions[c][0];
                const auto kept = 1.0f - fraction;
                // Runs in which neither read wraps.
                for (int i = 0; i < count;)
                {
                    const auto newer = (line.writeIndex + start + i - whole) & mask;
                    // The older neighbour of slot 0 is the last slot, not the one before it in
                    // memory, so this sample is read on its own.
                    if (newer == 0)
                    {
                        x[c][i] = buffer[0] * kept + buffer[mask] * fraction;
                        ++i;
                        continue;
                    }
                    // newer * kept + older * fraction, in two vector passes
                    const auto run = juce::jmin (count - i, mask + 1 - newer);
                    juce::FloatVectorOperations::copyWithMultiply (x[c] + i, buffer + newer, kept, run);
                    juce::FloatVectorOperations::addWithMultiply (x[c] + i, buffer + newer - 1, fraction, run);
                    i += run;
                }
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    const auto [whole, fraction] = positions[c][start + i];
                    // May be negative; the mask wraps it, as in -3 & 7 = 5.
                    const auto at = line.writeIndex + start + i - whole;
                    x[c][i] = buffer[at & mask] * (1.0f - fraction) + buffer[(at - 1) & mask] * fraction;
                }
            }
        }

        // In a mono piece x[1] stays unfilled, and filterLoop, told the channel count, does not
        // read it.
        const float* const xs[2] { x[0], x[1] };
        float* const ys[2] { y[0], y[1] };
        filterLoop (xs, ys, channels, count);

        // The writes into the lines (runs up to a line's end), then the output.
        for (int c = 0; c < channels; ++c)
        {
            auto& line = lines[c];
            auto* buffer = line.buffer.data();
            const auto* in = io[c] + start;
            for (int i = 0; i < count;)
            {
                const auto at = (line.writeIndex + start + i) & line.mask;
                // echo * feedback + input
                const auto run = juce::jmin (count - i, line.mask + 1 - at);
                juce::FloatVectorOperations::copyWithMultiply (buffer + at, y[c] + i, feedback, run);
                juce::FloatVectorOperations::add (buffer + at, in + i, run);
                i += run;
            }

            // echo * wet + input * dry
            auto* out = io[c] + start;
            // in and out are the same memory, so the line must have taken the input before this
            // scaling overwrites it.
            juce::FloatVectorOperations::multiply (out, dry, count);
            juce::FloatVectorOperations::addWithMultiply (out, y[c], wet, count);
        }
    }

    // A mono piece leaves the right line's index where it is, whereas skip moves both.
    for (int c = 0; c < channels; ++c)
        lines[c].writeIndex = (lines[c].writeIndex + numSamples) & lines[c].mask;
}

// Runs each channel's samples through its low-pass and then its high-pass, carrying the states on
// from call to call. The vector path takes numSamples + 1 register steps, because the high-pass
// lanes lag by one.
void StereoDelay::filterLoop (const float* const* x, float* const* y, int channels, int numSamples) noexcept
{
    // The vector path reads sample 0 unconditionally, so an empty call must leave here.
    if (numSamples <= 0)
        return;

    const Biquad low[2] { Biquad::from (lowPass[0]), Biquad::from (lowPass[1]) };
    const Biquad high[2] { Biquad::from (highPass[0]), Biquad::from (highPass[1]) };

#if ZELO_DELAY_SSE
    // Lanes: left low-pass, right low-pass, left high-pass, right high-pass.
    // The high-pass lanes run one sample behind, on what the low-pass lanes
    // gave the step before, so that one step of the register moves all four
    // filters on. A mono piece feeds the right lanes zeros and keeps their
    // states.
    const auto lanes = [&] (auto field)
    {
        return _mm_setr_ps (low[0].*field, low[1].*field, high[0].*field, high[1].*field);
    };
    const auto b0 = lanes (&Biquad::b0), b1 = lanes (&Biquad::b1), b2 = lanes (&Biquad::b2);
    const auto a1 = lanes (&Biquad::a1), a2 = lanes (&Biquad::a2);
    auto s0 = _mm_setr_ps (lowPassState[0][0], lowPassState[1][0], highPassState[0][0], highPassState[1][0]);
    auto s1 = _mm_setr_ps (lowPassState[0][1], lowPassState[1][1], highPassState[0][1], highPassState[1][1]);
    const auto* xRight = channels > 1 ? x[1] : nullptr;

    auto step = [&] (__m128 sample) noexcept
    {
        const auto output = _mm_add_ps (_mm_mul_ps (b0, sample), s0);
        // Needs the old s1, so it has to come before s1 is replaced.
        s0 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, sample), _mm_mul_ps (a1, output)), s1);
        s1 = _mm_sub_ps (_mm_mul_ps (b2, sample), _mm_mul_ps (a2, output));
        return output;
    };
    auto inputPair = [&] (int i) noexcept
    {
        // Gives left, right, 0, 0: the single loads clear their upper lanes.
        return _mm_unpacklo_ps (_mm_load_ss (x[0] + i), xRight != nullptr ? _mm_load_ss (xRight + i) : _mm_setzero_ps());
    };

    // The first step moves the low-pass lanes only; the last the high-pass ones.
    alignas (16) float first[4];
    _mm_store_ps (first, step (inputPair (0)));
    alignas (16) float states[2][4];
    _mm_store_ps (states[0], s0);
    _mm_store_ps (states[1], s1);
    // The first step also ran the high-pass lanes, on zeros. Their states are taken again from the
    // members to undo that, while the low-pass lanes keep what the step gave.
    s0 = _mm_setr_ps (states[0][0], states[0][1], highPassState[0][0], highPassState[1][0]);
    s1 = _mm_setr_ps (states[1][0], states[1][1], highPassState[0][1], highPassState[1][1]);
    auto lowOut = _mm_setr_ps (first[0], first[1], 0.0f, 0.0f);

    for (int i = 1; i < numSamples; ++i)
    {
        // Lanes 0 and 1 take input i, lanes 2 and 3 the low-pass results of i - 1, so the
        // high-pass output belongs to i - 1 and is stored there.
        const auto out = step (_mm_movelh_ps (inputPair (i), lowOut));
        _mm_store_ss (y[0] + i - 1, _mm_movehl_ps (out, out));
        if (xRight != nullptr)
            _mm_store_ss (y[1] + i - 1, _mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 3, 3, 3)));
        lowOut = out;
    }

    // The last high-pass step, on lanes 2 and 3 alone.
    _mm_store_ps (states[0], s0);
    _mm_store_ps (states[1], s1);
    alignas (16) float lastLow[4];
    _mm_store_ps (lastLow, lowOut);
    // Only channels in use are written back, which is what preserves the right states in mono. The
    // high-pass state must be stored before the final step, which advances it in place.
    for (int c = 0; c < channels; ++c)
    {
        lowPassState[c][0] = states[0][c];
        lowPassState[c][1] = states[1][c];
        highPassState[c][0] = states[0][2 + c];
        highPassState[c][1] = states[1][2 + c];
        y[c][numSamples - 1] = high[c].step (lastLow[c], highPassState[c]);
    }
#else
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < channels; ++c)
            y[c][i] = high[c].step (low[c].step (x[c][i], lowPassState[c]), highPassState[c]);
#endif
}

// Acts on the member arrays, as these are the states filterLoop carries on.
void StereoDelay::snapFiltersToZero() noexcept
{
    for (auto* state : { lowPassState, highPassState })
        for (int c = 0; c < 2; ++c)
            for (auto& value : state[c])
                juce::dsp::util::snapToZero (value);
}

} // namespace Zelo::Sampler
