#include "HW/Reprog/Data/ReprogData.h"

#include <limits>

#include "ZeLib/Log.h"
#include "ZeLib/Utilities/ByteArrayStream.h"

namespace Zelo::Vemo::HW
{

namespace
{
using Mode = ReprogPatch::ConflictMode;

bool checkFailed (int number)
{
    ZeLib::logError ("src/HW/Reprog/Data:{}: CHECK failed", number);
    return false;
}

// Positions and counts come from patch texts, so their sum may not fit.
size_t saturatingAdd (size_t a, size_t b)
{
    return b > std::numeric_limits<size_t>::max() - a ? std::numeric_limits<size_t>::max() : a + b;
}

int32_t assignedStateFor (Mode mode)
{
    switch (mode)
    {
        case Mode::conflict_or: return ReprogData::orPending;
        case Mode::conflict_sum: return ReprogData::sumPending;
        case Mode::conflict_ignore: break;
    }
    return ReprogData::replaced;
}
} // namespace

ReprogData::ReprogData() = default;

ReprogData::ReprogData (const uint8_t* data, size_t size)
{
    const auto* begin = reinterpret_cast<const char*> (data);
    ZeLib::Utilities::ByteArrayStream stream (begin, begin + size);
    setValid (read (stream));
}

bool ReprogData::read (std::istream& stream)
{
    bytes.clear();
    origins.clear();

    if (stream.fail())
        return checkFailed (50);

    char chunk[512];
    for (;;)
    {
        stream.read (chunk, sizeof (chunk));
        const auto got = static_cast<size_t> (stream.gcount());
        bytes.insert (bytes.end(), reinterpret_cast<const uint8_t*> (chunk), reinterpret_cast<const uint8_t*> (chunk) + got);
        if (! stream)
            break;
    }

    // Reaching the end sets eof and fail; only a broken stream is an error.
    if (stream.bad())
    {
        bytes.clear();
        return checkFailed (57);
    }

    origins.reserve (bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        origins.push_back ({ unchanged, i });
    return true;
}

void ReprogData::setValid (bool shouldBeValid)
{
    valid = shouldBeValid;
    if (! valid)
    {
        bytes.clear();
        origins.clear();
    }
}

bool ReprogData::applyPatch (const ReprogData& base, const ReprogPatch& patch)
{
    ReprogData fresh;
    const bool succeeded = patched (base, patch, fresh);
    bytes = std::move (fresh.bytes);
    origins = std::move (fresh.origins);
    setValid (succeeded);
    return valid;
}

bool ReprogData::patched (const ReprogData& base, const ReprogPatch& patch, ReprogData& out) const
{
    out = ReprogData();
    bool succeeded = false;

    if (! valid)
        checkFailed (85);
    else if (! patch.isValid())
        checkFailed (86);
    else if (! base.valid)
        checkFailed (87);
    else if (! applyHunks (patch, out))
        checkFailed (92);
    else if (! assignOrigins (base.bytes.size(), patch.getMode(), out))
        checkFailed (93);
    else if (patch.getMode() != Mode::conflict_ignore && ! mergeConflicts (patch.getMode(), base, out))
        checkFailed (96);
    else
        succeeded = true;

    out.setValid (succeeded);
    return succeeded;
}

void ReprogData::append (uint8_t byte, ByteOrigin origin)
{
    bytes.push_back (byte);
    origins.push_back (origin);
}

bool ReprogData::applyHunks (const ReprogPatch& patch, ReprogData& out) const
{
    out.bytes.reserve (bytes.size());
    out.origins.reserve (bytes.size());

    size_t cursor = 0;
    for (const auto& hunk : patch.getHunks())
    {
        // Everything before the hunk's base position stays, and so do the
        // extra bytes that an earlier patch inserted there.
        while (cursor < bytes.size() && (origins[cursor].state == beyondRange || origins[cursor].origin < hunk.index))
        {
            out.append (bytes[cursor], origins[cursor]);
            ++cursor;
        }

        if (hunk.removeCount == 0)
        {
            for (auto byte : hunk.bytes)
                out.append (byte, { justInserted, 0 });
            continue;
        }

        // Remove exactly the bytes that stand for base bytes of the range.
        // Earlier patches may have removed some of them already, and the range
        // may reach past the end of the image: neither may take a byte from
        // outside the range.
        const auto rangeEnd = saturatingAdd (hunk.index, hunk.removeCount);
        size_t removalEnd = cursor;
        for (size_t i = cursor; i < bytes.size(); ++i)
        {
            if (origins[i].state == beyondRange)
                continue;
            if (origins[i].origin >= rangeEnd)
                break;
            removalEnd = i + 1;
        }

        // Bytes that stand for no base byte inside the range belong to an
        // earlier patch that this one knows nothing of.
        for (size_t i = cursor; i < removalEnd; ++i)
            if (origins[i].state == beyondRange)
                return checkFailed (136);

        cursor = removalEnd;
    }

    for (; cursor < bytes.size(); ++cursor)
        out.append (bytes[cursor], origins[cursor]);

    return true;
}

bool ReprogData::assignOrigins (size_t baseSize, ReprogPatch::ConflictMode mode, ReprogData& out)
{
    const auto assignedState = assignedStateFor (mode);
    auto& o = out.origins;
    size_t next = 0;

    size_t i = 0;
    while (i < o.size())
    {
        if (o[i].state != justInserted)
        {
            if (o[i].state != beyondRange)
            {
                // An origin outside the base means the image was made from
                // another base than the one passed with this patch.
                if (o[i].origin >= baseSize)
                    return false;
                next = o[i].origin + 1;
            }
            ++i;
            continue;
        }

        // A run of inserted bytes takes, in order, the origins of the base
        // bytes between the last byte kept before it and the first byte kept
        // after it: the bytes that the patch removed there.
        size_t runEnd = i;
        while (runEnd < o.size() && (o[runEnd].state == justInserted || o[runEnd].state == beyondRange))
            ++runEnd;
        const size_t limit = runEnd < o.size() ? o[runEnd].origin : baseSize;

        // Every inserted byte of the run gets its origin, also those that
        // follow extra bytes of an earlier patch inside the run.
        size_t m = 0;
        for (size_t j = i; j < runEnd; ++j)
        {
            if (o[j].state != justInserted)
                continue;
            if (next + m < limit)
                o[j] = { assignedState, next + m };
            else
                o[j] = { beyondRange, 0 };
            ++m;
        }
        i = runEnd;
    }
    return true;
}

bool ReprogData::findOrigin (const ReprogData& image, size_t origin, size_t& searchPosition)
{
    for (size_t i = searchPosition; i < image.origins.size(); ++i)
    {
        if (image.origins[i].state != beyondRange && image.origins[i].origin == origin)
        {
            searchPosition = i;
            return true;
        }
    }
    return false;
}

bool ReprogData::mergeConflicts (ReprogPatch::ConflictMode mode, const ReprogData& base, ReprogData& out) const
{
    int32_t pendingState = 0, mergedState = 0;
    if (mode == Mode::conflict_or)
    {
        pendingState = orPending;
        mergedState = orMerged;
    }
    else if (mode == Mode::conflict_sum)
    {
        pendingState = sumPending;
        mergedState = sumMerged;
    }
    else
    {
        return checkFailed (253);
    }

    size_t workingSearch = 0, baseSearch = 0;
    for (size_t i = 0; i < out.bytes.size(); ++i)
    {
        if (out.origins[i].state != pendingState)
            continue;

        const auto origin = out.origins[i].origin;
        if (! findOrigin (*this, origin, workingSearch))
            return checkFailed (263);
        if (! findOrigin (base, origin, baseSearch))
            return checkFailed (264);

        const auto workingState = origins[workingSearch].state;
        if (workingState != unchanged && workingState != mergedState)
            return checkFailed (269);

        const int w = bytes[workingSearch];
        const int b = base.bytes[baseSearch];
        const int p = out.bytes[i];
        int result = 0;
        if (mode == Mode::conflict_sum)
        {
            result = w + p - b;
            if (result < 0 || result > 255)
                return checkFailed (284);
        }
        else
        {
            // A bit changes when either side changed it from the base.
            result = ((~b & (w | p)) | (b & w & p)) & 0xff;
        }

        out.bytes[i] = static_cast<uint8_t> (result);
        out.origins[i].state = mergedState;
    }
    return true;
}

} // namespace Zelo::Vemo::HW
