/*
 * The base class offers one value in float, int and normalised form, whatever type is stored, and
 * owns the signal that hands listeners the parameter that was set. The derived classes keep the
 * value in an atomic, so reading needs no lock. The signal has no lock either: connecting, setting
 * and destroying one parameter must not overlap.
 */
#pragma once

// Named numeric values with a range and a change signal.

#include <atomic>
#include <string>

#include "ZeLib/Signal.h"

namespace Zelo::ZeLib
{

class Parameter
{
public:
    using ChangedSignal = nod::signal_type<nod::singlethread_policy, void (Parameter*)>;

    explicit Parameter (std::string parameterName) : name (std::move (parameterName)) {}
    virtual ~Parameter() = default;

    Parameter (const Parameter&) = delete;
    Parameter& operator= (const Parameter&) = delete;

    virtual float getFloatValue() const = 0;
    virtual int getIntValue() const = 0;
    virtual float getNormalisedValue() const = 0;
    virtual void setFloatValue (float value) = 0;
    virtual void setIntValue (int value) = 0;
    virtual void setNormalisedValue (float normalised) = 0;

    // Dropping the returned connection leaves the slot connected, so a receiver that may die
    // before the parameter should hold it in a nod::scoped_connection.
    template <typename F>
    nod::connection connect (F&& callable)
    {
        return changed.connect (std::forward<F> (callable));
    }

    const std::string& getName() const noexcept { return name; }

    std::string name;
    ChangedSignal changed;
};

class BoolParameter : public Parameter
{
public:
    BoolParameter (std::string parameterName, bool initial);

    float getFloatValue() const override;
    int getIntValue() const override;
    float getNormalisedValue() const override;
    void setFloatValue (float value) override;
    void setIntValue (int value) override;
    void setNormalisedValue (float normalised) override;

    bool trySetValue (bool newValue);
    bool getValue() const noexcept { return value.load(); }

private:
    void store (bool newValue);

    std::atomic<bool> value;
};

// RangedParameter keeps this as a plain int, and any value other than Logarithmic maps linearly.
enum class ParameterMode : int
{
    Linear = 0,
    Logarithmic = 1,
};

template <typename T>
class RangedParameter : public Parameter
{
public:
    // initial is stored as given, neither clamped nor signalled, so it must already lie inside the
    // range; minimum and maximum must differ for the normalised form to exist.
    RangedParameter (std::string parameterName, T minimum, T maximum, T initial, int mappingMode = 0);

    float getFloatValue() const override;
    int getIntValue() const override;
    float getNormalisedValue() const override;
    void setFloatValue (float value) override;
    void setIntValue (int value) override;
    void setNormalisedValue (float normalised) override;

    // Refuses (with a log line) a value outside [min, max], or one that is not
    // finite; any other value is set. Used by the state readers.
    bool trySetValue (T newValue);

    T getValue() const noexcept { return value.load(); }
    T getMin() const noexcept { return min; }
    T getMax() const noexcept { return max; }
    int getMode() const noexcept { return mode; }

private:
    T clamp (T v) const;
    void store (T v);

    // The bounds need no atomic, since no method changes them after construction.
    T min;
    T max;
    std::atomic<T> value;
    int mode;
};

using IntParameter = RangedParameter<int>;
using FloatParameter = RangedParameter<float>;

// Files including this header use the instantiations made in Parameter.cpp.
extern template class RangedParameter<int>;
extern template class RangedParameter<float>;

} // namespace Zelo::ZeLib
