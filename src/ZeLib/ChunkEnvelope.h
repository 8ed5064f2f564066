#pragma once

// The versioned chunk envelope around every persisted object:
//     {"object": payload, "version": n}
// plus the property checks every payload reader uses.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib
{

inline const juce::Identifier chunkObjectKey { "object" };
inline const juce::Identifier chunkVersionKey { "version" };

enum class PropertyKind : int
{
    Array = 0,
    Bool = 1,
    Double = 2,
    Int = 3,
    Object = 4,
    String = 5,
};

struct PropertySpec
{
    juce::Identifier key;
    PropertyKind kind;
};

// True (a fault, with its log line) when the key is missing or holds a value
// of another kind.
bool isPropertyInvalid (const juce::NamedValueSet& properties, const PropertySpec& spec);

// False at the first invalid property; otherwise true only when the set holds
// exactly as many properties as there are specs.
bool checkProperties (std::initializer_list<PropertySpec> specs, const juce::NamedValueSet& properties);
bool checkProperties (const juce::Array<PropertySpec>& specs, const juce::NamedValueSet& properties);
bool checkProperties (const std::vector<PropertySpec>& specs, const juce::NamedValueSet& properties);

// Reads the envelope and returns the payload and its version; false when the
// value is not an envelope or its version is above maxVersion.
bool readChunkEnvelope (const juce::var& value, std::uint32_t maxVersion, juce::var& payload, int& version);

// Builds {"object": payload, "version": version}.
juce::var makeChunk (const juce::var& payload, int version);

// The text form of an outermost chunk: the framework's JSON formatter with its
// defaults (indented, at most 15 decimal places).
juce::String chunkToJsonText (const juce::var& chunk);

// Reads an envelope and hands its payload to target.readChunk (payload, version).
// The highest accepted version is Target::chunkVersion.
template <typename Target>
bool loadChunk (const juce::var& value, Target& target)
{
    juce::var payload;
    int version = 0;
    if (! readChunkEnvelope (value, static_cast<std::uint32_t> (Target::chunkVersion), payload, version))
        return false;
    return target.readChunk (payload, version);
}

} // namespace Zelo::ZeLib
