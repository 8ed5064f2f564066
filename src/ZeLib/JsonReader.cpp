#include "ZeLib/JsonReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "ZeLib/Log.h"

namespace Zelo::ZeLib
{

namespace
{
// Why a parse stopped, when it was not a plain syntax error.
enum class Refusal
{
    none,
    tooDeep,
    numberTooLong,
    syntax
};

// Builds the framework's values from the parser's events. The containers
// being filled are kept on an explicit stack, so depth costs heap, not the
// call stack; the depth limit is enforced as each container opens.
class VarBuilder final : public nlohmann::json_sax<nlohmann::json>
{
public:
    juce::var result;
    Refusal refusal = Refusal::none;
    juce::String message;

    bool null() override { return add (juce::var()); }
    bool boolean (bool value) override { return add (juce::var (value)); }

    bool number_integer (number_integer_t value) override { return addInteger (value); }

    bool number_unsigned (number_unsigned_t value) override
    {
        if (value > (number_unsigned_t) std::numeric_limits<juce::int64>::max())
            return refuse (Refusal::numberTooLong, "integer beyond 64 bits");
        return addInteger ((juce::int64) value);
    }

    bool number_float (number_float_t value, const string_t& text) override
    {
        // The parser falls back to a double for integers too long for 64 bits;
        // taking those as doubles would silently change their value and kind.
        if (text.find_first_of (".eE") == string_t::npos)
            return refuse (Refusal::numberTooLong, "integer beyond 64 bits");
        if (! std::isfinite (value))
            return refuse (Refusal::numberTooLong, "number too large for a double");
        return add (juce::var (value));
    }

    bool string (string_t& value) override { return add (juce::var (juce::String::fromUTF8 (value.data(), (int) value.size()))); }

    bool binary (binary_t&) override { return refuse (Refusal::syntax, "binary value"); }

    bool start_object (std::size_t) override { return open (juce::var (new juce::DynamicObject())); }
    bool start_array (std::size_t) override { return open (juce::var (juce::Array<juce::var>())); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key (string_t& name) override
    {
        // The framework cannot name a property with an empty name (or one cut
        // short by a NUL character).
        if (name.empty() || name.find ('\0') != string_t::npos)
            return refuse (Refusal::syntax, "invalid property name");
        // Documents repeat a few names many times over; each new name costs
        // a look-up in the framework's shared, locked pool of names.
        if (const auto known = knownKeys.find (name); known != knownKeys.end())
        {
            pendingKey = known->second;
            return true;
        }
        pendingKey = juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size()));
        if (knownKeys.size() < maxKnownKeys)
            knownKeys.emplace (name, pendingKey);
        return true;
    }

    bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        // The parser's own "number overflow": a double beyond its range.
        constexpr int numberOverflow = 406;
        return refuse (e.id == numberOverflow ? Refusal::numberTooLong : Refusal::syntax, e.what());
    }

private:
    bool addInteger (juce::int64 value)
    {
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return add (juce::var ((int) value));
        return add (juce::var (value));
    }

    bool open (juce::var container)
    {
        if ((int) open_.size() >= JsonLimits::maxDepth)
            return refuse (Refusal::tooDeep, "nested too deeply");
        // A bare value at the top is no document: only an object or an array.
        if (! add (container))
            return false;
        open_.push_back ({ container, container.getArray(), container.getDynamicObject() });
        return true;
    }

    bool close()
    {
        open_.pop_back();
        return true;
    }

    bool add (const juce::var& value)
    {
        if (open_.empty())
        {
            if (! value.isObject() && ! value.isArray())
                return refuse (Refusal::syntax, "expected '{' or '[' at the top");
            result = value;
            return true;
        }

        auto& parent = open_.back();
        if (parent.array != nullptr)
            parent.array->add (value);
        else
            parent.object->setProperty (pendingKey, value);
        return true;
    }

    bool refuse (Refusal why, juce::String text)
    {
        if (refusal == Refusal::none)
        {
            refusal = why;
            message = std::move (text);
        }
        return false;
    }

    // An open container, with what it is looked up once.
    struct Open
    {
        juce::var container;
        juce::Array<juce::var>* array;
        juce::DynamicObject* object;
    };

    static constexpr size_t maxKnownKeys = 256;

    std::vector<Open> open_;
    juce::Identifier pendingKey;
    std::unordered_map<std::string, juce::Identifier> knownKeys;
};

bool fail (juce::var& result, juce::String* error, const juce::String& message)
{
    result = juce::var();
    if (error != nullptr)
        *error = message;
    return false;
}
} // namespace

bool parseJson (const juce::String& text, juce::var& result, juce::String* error)
{
    result = juce::var();

    // The framework keeps its text as NUL-terminated UTF-8 (not necessarily
    // valid UTF-8): take its bytes as they are, the parser validates them.
    const char* const bytes = text.toRawUTF8();
    const auto size = std::strlen (bytes);
    if (size > JsonLimits::maxBytes)
    {
        log ("ERROR: JSON text of {} bytes is larger than the {} bytes allowed", size, JsonLimits::maxBytes);
        return fail (result, error, "too large");
    }

    const auto isJsonSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (std::all_of (bytes, bytes + size, isJsonSpace))
        return fail (result, error, "empty document");

    VarBuilder builder;
    try
    {
        if (nlohmann::json::sax_parse (bytes, bytes + size, &builder) && builder.refusal == Refusal::none)
        {
            result = builder.result;
            return true;
        }
    }
    catch (const std::bad_alloc&)
    {
        log ("ERROR: JSON text of {} bytes does not fit in memory", size);
        return fail (result, error, "out of memory");
    }
    catch (const nlohmann::json::exception& e)
    {
        return fail (result, error, e.what());
    }

    switch (builder.refusal)
    {
        case Refusal::tooDeep:
            log ("ERROR: JSON text is nested deeper than {} levels", JsonLimits::maxDepth);
            break;
        case Refusal::numberTooLong:
            log ("ERROR: JSON text holds a number too long to read");
            break;
        case Refusal::none:
        case Refusal::syntax:
            break;
    }
    return fail (result, error, builder.message.isEmpty() ? juce::String ("not a JSON document") : builder.message);
}

} // namespace Zelo::ZeLib
