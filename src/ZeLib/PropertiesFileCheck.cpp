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
        if (value->getTagName() != valueTag)
            continue;
        const auto text = value->getStringAttribute (valueAttribute);
        if (text.containsChar ('<') && parseXml (text, &error) == nullptr)
            return "the value \"" + value->getStringAttribute ("name") + "\" holds markup that does not read: " + error;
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
