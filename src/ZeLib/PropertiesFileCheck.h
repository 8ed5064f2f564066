#pragma once

// The framework's properties file (juce::PropertiesFile, the settings store)
// reads its file through the framework's XML parser, and when it saves it
// hands every stored value back to that parser to see whether it is XML. A
// settings file is outside input (copied from another machine, cut short by
// a full disk, written by another program), so it is checked here first, with
// the checked XML reader, for everything the framework will parse.

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib
{

// When file exists but does not read with the checked reader, its top element
// is not PROPERTIES, or one of its stored values holds markup ('<') that does
// not read either, the file is renamed to "<name>.unreadable" beside itself
// (replacing an earlier one) with a line naming it: the framework then starts
// without it, as at a first start, and the bytes are kept for a look.
// True when the file is absent, reads, or was set aside; false only when an
// unreadable file could not be moved away (the caller must not open it).
bool setAsideUnreadablePropertiesFile (const juce::File& file);

} // namespace Zelo::ZeLib
