// Any bytes through both JSON parsers, as parseJson has them: simdjson must
// never take a text that RapidJSON's reader refuses, and what it takes it must
// read to the same values, number kinds and array elements; parseJson (the
// two together) must accept, refuse and word its refusals as the reference.
// Each text is read twice: plain, from a buffer simdjson has to copy, and with
// the arrays named "events" captured, from a buffer padded for simdjson.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/JsonDescription.h"
#include "ZeLib/JsonParsers.h"
#include "ZeLib/JsonReader.h"

namespace
{
using namespace Zelo::ZeLib;

struct Read
{
    bool accepted = false;
    std::string values, elements, error;
};

void check (const std::string& text, bool captureEvents, bool padded)
{
    const auto size = std::strlen (text.c_str());
    if (text.find_first_not_of (" \t\r\n") >= size)
        return;  // parseJson refuses blank text before either parser

    const auto readBy = [&] (int parser) {
        Read read;
        juce::var result;
        juce::String error;
        Zelo::Test::DescribingArrayReader reader;
        JsonReadOptions options;
        if (captureEvents)
            options = { "events", &reader };
        if (parser == 0)
            read.accepted = JsonParsers::readWithRapidJson (text.c_str(), size, result, &error, options);
        else if (parser == 1)
            read.accepted = JsonParsers::readWithSimdjson (text.c_str(), size, padded ? text.capacity() + 1 : size, result, options);
        else
            read.accepted = parseJson (text, result, &error, options);
        if (! read.accepted && ! result.isVoid())
            std::abort();
        read.values = Zelo::Test::describeJson (result);
        read.elements = reader.handed;
        read.error = error.toStdString();
        return read;
    };

    const auto reference = readBy (0);
    const auto fast = readBy (1);
    if (fast.accepted && (! reference.accepted || fast.values != reference.values || fast.elements != reference.elements))
        std::abort();
    const auto combined = readBy (2);
    if (combined.accepted != reference.accepted || combined.values != reference.values || combined.error != reference.error)
        std::abort();
    if (reference.accepted && combined.elements != reference.elements)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string exact (reinterpret_cast<const char*> (data), size);
    std::string padded;
    padded.reserve (size + 128);
    padded.assign (exact);
    check (exact, false, false);
    check (padded, true, true);
    return 0;
}
