/*
 * Converts one stored number between float, int and a 0 to 1 position. Setters end in store(),
 * which writes the atomic value and then runs the slots of the changed signal on the calling
 * thread, even when the value is the same as before. For ranged parameters store() also clamps, so
 * setters accept any input, while trySetValue() refuses what lies outside the range. Getters only
 * load; setters emit, so two of them must not overlap on one parameter.
 */
#include "ZeLib/Parameter.h"

#include <cmath>
#include <limits>

#include "ZeLib/Log.h"

namespace Zelo::ZeLib
{

//==============================================================================
BoolParameter::BoolParameter (std::string parameterName, bool initial)
    : Parameter (std::move (parameterName)), value (initial)
{
}

float BoolParameter::getFloatValue() const { return value.load() ? 1.0f : 0.0f; }
int BoolParameter::getIntValue() const { return value.load() ? 1 : 0; }
float BoolParameter::getNormalisedValue() const { return getFloatValue(); }
// Anything above zero is true, so 0.2 sets true; zero, negatives and NaN set false.
void BoolParameter::setFloatValue (float v) { store (v > 0.0f); }
void BoolParameter::setIntValue (int v) { store (v > 0); }
void BoolParameter::setNormalisedValue (float v) { store (v > 0.0f); }

bool BoolParameter::trySetValue (bool newValue)
{
    setIntValue (newValue ? 1 : 0);
    return true;
}

void BoolParameter::store (bool newValue)
{
    value.exchange (newValue);
    changed (this);
}

//==============================================================================
namespace
{
// Nearest integer, halves away from zero, of a value already clamped to the
// int range (so the conversion is always defined).
int roundToIntInRange (double v, int lo, int hi)
{
    if (std::isnan (v))
        return lo;
    // Rounding comes before the range tests because it can step past a bound: 2147483647.5 becomes
    // 2147483648, which the next test turns into hi.
    v = std::round (v);
    if (v > static_cast<double> (hi))
        return hi;
    if (v < static_cast<double> (lo))
        return lo;
    return static_cast<int> (v);
}
} // namespace

template <typename T>
RangedParameter<T>::RangedParameter (std::string parameterName, T minimum, T maximum, T initial, int mappingMode)
    : Parameter (std::move (parameterName)), min (minimum), max (maximum), value (initial), mode (mappingMode)
{
}

template <typename T>
T RangedParameter<T>::clamp (T v) const
{
    // NaN fails both comparisons below and would pass through unchanged.
    if constexpr (std::is_floating_point_v<T>)
        if (std::isnan (v))
            return min;

    if (v > max)
        v = max;
    if (v < min)
        v = min;
    return v;
}

template <typename T>
void RangedParameter<T>::store (T v)
{
    // Written before the signal, so a slot that reads the parameter back sees the clamped value. A
    // slot that sets this same parameter re-enters here and needs a condition to end the
    // recursion.
    value.exchange (clamp (v));
    changed (this);
}

template <typename T>
float RangedParameter<T>::getFloatValue() const
{
    return static_cast<float> (value.load());
}

template <typename T>
int RangedParameter<T>::getIntValue() const
{
    if constexpr (std::is_floating_point_v<T>)
    {
        const auto v = value.load();
        if (! std::isfinite (v))
            return 0;
        // As a float the largest int becomes 2147483648, which no int holds, hence >= rather than
        // >. The cast further down drops the fraction: 2.9 gives 2, -2.9 gives -2.
        if (v >= static_cast<T> (std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        if (v <= static_cast<T> (std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        return static_cast<int> (v);
    }
    else
    {
        return value.load();
    }
}

template <typename T>
float RangedParameter<T>::getNormalisedValue() const
{
    const float v = getFloatValue();
    const float lo = static_cast<float> (min);
    const float hi = static_cast<float> (max);

    // Position by ratio: in a range of 20 to 2000, 200 lies at log(10) / log(100) = 0.5. It needs
    // min above zero. Int parameters map linearly whatever their mode.
    if constexpr (std::is_floating_point_v<T>)
        if (mode == static_cast<int> (ParameterMode::Logarithmic))
            return (std::log (v) - std::log (lo)) / (std::log (hi) - std::log (lo));

    return (v - lo) / (hi - lo);
}

template <typename T>
void RangedParameter<T>::setFloatValue (float v)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        store (static_cast<T> (v));
    }
    else
    {
        // Clamp in floating point before converting: rounding a huge float to
        // int first would be undefined.
        double d = static_cast<double> (v);
        if (std::isnan (d))
            d = static_cast<double> (min);
        setIntValue (roundToIntInRange (d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
}

template <typename T>
void RangedParameter<T>::setIntValue (int v)
{
    store (static_cast<T> (v));
}

template <typename T>
void RangedParameter<T>::setNormalisedValue (float x)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        // For 20 to 2000, x = 0.5 gives 20 * 100^0.5 = 200. x is not limited here; store() clamps
        // the outcome.
        float v;
        if (mode == static_cast<int> (ParameterMode::Logarithmic))
            v = static_cast<float> (min) * std::pow (static_cast<float> (max) / static_cast<float> (min), x);
        else
            v = (static_cast<float> (max) - static_cast<float> (min)) * x + static_cast<float> (min);
        setFloatValue (v);
    }
    else
    {
        // Rounded in setFloatValue(): for 0 to 10, x = 0.25 gives 2.5 and stores 3, which reads
        // back as 0.3.
        const float v = (static_cast<float> (max) - static_cast<float> (min)) * x + static_cast<float> (min);
        setFloatValue (v);
    }
}

template <typename T>
bool RangedParameter<T>::trySetValue (T newValue)
{
    bool outOfRange = newValue > max || newValue < min;
    // NaN compares false with both bounds, so only this test catches it.
    if constexpr (std::is_floating_point_v<T>)
        outOfRange = outOfRange || ! std::isfinite (newValue);

    // A refusal keeps the old value and emits nothing, but it logs, so it does not belong on an
    // audio thread.
    if (outOfRange)
    {
        if constexpr (std::is_floating_point_v<T>)
            log ("Param \"{}\" value out of range : {} instead of [{} - {}]",
                 name, static_cast<double> (newValue), static_cast<double> (min), static_cast<double> (max));
        else
            log ("Param \"{}\" value out of range : {} instead of [{} - {}]", name, newValue, min, max);
        return false;
    }

    if constexpr (std::is_floating_point_v<T>)
        setFloatValue (newValue);
    else
        setIntValue (newValue);
    return true;
}

// The members are defined in this file, so another T needs its own line here to link.
template class RangedParameter<int>;
template class RangedParameter<float>;

} // namespace Zelo::ZeLib
