#pragma once

#include <cstdint>

// The module type and colour that a board reports for each plugged module.
// Reports may carry any value of the ranges below; the named values are the
// modules the project knows by name.
namespace Zelo::Vemo::Data
{

enum class Module : int32_t
{
    Area = 1,
    Orbelle = 3,
    Pads = 5,
    Lirado = 6,
    GrandLirado = 7,
    Lanetto = 9,
    Cirvo = 10,
    Synth = 12,
    Tonvex = 14,
    GrandKeyvo = 17,
    VemoKeys = 22,
    VemoTonvex = 23,
    VemoLirado = 24,
    VemoPads = 25
};

constexpr int32_t firstModuleValue = 0;
constexpr int32_t lastModuleValue = 25;

// An index into the project's 17-entry colour table.
enum class ModuleColor : int32_t
{
};

constexpr int32_t firstModuleColorValue = 0;
constexpr int32_t lastModuleColorValue = 16;

} // namespace Zelo::Vemo::Data
