/*
 * Checks that a set of properties has the expected keys and kinds, and wraps or unwraps a payload
 * with its version on top of those checks. Reading tests shape first, then version, and hands out
 * results only when everything has passed. A missing key, a wrong kind or an unacceptable version
 * is logged, while a value that is no object or a wrong number of properties fails silently.
 */
#include "ZeLib/ChunkEnvelope.h"

#include "ZeLib/JsonWriter.h"

#include "ZeLib/Log.h"

namespace Zelo::ZeLib
{

namespace
{
bool valueHasKind (const juce::var& value, PropertyKind kind, bool& kindKnown)
{
    kindKnown = true;
    switch (kind)
    {
        case PropertyKind::Array:  return value.isArray();
        case PropertyKind::Bool:   return value.isBool();
        case PropertyKind::Double: return value.isDouble();
        case PropertyKind::Int:    return value.isInt();
        // The framework's arrays are objects too; only a non-array object counts.
        case PropertyKind::Object: return value.isObject() && ! value.isArray();
        case PropertyKind::String: return value.isString();
    }
    // Reached only by a value outside the enum; the caller then treats the property as having the
    // wrong type.
    kindKnown = false;
    return false;
}
} // namespace

bool isPropertyInvalid (const juce::NamedValueSet& properties, const PropertySpec& spec)
{
    const auto* value = properties.getVarPointer (spec.key);
    if (value == nullptr)
    {
        log ("Property: {} was expected but not found", spec.key.toString().toStdString());
        return true;
    }

    bool kindKnown = false;
    if (valueHasKind (*value, spec.kind, kindKnown) && kindKnown)
        return false;

    log ("Property: {} has inconsistent type", spec.key.toString().toStdString());
    return true;
}

template <typename Specs>
static bool checkPropertiesImpl (const Specs& specs, const juce::NamedValueSet& properties)
{
    int count = 0;
    for (const auto& spec : specs)
    {
        if (isPropertyInvalid (properties, spec))
            return false;
        ++count;
    }
    // Every spec was found by now, so a larger set holds unexpected keys: two specs against three
    // properties give false. A key listed twice in the specs also fails, since the set holds it
    // once.
    return properties.size() == count;
}

bool checkProperties (std::initializer_list<PropertySpec> specs, const juce::NamedValueSet& properties)
{
    return checkPropertiesImpl (specs, properties);
}

bool checkProperties (const juce::Array<PropertySpec>& specs, const juce::NamedValueSet& properties)
{
    return checkPropertiesImpl (specs, properties);
}

bool checkProperties (const std::vector<PropertySpec>& specs, const juce::NamedValueSet& properties)
{
    return checkPropertiesImpl (specs, properties);
}

bool readChunkEnvelope (const juce::var& value, std::uint32_t maxVersion, juce::var& payload, int& version)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return false;

    // A copy, so the lookups below stay valid even if payload is the same variable as value.
    const auto properties = object->getProperties();

    if (isPropertyInvalid (properties, { chunkObjectKey, PropertyKind::Object })
        || isPropertyInvalid (properties, { chunkVersionKey, PropertyKind::Int }))
        return false;

    if (properties.size() != 2)
        return false;

    // Only a value held as an int is read, so no other kind (a double that
    // may be NaN or huge, a string, a 64-bit integer) is ever converted.
    const auto* stored = properties.getVarPointer (chunkVersionKey);
    const int storedVersion = stored != nullptr && stored->isInt() ? static_cast<int> (*stored) : -1;
    // The sign is tested before the cast, which would turn -1 into 4294967295. With maxVersion 3,
    // versions 0 to 3 pass and 4 is refused.
    if (storedVersion < 0 || static_cast<std::uint32_t> (storedVersion) > maxVersion)
    {
        log ("ERROR: Trying to load chunk with invalid or newer version");
        return false;
    }

    // Both outputs are written only here, so a failed read leaves the caller's variables as they
    // were.
    payload = properties[chunkObjectKey];
    version = storedVersion;
    return true;
}

juce::var makeChunk (const juce::var& payload, int version)
{
    auto chunk = std::make_unique<juce::DynamicObject>();
    chunk->setProperty (chunkObjectKey, payload);
    chunk->setProperty (chunkVersionKey, version);
    // The var takes over the object by reference count, so the unique_ptr must give it up here.
    return juce::var (chunk.release());
}

juce::String chunkToJsonText (const juce::var& chunk)
{
    return juce::String (toJsonText (chunk));
}

} // namespace Zelo::ZeLib
