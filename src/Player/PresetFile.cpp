/*
 * Turns a preset path into a parsed XML tree and picks data out of it. readPresetOptions gets its
 * tree from readPresetDocument, which logs the failures, while firstChildNamed searches a tree the
 * caller already holds. The extension check looks at the path's text alone.
 */
#include "Player/PresetFile.h"

#include "ZeLib/Log.h"
#include "ZeLib/XmlReader.h"

namespace Zelo::Player
{

bool hasPresetExtension (const std::string& path)
{
    // Without a dot the whole path is compared, so a bare "preset" passes; "kit.PRESET" fails, as
    // case counts.
    const auto dot = path.find_last_of ('.');
    const auto extension = dot == std::string::npos ? path : path.substr (dot + 1);
    if (extension == "preset")
        return true;
    ZeLib::logLine ("Unknown preset format");
    return false;
}

std::unique_ptr<juce::XmlElement> readPresetDocument (const std::string& path)
{
    const juce::File file (juce::String::fromUTF8 (path.c_str()));
    if (! juce::File::isAbsolutePath (juce::String::fromUTF8 (path.c_str())) || ! file.existsAsFile())
    {
        ZeLib::logLine ("File doesn't exist");
        return {};
    }

    // Presets come in packs from anyone: read by the checked parser, never the framework's.
    juce::String error;
    auto root = ZeLib::readXmlFile (file, &error);
    if (root == nullptr)
        ZeLib::log ("Couldn't read preset file {} : {}", path, error.toStdString());
    return root;
}

bool readPresetOptions (const std::string& path, std::map<std::string, std::string>& options)
{
    const auto root = readPresetDocument (path);
    if (root == nullptr)
        return false;

    // Tags are compared exactly: the framework's own tag lookup ignores case.
    for (const auto* option : root->getChildIterator())
    {
        if (option->getTagName() != "OPTION" || ! option->hasAttribute ("name") || ! option->hasAttribute ("value"))
            continue;
        // The map is not cleared first: a repeated name overwrites the earlier value, including
        // one the caller passed in.
        options[option->getStringAttribute ("name").toStdString()] = option->getStringAttribute ("value").toStdString();
    }
    return true;
}

// Looks at direct children only; the result belongs to parent and dies with it.
juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, const char* tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName() == tag)
            return child;
    return nullptr;
}

} // namespace Zelo::Player
