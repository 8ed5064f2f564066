#include "ZeLib/JsonReader.h"

#include <algorithm>

#include "ZeLib/Log.h"

namespace Zelo::ZeLib
{

namespace
{
// Calls visit (c) for every character outside string literals (the quotes
// that open strings included) until it returns false.
template <typename Visitor>
void visitOutsideStrings (const juce::String& text, Visitor&& visit)
{
    bool inString = false;
    bool escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        if (c == '"')
            inString = true;
        if (! visit (c))
            return;
    }
}
} // namespace

int jsonNestingDepth (const juce::String& text, int limit)
{
    int depth = 0;
    int deepest = 0;

    visitOutsideStrings (text, [&] (juce::juce_wchar c) {
        if (c == '[' || c == '{')
        {
            deepest = std::max (deepest, ++depth);
            return deepest <= limit;
        }
        if ((c == ']' || c == '}') && depth > 0)
            --depth;
        return true;
    });
    return deepest;
}

JsonNumberDigits jsonLongestNumberDigits (const juce::String& text)
{
    enum class Part { integer, fraction, exponent };

    JsonNumberDigits longest;
    int run = 0;
    Part part = Part::integer;
    juce::juce_wchar previous = 0, beforePrevious = 0;

    visitOutsideStrings (text, [&] (juce::juce_wchar c) {
        if (c >= '0' && c <= '9')
        {
            if (run == 0)
            {
                const bool afterExponentSign = (previous == '+' || previous == '-') && (beforePrevious == 'e' || beforePrevious == 'E');
                if (previous == '.')
                    part = Part::fraction;
                else if (previous == 'e' || previous == 'E' || afterExponentSign)
                    part = Part::exponent;
                else
                    part = Part::integer;
            }
            ++run;
            if (part == Part::integer)
                longest.integerPart = std::max (longest.integerPart, run);
            else if (part == Part::exponent)
                longest.exponent = std::max (longest.exponent, run);
        }
        else
        {
            run = 0;
        }

        beforePrevious = previous;
        previous = c;
        return true;
    });
    return longest;
}

bool parseJson (const juce::String& text, juce::var& result, juce::String* error)
{
    result = juce::var();

    const auto bytes = text.getNumBytesAsUTF8();
    if (bytes > JsonLimits::maxBytes)
    {
        log ("ERROR: JSON text of {} bytes is larger than the {} bytes allowed", bytes, JsonLimits::maxBytes);
        if (error != nullptr)
            *error = "too large";
        return false;
    }

    if (jsonNestingDepth (text) > JsonLimits::maxDepth)
    {
        log ("ERROR: JSON text is nested deeper than {} levels", JsonLimits::maxDepth);
        if (error != nullptr)
            *error = "nested too deeply";
        return false;
    }

    const auto digits = jsonLongestNumberDigits (text);
    if (digits.integerPart > JsonLimits::maxIntegerDigits || digits.exponent > JsonLimits::maxExponentDigits)
    {
        log ("ERROR: JSON text holds a number too long to read");
        if (error != nullptr)
            *error = "number too long";
        return false;
    }

    if (text.trim().isEmpty())
    {
        if (error != nullptr)
            *error = "empty document";
        return false;
    }

    const auto parsed = juce::JSON::parse (text, result);
    if (parsed.failed())
    {
        if (error != nullptr)
            *error = parsed.getErrorMessage();
        result = juce::var();
        return false;
    }
    return true;
}

} // namespace Zelo::ZeLib
