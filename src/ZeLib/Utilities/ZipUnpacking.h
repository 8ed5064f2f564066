#pragma once

// Unpacks a zip archive from others into a new folder. Entry names are read
// raw and checked before anything else sees them: the framework's ZipFile
// makes them into strings unchecked, and a name that is not valid UTF-8
// writes past a string's buffer or makes the framework's "is it inside" walk
// loop for ever. The archive is read with libzip, which checks every record
// and every entry's checksum.

#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib::Utilities
{

// Why an entry name is refused (empty when it may be unpacked): not valid
// UTF-8 (overlong forms included), control characters, a backslash, an
// absolute or home path, a "." or ".." component, an empty component inside
// the name, or a component over 255 bytes.
std::string whyZipEntryNameIsRefused (std::string_view rawName);

// Unpacks every entry of the archive into folder, which must not exist yet,
// through a hidden staging folder beside it that is moved into place at the
// end. False, with a line, and nothing left behind when the archive cannot be
// read, an entry is refused (by name, a link, encrypted, damaged or given
// twice), the entries would unpack to more than maxBytes, or a write fails.
bool unpackZipArchive (const juce::File& archive, const juce::File& folder, juce::int64 maxBytes);

} // namespace Zelo::ZeLib::Utilities
