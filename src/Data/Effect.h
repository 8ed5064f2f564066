#pragma once

// An effect module of the board as the project knows it. Effects are made
// when an effect module appears and are never saved. Message thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HW/ModuleTypes.h"

namespace Zelo::Vemo::HW
{
class ZeloDevice;
}

namespace Zelo::Vemo::Data
{

class Effect : public std::enable_shared_from_this<Effect>
{
public:
    void clearDeviceLink() { deviceLink.reset(); }

    std::weak_ptr<HW::ZeloDevice> deviceLink;
    std::string name;
    std::string fxPreset;
    std::vector<uint8_t> moduleData;
    Module moduleType = static_cast<Module> (0);
    ModuleColor colour = static_cast<ModuleColor> (0);
    int32_t moduleSlot = 0;
    bool enabled = true;
};

} // namespace Zelo::Vemo::Data
