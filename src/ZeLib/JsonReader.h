#pragma once

// Every reader of this system's JSON goes through here. The framework's
// recursive parser overflows the stack on text nested some tens of thousands
// deep, so depth and size are checked before it runs.

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib
{

struct JsonLimits
{
    static constexpr int maxDepth = 512;
    static constexpr size_t maxBytes = 64u * 1024u * 1024u;
    // The framework reads the integer part of every number into a 64-bit
    // integer and the exponent into an int, without overflow checks; 18 and
    // 9 digits always fit.
    static constexpr int maxIntegerDigits = 18;
    static constexpr int maxExponentDigits = 9;
};

// Nesting depth of arrays and objects in a JSON text (brackets inside strings
// do not count). Stops counting once limit is passed.
int jsonNestingDepth (const juce::String& text, int limit = JsonLimits::maxDepth);

// The longest runs of digits in the integer parts and in the exponents of the
// numbers of a JSON text (digits inside strings and fractions do not count).
struct JsonNumberDigits
{
    int integerPart = 0;
    int exponent = 0;
};
JsonNumberDigits jsonLongestNumberDigits (const juce::String& text);

// Parses a JSON document (an object or an array at the top) into result. Text that is too large or too deeply nested is
// refused with an "ERROR: " line and not parsed; a syntax error returns false
// (as does an empty text) with the parser's message in error (no line is written for it, callers
// report in their own words).
bool parseJson (const juce::String& text, juce::var& result, juce::String* error = nullptr);

} // namespace Zelo::ZeLib
