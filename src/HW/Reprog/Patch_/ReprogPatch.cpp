#include "HW/Reprog/Patch_/ReprogPatch.h"

#include <string>

#include "ZeLib/Log.h"
#include "ZeLib/Utilities/ByteArrayStream.h"

namespace Zelo::Vemo::HW
{

namespace
{
bool checkFailed (int number)
{
    ZeLib::logError ("src/HW/Reprog/Patch_:{}: CHECK failed", number);
    return false;
}

bool conflictModeFromWord (const std::string& word, ReprogPatch::ConflictMode& mode)
{
    using Mode = ReprogPatch::ConflictMode;
    if (word == "conflict_ignore")
        mode = Mode::conflict_ignore;
    else if (word == "conflict_sum")
        mode = Mode::conflict_sum;
    else if (word == "conflict_or")
        mode = Mode::conflict_or;
    else
        return false;
    return true;
}

// read() switches the stream between decimal and hexadecimal numbers; the
// caller gets its own number format back whichever way reading ends.
class NumberFormatRestorer
{
public:
    explicit NumberFormatRestorer (std::istream& s) : stream (s), flags (s.flags()) {}
    ~NumberFormatRestorer() { stream.flags (flags); }

    NumberFormatRestorer (const NumberFormatRestorer&) = delete;
    NumberFormatRestorer& operator= (const NumberFormatRestorer&) = delete;

private:
    std::istream& stream;
    std::ios_base::fmtflags flags;
};
} // namespace

ReprogPatch::ReprogPatch (const char* text, size_t size)
{
    ZeLib::Utilities::ByteArrayStream stream (text, text + size);
    setValid (read (stream));
}

bool ReprogPatch::read (std::istream& stream)
{
    mode = ConflictMode::conflict_ignore;
    hunks.clear();

    if (stream.fail())
        return checkFailed (39);

    const NumberFormatRestorer restorer (stream);

    std::string word;
    if (! (stream >> word))
        return checkFailed (42);
    if (! conflictModeFromWord (word, mode))
        return checkFailed (54);

    for (;;)
    {
        // Running out of words between two commands is the normal end.
        if (! (stream >> word))
            break;

        // A command word without a readable count is a cut-off or broken
        // command, never the end of the text: refusing it keeps a truncated
        // patch from passing for a shorter valid one.
        uint64_t count = 0;
        if (! (stream >> std::dec >> count))
            return checkFailed (90);

        ZeLib::Utilities::ByteArrayStream commandWord (word.data(), word.data() + word.size());
        char letter = 0;
        if (! (commandWord >> letter))
            return checkFailed (63);
        // Whatever follows the digits inside the word is ignored.
        uint64_t position = 0;
        if (! (commandWord >> std::dec >> position))
            return checkFailed (66);

        if (letter == 'd')
        {
            if (position == 0)
                return checkFailed (70);
            hunks.push_back ({ {}, static_cast<size_t> (count), static_cast<size_t> (position - 1) });
        }
        else if (letter == 'a')
        {
            // The count comes from the text, so the bytes are taken one by one
            // as they are read instead of reserving what the count claims.
            Hunk hunk { {}, 0, static_cast<size_t> (position) };
            for (uint64_t i = 0; i < count; ++i)
            {
                uint16_t value = 0;
                if (! (stream >> std::hex >> value))
                    return checkFailed (79);
                hunk.bytes.push_back (static_cast<uint8_t> (value & 0xff));
            }
            stream >> std::dec;
            hunks.push_back (std::move (hunk));
        }
        else
        {
            return checkFailed (84);
        }
    }

    if (! stream.eof())
        return checkFailed (90);
    return true;
}

void ReprogPatch::setValid (bool shouldBeValid)
{
    valid = shouldBeValid;
    if (! valid)
    {
        mode = ConflictMode::conflict_ignore;
        hunks.clear();
    }
}

} // namespace Zelo::Vemo::HW
