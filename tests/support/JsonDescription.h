#pragma once

// A JSON value as text that tells every difference the framework can hold:
// the kind of each number (int, int64, double, to the bit), strings byte by
// byte, properties in their order. For tests and fuzz targets that compare
// two reads of one text. Header-only, so that the fuzz build, which has no
// test support library, can take it.

#include <cstdint>
#include <cstring>
#include <string>

#include <fmt/format.h>
#include <juce_core/juce_core.h>

#include "ZeLib/JsonReader.h"

namespace Zelo::Test
{

inline void describeJsonInto (const juce::var& value, std::string& out)
{
    if (value.isVoid())
        out += "void";
    else if (value.isBool())
        out += (bool) value ? "true" : "false";
    else if (value.isInt())
        out += fmt::format ("i{}", (int) value);
    else if (value.isInt64())
        out += fmt::format ("L{}", (juce::int64) value);
    else if (value.isDouble())
    {
        const double number = value;
        std::uint64_t bits;
        std::memcpy (&bits, &number, sizeof (bits));
        out += fmt::format ("d{:016x}", bits);
    }
    else if (value.isString())
    {
        const auto text = value.toString().toStdString();
        out += fmt::format ("s{}:", text.size());
        out += text;
    }
    else if (const auto* array = value.getArray())
    {
        out += "[";
        for (const auto& element : *array)
        {
            describeJsonInto (element, out);
            out += ",";
        }
        out += "]";
    }
    else if (auto* object = value.getDynamicObject())
    {
        out += "{";
        for (const auto& property : object->getProperties())
        {
            const auto name = property.name.toString().toStdString();
            out += fmt::format ("{}:", name.size()) + name + "=";
            describeJsonInto (property.value, out);
            out += ",";
        }
        out += "}";
    }
    else
    {
        // A captured array's stand-in, or anything else an array reader
        // made: told apart by address only.
        out += "object";
    }
}

inline std::string describeJson (const juce::var& value)
{
    std::string out;
    describeJsonInto (value, out);
    return out;
}

// Writes down every array it is handed, element by element as makeJsonValue
// rebuilds them, and stands each in as a string of what it was handed.
class DescribingArrayReader final : public ZeLib::JsonArrayReader
{
public:
    void beginArray() override { current = "<"; }
    void addElement (const ZeLib::JsonTokens& element) override
    {
        describeJsonInto (ZeLib::makeJsonValue (element), current);
        current += ";";
    }
    juce::var endArray() override
    {
        current += ">";
        handed += current;
        return juce::String (current);
    }

    std::string current;
    std::string handed;  // the arrays ended so far
};

} // namespace Zelo::Test
