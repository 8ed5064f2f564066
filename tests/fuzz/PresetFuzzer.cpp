// Any bytes as a ".preset" file from a pack: the checked XML reader must
// refuse or read it, never crash, hang or run out of memory, and whatever it
// reads must give the player what it asks of a preset (the options, the
// instrument and its text) and write back as a document that reads the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFolder.h"
#include "Player/PresetFile.h"
#include "ZeLib/XmlReader.h"

namespace
{
struct InputFolder
{
    const Zelo::Fuzz::FuzzFolder own { "preset" };
    const juce::File file = own.folder.getChildFile ("Input.preset");
};

const juce::File& inputFile()
{
    static const InputFolder input;
    return input.file;
}

// Every element and its text, walked without recursion.
size_t visitAll (const juce::XmlElement& root)
{
    size_t visited = 0;
    juce::Array<const juce::XmlElement*> pending { &root };
    while (! pending.isEmpty())
    {
        const auto* element = pending.removeAndReturn (pending.size() - 1);
        ++visited;
        if (element->isTextElement())
        {
            if (element->getText().isEmpty())
                std::abort();
            continue;
        }
        for (int i = 0; i < element->getNumAttributes(); ++i)
            (void) element->getAttributeValue (i).length();
        for (const auto* child : element->getChildIterator())
            pending.add (child);
    }
    return visited;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace Zelo;

    const auto& file = inputFile();
    if (! Fuzz::writeInput (file, data, size))
        std::abort();

    const auto path = file.getFullPathName().toStdString();
    const auto root = Player::readPresetDocument (path);
    std::map<std::string, std::string> options { { "kept", "yes" } };
    const bool read = Player::readPresetOptions (path, options);
    if ((root != nullptr) != read || (! read && options.size() != 1))
        std::abort();
    if (root == nullptr)
        return 0;

    visitAll (*root);
    if (const auto* instrument = Player::firstChildNamed (*root, "INSTRUMENT"))
        (void) instrument->getAllSubText().length();

    // What the framework writes of it reads again, to the same elements.
    const auto written = root->toString();
    juce::String error;
    const auto again = ZeLib::parseXml (written, &error);
    if (again == nullptr || ! again->isEquivalentTo (root.get(), false))
        std::abort();
    return 0;
}
