#pragma once

// Every reader of XML that came from outside (presets, the settings file and
// the values stored in it) goes through here. The framework's own parser
// reads past the end of text that is not UTF-8, can loop for ever on some
// malformed markup and recurses once per open tag; expat, a streaming parser
// with its own error handling, reads the bytes instead, and the framework's
// elements are built from its events.
//
// Only plain documents are taken: UTF-8 whatever the declaration says (a
// UTF-16 byte-order mark is refused), no document type declaration (so no
// entities beyond the five predefined ones and character references), no
// processing instructions, tag and attribute names of ASCII name characters,
// at most maxBytes and at most maxDepth elements deep. No file this system reads needs more, and a
// document taken here is one the framework's parser also reads safely, which
// matters where the framework reads the file itself afterwards.
//
// Text content is kept as the framework's parser keeps it by default: runs of
// text (CDATA included) between tags become text elements, and runs of
// whitespace only are dropped. Stateless; any thread but an audio thread.

#include <cstddef>
#include <memory>

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib
{

struct XmlLimits
{
    static constexpr size_t maxBytes = 1024u * 1024u;
    static constexpr int maxDepth = 64;
};

// Parses a whole document, or returns null with the reason (and for a syntax
// error its line and column) in error. Writes no line: callers say in their
// own words which document did not read.
std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size, juce::String* error = nullptr);
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String* error = nullptr);

// The same for a regular file; a file larger than maxBytes is refused before
// it is read.
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::String* error = nullptr);

} // namespace Zelo::ZeLib
