#pragma once

// The common frame of every pad's configuration: a copy of the base image with
// the chosen diff texts applied in order, each against the base. Once a text
// fails the image is empty and stays so.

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
    template <size_t N>
    explicit ConfigurationBuilder (const std::array<uint8_t, N>& baseImage)
        : base (baseImage.data(), baseImage.size()), working (base)
    {
    }

    void apply (const std::string& text);

    // Applies the text chosen by value, when the table has one.
    void applyChosen (const std::map<std::string, std::string>& table, const std::string& value);

    std::vector<uint8_t> result() const;

private:
    HW::ReprogData base;
    HW::ReprogData working;
};

} // namespace Zelo::Vemo::Data
