#pragma once

// The two parsers behind parseJson (see JsonReader.h), each on its own, so
// that tests can hold one to the other. parseJson has checked the text's size
// and that it holds more than whitespace before either is called.
//
// simdjson's DOM parser validates the whole text (UTF-8 and grammar) several
// times faster than RapidJSON's reader, and reads most documents; RapidJSON's
// reader is the reference: it reads every other text, and words every
// refusal.

#include <cstddef>

#include <juce_core/juce_core.h>

#include "ZeLib/JsonReader.h"

namespace Zelo::ZeLib::JsonParsers
{

// An integer as the framework holds it: an int when it fits one.
juce::var integerValue (juce::int64 value);

// Sets a property of a document being built, always: the framework's
// setProperty keeps an existing value that equals the new one, and a repeated
// name whose new container is still empty ({"a": [], "a": [1]}) would then
// fill a container outside the document.
void setJsonProperty (juce::DynamicObject& object, const juce::Identifier& name, const juce::var& value);

// Reads bytes[0, size) (NUL-terminated at size) with RapidJSON's reader, as
// parseJson documents it, logging the "ERROR: " lines of the limits.
bool readWithRapidJson (const char* bytes, size_t size, juce::var& result, juce::String* error, const JsonReadOptions& options);

// Reads the same text with simdjson, to the same values and array elements;
// false, with nothing logged and result void, for any text it does not read
// exactly as the reference would (refused or not): the caller then reads it
// with the reference. paddedBytes is how many bytes are readable from bytes
// on (at least size): simdjson reads up to its padding past the end, and
// copies the text when there is less room than that.
bool readWithSimdjson (const char* bytes, size_t size, size_t paddedBytes, juce::var& result, const JsonReadOptions& options);

} // namespace Zelo::ZeLib::JsonParsers
