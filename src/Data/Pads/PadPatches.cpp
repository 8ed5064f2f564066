/*
 * Turns the generated arrays of option texts into maps for lookup by option value, each built on
 * its first call and shared from then on.
 */
#include "Data/Pads/PadPatches.h"

#include "Data/Pads/PadConfigurationData.h"

namespace Zelo::Vemo::Data
{

namespace
{
template <size_t N>
std::map<std::string, std::string> toMap (const std::array<PadData::PatchText, N>& texts)
{
    std::map<std::string, std::string> table;
    // The texts are copied into strings. If two entries had the same value, emplace would keep the
    // first.
    for (const auto& entry : texts)
        table.emplace (entry.value, entry.text);
    return table;
}
} // namespace

const std::map<std::string, std::string>& keysScalePatches()
{
    static const auto table = toMap (PadData::keysScalePatchTexts);
    return table;
}

const std::map<std::string, std::string>& keysRootNotePatches()
{
    static const auto table = toMap (PadData::keysRootNotePatchTexts);
    return table;
}

const std::map<std::string, std::string>& guitarTuningPatches()
{
    static const auto table = toMap (PadData::guitarTuningPatchTexts);
    return table;
}

const std::map<std::string, std::string>& bendingPatches()
{
    static const auto table = toMap (PadData::guitarBendingPatchTexts);
    return table;
}

} // namespace Zelo::Vemo::Data
