#pragma once

// Checks of text that comes from outside (file names read from a disk or an
// archive, names stored in files) before it becomes a framework string. The
// framework's strings trust their bytes: invalid UTF-8 makes them read and
// write past their buffers, and they decode overlong forms ("C0 AE" is '.'),
// so a check on the raw bytes can be passed by an overlong "../".

#include <cstddef>
#include <string>
#include <string_view>

namespace Zelo::ZeLib::Utilities
{

// True for well-formed UTF-8 in the strict sense: every sequence complete and
// in its shortest form, no UTF-16 surrogates, nothing above U+10FFFF.
bool isValidUtf8 (std::string_view text);

// True when the text holds an ASCII control character (below 0x20, or 0x7F).
bool hasControlCharacters (std::string_view text);

// True when the text is valid UTF-8 and the framework's decoding of it writes
// back the same bytes: the text means to every reader what its bytes say.
bool decodesToItself (std::string_view text);

// The text with every byte outside printable ASCII written as \xNN, for log
// lines about names that cannot be shown as they are.
std::string escapedForLog (std::string_view text);

} // namespace Zelo::ZeLib::Utilities
