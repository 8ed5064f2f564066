#include "ZeLib/PropertiesFileCheck.h"

#include "ZeLib/Log.h"
#include "ZeLib/XmlReader.h"

namespace Zelo::ZeLib
{

namespace
{
// The names the framework's properties file writes and reads.
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const valueAttribute = "val";

// Levels of elements from element down, counted without recursion.
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;
    juce::Array<std::pair<const juce::XmlElement*, int>> pending { { &element, 1 } };
    while (! pending.isEmpty())
    {
        const auto [next, depth] = pending.removeAndReturn (pending.size() - 1);
        deepest = juce::jmax (deepest, depth);
        for (const auto* child : next->getChildIterator())
            pending.add ({ child, depth + 1 });
    }
    return deepest;
}

// Why the framework may not read the file, or nothing when it may.
juce::String findProblem (const juce::File& file)
{
    juce::String error;
    const auto root = readXmlFile (file, &error);
    if (root == nullptr)
        return error;
    if (root->getTagName() != fileTag)
        return juce::String ("its top element is not ") + fileTag;

    // Text without '<' never starts an element, so the framework's parser
    // gives up on it at once; any other value must read here.
    for (const auto* value : root->getChildIterator())
    {
        // The framework finds its value elements by tag ignoring case.
        if (! value->getTagName().equalsIgnoreCase (valueTag))
            continue;
        const auto text = value->getStringAttribute (valueAttribute);
        if (! text.containsChar ('<'))
            continue;
        const auto name = "the value \"" + value->getStringAttribute ("name") + "\"";
        const auto markup = parseXml (text, &error);
        if (markup == nullptr)
            return name + " holds markup that does not read: " + error;
        // Saved as elements inside the file's two levels, it must read again.
        if (depthOf (*markup) > XmlLimits::maxDepth - 2)
            return name + " holds markup nested too deep to be saved";
    }
    return {};
}
} // namespace

bool setAsideUnreadablePropertiesFile (const juce::File& file)
{
    if (! file.exists())
        return true;
    const auto problem = findProblem (file);
    if (problem.isEmpty())
        return true;

    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    const auto moved = (! aside.exists() || aside.deleteFile()) && file.moveFileTo (aside);
    log ("Couldn't read {} : {}; {}", file.getFullPathName().toStdString(), problem.toStdString(),
         moved ? "set aside as " + aside.getFileName().toStdString() + ", starting without it"
               : std::string ("it could not be moved away and is not read"));
    return moved;
}

} // namespace Zelo::ZeLib
