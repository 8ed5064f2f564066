// Any bytes as the settings file: the check before the framework's properties
// file must set aside whatever the framework's XML parser could not survive.
// A file it keeps is then read, changed and saved by the framework's own
// properties file (which parses the file, and every value again as it saves)
// and read back by the application's reader of the stored audio setup.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <juce_data_structures/juce_data_structures.h>

#include "FuzzFolder.h"
#include "ZeLib/PropertiesFileCheck.h"
#include "ZeLib/XmlReader.h"

namespace
{
struct InputFolder
{
    const Zelo::Fuzz::FuzzFolder own { "settings" };
    const juce::File file = own.folder.getChildFile ("Zelo Vemo.settings");
    const juce::File aside = own.folder.getChildFile ("Zelo Vemo.settings.unreadable");
};

const InputFolder& input()
{
    static const InputFolder folder;
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& files = input();
    files.aside.deleteFile();
    if (! Zelo::Fuzz::writeInput (files.file, data, size))
        std::abort();

    if (! Zelo::ZeLib::setAsideUnreadablePropertiesFile (files.file))
        std::abort();  // the folder is writable: an unreadable file is always moved
    if (! files.file.exists())
    {
        // Set aside byte for byte.
        if (files.aside.getSize() != (juce::int64) size)
            std::abort();
        return 0;
    }

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    {
        juce::PropertiesFile properties (files.file, options);
        (void) Zelo::ZeLib::parseXml (properties.getValue ("audioSetup"));
        properties.setValue ("audioSetup", juce::String ("<DEVICESETUP deviceType=\"JACK\"/>"));
        if (! properties.save())
            std::abort();
    }
    // What the framework wrote is taken at the next start.
    if (! Zelo::ZeLib::setAsideUnreadablePropertiesFile (files.file) || ! files.file.existsAsFile())
        std::abort();
    return 0;
}
