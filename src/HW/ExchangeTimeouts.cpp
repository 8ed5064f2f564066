/*
 * Holds the current wait limits in two atomics that start at the struct's defaults, so threads can
 * read or change them without a lock, each value independently of the other.
 */
#include "HW/ExchangeTimeouts.h"

#include <atomic>

namespace Zelo::Vemo::HW
{

namespace
{
std::atomic<double> commandMs { ExchangeTimeouts {}.commandMs };
std::atomic<double> firmwareDataMs { ExchangeTimeouts {}.firmwareDataMs };
} // namespace

ExchangeTimeouts getExchangeTimeouts()
{
    ExchangeTimeouts t;
    t.commandMs = commandMs.load();
    t.firmwareDataMs = firmwareDataMs.load();
    return t;
}

void setExchangeTimeouts (const ExchangeTimeouts& timeouts)
{
    commandMs.store (timeouts.commandMs);
    firmwareDataMs.store (timeouts.firmwareDataMs);
}

} // namespace Zelo::Vemo::HW
