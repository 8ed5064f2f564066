/*
 * Names the edit port's outgoing exchanges with a three-letter prefix and a two-digit number, and
 * turns incoming report bytes into signals. The sending and reading methods fetch their timeout
 * anew on each call. Incoming bytes go through parseModuleReport, and only an appeared or a
 * disappeared module reaches the signals; the other kinds end in the log or are dropped.
 */
#include "HW/ZeloDevice.h"

#include "HW/ExchangeTimeouts.h"
#include "HW/ModuleReport.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::HW
{

using Zelo::ZeLib::log;
using Zelo::ZeLib::logLine;

ZeloDevice::ZeloDevice (void* ownerToKeep) : owner (ownerToKeep) {}

ZeloDevice::~ZeloDevice()
{
    // The signals die before the base class closes the ports: no report may
    // arrive on the input thread from here on.
    stopInput();
}

void ZeloDevice::writeSlotData (int position, const std::vector<uint8_t>& bytes)
{
    // Position 1 is sent as "set41" and position 6 as "set46".
    sendWithTimeout (fmt::format ("set{:02d}", 40 + position), bytes, getExchangeTimeouts().commandMs);
}

bool ZeloDevice::requestModuleReports()
{
    return sendWithTimeout (fmt::format ("cmd{:02d}", 9), {}, getExchangeTimeouts().commandMs);
}

std::vector<uint8_t> ZeloDevice::readBoardData()
{
    std::vector<uint8_t> reply;
    requestWithTimeout (fmt::format ("get{:02d}", 3), reply, getExchangeTimeouts().commandMs);
    return reply;
}

std::vector<uint8_t> ZeloDevice::readSlotData (int position)
{
    std::vector<uint8_t> reply;
    // Position 6 is asked for with "get36": reading counts from 30 where writing counts from 40.
    requestWithTimeout (fmt::format ("get{:02d}", 30 + position), reply, getExchangeTimeouts().commandMs);
    return reply;
}

void ZeloDevice::handleDeviceReport (const std::vector<uint8_t>& bytes)
{
    const auto report = parseModuleReport (bytes.data(), bytes.size());
    switch (report.kind)
    {
        // Passed over without a log line, unlike the malformed reports below.
        case ModuleReport::Kind::notAReport:
            break;
        case ModuleReport::Kind::tooShort:
            logLine ("unexpected data size (< 6)");
            break;
        case ModuleReport::Kind::wrongSize:
            logLine ("unexpected data size (!= 14)");
            break;
        case ModuleReport::Kind::invalidType:
            logLine ("invalid module type");
            break;
        case ModuleReport::Kind::invalidColour:
            logLine ("invalid module color");
            break;
        case ModuleReport::Kind::disappeared:
            moduleDidDisappear (report.position, this);
            break;
        case ModuleReport::Kind::appeared:
            // The casts are reached only for an appeared report; an invalid type or colour has a
            // kind of its own above.
            moduleDidAppear (report.position, static_cast<Data::Module> (report.type), report.firstValue,
                             static_cast<Data::ModuleColor> (report.colour), report.secondValue, this);
            break;
    }
}

} // namespace Zelo::Vemo::HW
