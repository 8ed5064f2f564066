#pragma once

namespace Zelo::Vemo::HW
{

// The limits of a single wait of the board's commands and requests. The
// board's own limits are the defaults; tests shorten them so that a silent
// board fails in milliseconds rather than seconds.
struct ExchangeTimeouts
{
    double commandMs = 3000.0;
    // Every wait while firmware data is written (the board writes its flash).
    double firmwareDataMs = 10000.0;
};

ExchangeTimeouts getExchangeTimeouts();
void setExchangeTimeouts (const ExchangeTimeouts& timeouts);

} // namespace Zelo::Vemo::HW
