#include "Data/Pads/ConfigurationBuilder.h"

#include "HW/Reprog/Patch_/ReprogPatch.h"

namespace Zelo::Vemo::Data
{

void ConfigurationBuilder::apply (const std::string& text)
{
    // A failed step leaves working not valid; the later steps then fail too,
    // so nothing is examined in between.
    const HW::ReprogPatch patch (text.data(), text.size());
    working.applyPatch (base, patch);
}

void ConfigurationBuilder::applyChosen (const std::map<std::string, std::string>& table, const std::string& value)
{
    const auto found = table.find (value);
    if (found != table.end())
        apply (found->second);
}

std::vector<uint8_t> ConfigurationBuilder::result() const
{
    return working.isValid() ? working.getBytes() : std::vector<uint8_t>();
}

} // namespace Zelo::Vemo::Data
