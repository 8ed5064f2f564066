// The simulated board's firmware loader: the upload's two commands ("fwInfo"
// with the firmware's information, "fwData" with its bytes) and the version
// an uploaded firmware carries. After a complete "fwData" the board restarts
// with its normal ports and that version.
//
// Threads: runs within the handling of a host message (the board's own
// thread, or inline on the host's sending thread), under the board's lock.

#include <fmt/format.h>

#include "HW/Simulator/SimulatedBoardCore.h"

namespace Zelo::Vemo::HW::Simulator
{

bool SimulatedBoard::Core::isLoaderCommand (const std::string& name) { return name == "fwInfo" || name == "fwData"; }

void SimulatedBoard::Core::runLoaderCommand (const std::string& name, Bytes data, Answer& answer)
{
    if (name == "fwInfo")
    {
        if (data.size() != 8)
            problem (fmt::format ("fwInfo of {} bytes", data.size()));
        firmwareInfo = std::move (data);
        firmwareData.clear();
        uploadBegun = true;
        return;
    }

    firmwareData = std::move (data);
    if (firmwareInfo.empty())
    {
        problem ("fwData without fwInfo");
        return;
    }
    auto version = versionAfterUpload ? versionAfterUpload : versionOfFirmware (firmwareInfo, firmwareData);
    if (! version)
    {
        problem ("the uploaded firmware carries no version");
        return;
    }
    firmware = *version;
    uploadBegun = false;
    answer.restart = true;
    answer.restartInto = BoardMode::normal;
}

std::optional<BoardVersion> SimulatedBoard::versionOfFirmware (const std::vector<uint8_t>& info, const std::vector<uint8_t>& data)
{
    // The firmware information holds the version as the board reports it:
    // major * 100 + minor, then the patch number, both little-endian.
    if (info.size() < 8)
        return std::nullopt;
    const auto number = Board::readLittleEndian32 (info.data());
    const auto patch = Board::readLittleEndian32 (info.data() + 4);
    if (number == 0 || number > 99999 || patch > 99999)
        return std::nullopt;
    return BoardVersion { (int) (number / 100), (int) (number % 100), (int) patch };
}

} // namespace Zelo::Vemo::HW::Simulator
