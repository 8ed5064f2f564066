#include "Sampler/Effects/StereoDelay.h"

#include <algorithm>
#include <cmath>

namespace Zelo::Sampler
{

namespace
{
using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Single-precision constant of the time glide, applied in double arithmetic.
constexpr double timeGlide = static_cast<double> (0.0001f);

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
    for (auto* filter : { &highPass[0], &highPass[1], &lowPass[0], &lowPass[1] })
    {
        // Second-order from the start: a filter whose order changes reallocates
        // its state on the next sample.
        filter->coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        filter->reset();
    }
}

float StereoDelay::safeCutoff (float frequency, double rate) noexcept
{
    const auto highest = juce::jmax (1.0f, static_cast<float> (rate * 0.45));
    if (! std::isfinite (frequency))
        return highest;
    return juce::jlimit (1.0f, highest, frequency);
}

bool StereoDelay::prepare (double rate)
{
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return false;

    sampleRate = rate;
    const auto length = lineLengthFor (rate, maxTime);

    for (auto& line : lines)
    {
        line.buffer.resize (static_cast<size_t> (length), 0.0f);
        line.buffer.shrink_to_fit();
        line.writeIndex = 0;
        line.mask = length - 1;
    }

    updateLowPass();
    updateHighPass();
    currentTime = time;
    return true;
}

void StereoDelay::updateLowPass() noexcept
{
    const auto coefficients = Coefficients::makeLowPass (sampleRate, safeCutoff (lowPassFrequency, sampleRate));
    for (auto& filter : lowPass)
        *filter.coefficients = coefficients;
}

void StereoDelay::updateHighPass() noexcept
{
    const auto coefficients = Coefficients::makeHighPass (sampleRate, safeCutoff (highPassFrequency, sampleRate));
    for (auto& filter : highPass)
        *filter.coefficients = coefficients;
}

void StereoDelay::clear() noexcept
{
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

float StereoDelay::processLine (int channel, double seconds, float input, const Biquad& low, const Biquad& high) noexcept
{
    auto& line = lines[channel];
    auto* buffer = line.buffer.data();
    const auto mask = line.mask;

    // At least one sample, and never further back than the line holds (the
    // interpolation reads one sample beyond the integer delay).
    const auto delaySamples = juce::jlimit (1.0, static_cast<double> (juce::jmax (1, mask - 1)), seconds * sampleRate);
    const auto whole = static_cast<std::int32_t> (delaySamples);
    const auto fraction = static_cast<float> (delaySamples - whole);

    const auto x = buffer[(line.writeIndex - whole) & mask] * (1.0f - fraction)
                 + buffer[(line.writeIndex - whole - 1) & mask] * fraction;
    const auto y = high.step (low.step (x, lowPassState[channel]), highPassState[channel]);

    buffer[line.writeIndex & mask] = y * feedback + input;
    line.writeIndex = (line.writeIndex + 1) & mask;
    return y;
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

void StereoDelay::process (juce::dsp::AudioBlock<float> block) noexcept
{
    if (! isPrepared() || block.getNumChannels() == 0)
        return;

    const auto numSamples = block.getNumSamples();
    auto* left = block.getChannelPointer (0);
    auto* right = block.getNumChannels() > 1 ? block.getChannelPointer (1) : nullptr;
    const Biquad low[2] { Biquad::from (lowPass[0]), Biquad::from (lowPass[1]) };
    const Biquad high[2] { Biquad::from (highPass[0]), Biquad::from (highPass[1]) };

    for (size_t i = 0; i < numSamples; ++i)
    {
        currentTime += (time - currentTime) * timeGlide;
        const auto offset = static_cast<double> (width) * 0.01 * 0.5;

        const auto inLeft = left[i];
        left[i] = processLine (0, currentTime - offset, inLeft, low[0], high[0]) * wet + inLeft * dry;

        if (right != nullptr)
        {
            const auto inRight = right[i];
            right[i] = processLine (1, currentTime + offset, inRight, low[1], high[1]) * wet + inRight * dry;
        }
    }
}

void StereoDelay::snapFiltersToZero() noexcept
{
    for (auto* state : { lowPassState, highPassState })
        for (int c = 0; c < 2; ++c)
            for (auto& value : state[c])
                juce::dsp::util::snapToZero (value);
}

} // namespace Zelo::Sampler
