#pragma once

// The common frame of every pad's configuration: a copy of the base image with
// the chosen diff texts applied in order, each against the base. Once a text
// fails the image is empty and stays so.
//
// The base image of each pad is read into the engine's form once and then
// only read (so any thread may build); the texts are parsed on every build.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "HW/Reprog/Data/ReprogData.h"

namespace Zelo::Vemo::Data
{

class ConfigurationBuilder
{
public:
    explicit ConfigurationBuilder (const HW::ReprogData& baseImage) : base (baseImage), working (baseImage) {}

    template <size_t N>
    static HW::ReprogData readBase (const std::array<uint8_t, N>& image)
    {
        return HW::ReprogData (image.data(), image.size());
    }

    void apply (const std::string& text);

    // Applies the text chosen by value, when the table has one.
    void applyChosen (const std::map<std::string, std::string>& table, const std::string& value);

    std::vector<uint8_t> result() const;

private:
    const HW::ReprogData& base;
    HW::ReprogData working;
};

} // namespace Zelo::Vemo::Data
