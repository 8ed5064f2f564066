/*
 * Checks or corrects single values on their way in from a project file. Functions that refuse a
 * value log its key through outOfBounds and return false, which callers can pass straight on as
 * their own result. The others return or store a usable number instead. Comparisons are arranged
 * so that NaN, which fails every ordered comparison, ends in a defined case.
 */
#include "Data/ProjectFileBounds.h"

#include <cmath>

#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data::ProjectFileBounds
{

namespace
{
bool isInteger (const juce::var& value) { return value.isInt() || value.isInt64(); }

void logClamped (const char* key, double to)
{
    ZeLib::log ("Project file: value of \"{}\" out of bounds, clamped to {}", key, to);
}
} // namespace

bool outOfBounds (const char* key)
{
    ZeLib::log ("Project file: value of \"{}\" out of bounds", key);
    return false;
}

double clampedNumber (const char* key, double value, double low, double high)
{
    if (std::isfinite (value) && value >= low && value <= high)
        return value;
    // NaN is picked out first because jlimit would hand it back unchanged. Positive infinity goes
    // to high, negative infinity to low.
    const double clamped = std::isnan (value) ? low : juce::jlimit (low, high, value);
    logClamped (key, clamped);
    return clamped;
}

int clampedInteger (const char* key, juce::int64 value, int low, int high)
{
    // Compared in 64 bits before narrowing; 4294967297 cast to int first could pass as 1.
    if (value >= low && value <= high)
        return static_cast<int> (value);
    const auto clamped = static_cast<int> (juce::jlimit<juce::int64> (low, high, value));
    logClamped (key, clamped);
    return clamped;
}

double wholeClipBeats (double length)
{
    // 3.2 becomes 4, 0 becomes 1, 2000 becomes 1024 and NaN becomes 1.
    const double whole = std::isnan (length) ? 1.0 : juce::jlimit (1.0, maxClipBeats, std::ceil (length));
    if (whole != length)
        ZeLib::log ("Project file: value of \"length\" {} is not a whole number of beats from 1 to {}, read as {}", length,
                    maxClipBeats, whole);
    return whole;
}

bool keepEventTime (double& time)
{
    if (time >= 0.0 && std::isfinite (time))
        return false;
    // NaN fails this comparison too and becomes 0, as negative times do; only positive infinity
    // gets maxClipBeats.
    time = time > 0.0 ? maxClipBeats : 0.0;
    return true;
}

bool checkTrackValues (const juce::var& payload)
{
    auto* object = payload.getDynamicObject();
    if (object == nullptr)
        return true;
    const auto& properties = object->getProperties();
    const auto intWithin = [&properties] (const char* key, int low, int high) {
        if (const auto* value = properties.getVarPointer (key); value != nullptr && isInteger (*value))
        {
            const auto number = static_cast<juce::int64> (*value);
            if (number < low || number > high)
                return outOfBounds (key);
        }
        return true;
    };
    if (const auto* volume = properties.getVarPointer ("volume"); volume != nullptr && volume->isDouble())
    {
        const double level = *volume;
        // Written as a negated range so that NaN is refused as well.
        if (! (level >= 0.0 && level <= 1.0))
            return outOfBounds ("volume");
    }
    return intWithin ("color", 0, 16) && intWithin ("type", 0, 25);
}

} // namespace Zelo::Vemo::Data::ProjectFileBounds
