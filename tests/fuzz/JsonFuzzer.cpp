// Any bytes as JSON text: the reader must refuse or parse them without
// crashing, and whatever it accepts must be a document the rest of the
// system can take (an object or an array) and read as a chunk envelope, and
// that the project's writer writes exactly as the framework does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonReader.h"
#include "ZeLib/JsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    juce::var parsed;
    juce::String error;
    if (! Zelo::ZeLib::parseJson (text, parsed, &error))
    {
        if (! parsed.isVoid() || error.isEmpty())
            std::abort();
        return 0;
    }

    if (! parsed.isObject() && ! parsed.isArray())
        std::abort();

    juce::var payload;
    int version = -1;
    if (Zelo::ZeLib::readChunkEnvelope (parsed, 3, payload, version) && (version < 0 || version > 3))
        std::abort();

    // The project's writer gives the framework's text to the byte.
    if (Zelo::ZeLib::toJsonText (parsed) != juce::JSON::toString (parsed, false).toStdString())
        std::abort();

    // What the framework writes back is read again.
    juce::var again;
    if (! Zelo::ZeLib::parseJson (juce::JSON::toString (parsed, true), again, &error))
        std::abort();
    return 0;
}
