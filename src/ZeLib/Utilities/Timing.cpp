/*
 * Turns the framework's millisecond counter into seconds and computes a cosine ease, with no state
 * kept.
 */
#include "ZeLib/Utilities/Timing.h"

#include <cmath>

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib::Utilities
{

double hiResSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

// t is not clamped: 2 gives 0 again.
double easeInOutCosine (double t)
{
    return (std::cos (juce::MathConstants<double>::pi * t - juce::MathConstants<double>::pi) + 1.0) / 2.0;
}

} // namespace Zelo::ZeLib::Utilities
