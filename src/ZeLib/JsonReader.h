#pragma once

// Every reader of this system's JSON goes through here. Text from files and
// hosts is outside input: it is read by a strict, non-recursive parser that
// takes only standard JSON, with limits on size, depth and numbers, and the
// framework's values are built from what it reads. (The framework's own
// parser recurses per bracket and accepts a looser dialect.)

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib
{

struct JsonLimits
{
    static constexpr int maxDepth = 512;
    static constexpr size_t maxBytes = 64u * 1024u * 1024u;
};

// Parses a JSON document (an object or an array at the top) into result,
// the way the framework represents it: objects as DynamicObjects (a repeated
// key keeps its last value), arrays as arrays, a number with a point or an
// exponent as a double, any other number as an int when it fits one and as
// an int64 otherwise.
//
// Text that is too large, nested deeper than maxDepth, or holds an integer
// beyond 64 bits or a number too large for a double is refused with an
// "ERROR: " line. Anything else that is not standard JSON (and an empty
// text) returns false with the parser's message in error and writes no line:
// callers report in their own words. result is void whenever false is returned.
bool parseJson (const juce::String& text, juce::var& result, juce::String* error = nullptr);

} // namespace Zelo::ZeLib
