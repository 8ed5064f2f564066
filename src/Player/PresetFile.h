#pragma once

// Reading ".preset" files: the document itself and its browser options. The
// instrument chain reads the rest of the document (Instrument::loadPreset).

#include <map>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>

namespace Zelo::Player
{

// True when the text after the path's last '.' (the whole path without one)
// is exactly "preset"; else prints "Unknown preset format".
bool hasPresetExtension (const std::string& path);

// The parsed document of an existing preset file, read by the checked XML
// reader (ZeLib/XmlReader.h). Prints "File doesn't exist" for a missing file
// and one line naming the file and the reason when it does not read (not
// well-formed, too large, too deep, not UTF-8); nothing is returned then.
std::unique_ptr<juce::XmlElement> readPresetDocument (const std::string& path);

// Adds every OPTION (name, value) of the document to options, a later entry of
// the same name replacing the earlier. False when the file is missing or not
// well-formed, with options untouched.
bool readPresetOptions (const std::string& path, std::map<std::string, std::string>& options);

// The first child of parent with exactly this tag, or none.
juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* tag);

} // namespace Zelo::Player
