#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib::JsonParsers
{

// The property names of one read, for both parsers. Documents repeat a few
// names many times over: a name met just before is found without a look-up,
// and each new name costs one look-up in the framework's shared, locked pool
// of names (the names of an element come back element after element).
class JsonKeyCache
{
public:
    // A name met among the last few, or null.
    const juce::Identifier* recent (std::string_view name) const
    {
        for (const auto* known : recentKeys)
            if (known != nullptr && std::string_view (known->first) == name)
                return &known->second;
        return nullptr;
    }

    // name is one the framework can hold: not empty, no NUL character, UTF-8.
    // The name returned stays valid while this cache lives; one past
    // maxKnownKeys only until the next name, or, when keptUntilReleased, until
    // releaseKept (a captured element's names are read after the element).
    const juce::Identifier& identifierFor (std::string_view name, bool keptUntilReleased)
    {
        lookupKey.assign (name.data(), name.size());
        auto known = knownKeys.find (lookupKey);
        if (known == knownKeys.end())
        {
            juce::Identifier identifier (juce::String::fromUTF8 (name.data(), (int) name.size()));
            if (knownKeys.size() >= maxKnownKeys)
            {
                if (keptUntilReleased)
                    return otherKeys.emplace_back (std::move (identifier));
                uncachedKey = std::move (identifier);
                return uncachedKey;
            }
            known = knownKeys.emplace (lookupKey, std::move (identifier)).first;
        }
        recentKeys[nextRecentKey] = &*known;
        nextRecentKey = (nextRecentKey + 1) % recentKeys.size();
        return known->second;
    }

    void releaseKept()
    {
        if (! otherKeys.empty())
            otherKeys.clear();
    }

private:
    static constexpr size_t maxKnownKeys = 256;

    std::string lookupKey;
    std::unordered_map<std::string, juce::Identifier> knownKeys;  // its elements never move
    std::deque<juce::Identifier> otherKeys;                       // kept names past maxKnownKeys
    juce::Identifier uncachedKey;
    std::array<const std::pair<const std::string, juce::Identifier>*, 4> recentKeys {};
    size_t nextRecentKey = 0;
};

} // namespace Zelo::ZeLib::JsonParsers
