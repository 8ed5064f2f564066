#pragma once

// An input stream over a byte range that it does not own. Reading past the end
// gives end of file; the range can be neither refilled, written nor seeked.

#include <istream>
#include <streambuf>
#include <utility>

namespace Zelo::ZeLib::Utilities
{

class ByteArrayStreamSB : public std::streambuf
{
public:
    ByteArrayStreamSB (const char* begin, const char* end)
    {
        auto* b = const_cast<char*> (begin);
        auto* e = const_cast<char*> (end);
        setg (b, b, e);
    }
};

class ByteArrayStream : private ByteArrayStreamSB, public std::istream
{
public:
    explicit ByteArrayStream (std::pair<const char*, const char*> range)
        : ByteArrayStreamSB (range.first, range.second), std::istream (static_cast<std::streambuf*> (this))
    {
    }

    ByteArrayStream (const char* begin, const char* end) : ByteArrayStream (std::make_pair (begin, end)) {}

    ~ByteArrayStream() override = default;
};

} // namespace Zelo::ZeLib::Utilities
