/*
 * Passes reports through a fixed ring: push fills a slot and asks for an update, and
 * handleAsyncUpdate empties the ring into the handler.
 */
#include "Data/TransportReports.h"

namespace Zelo::Vemo::Data
{

TransportReports::TransportReports (std::function<void (const TransportReport&)> handlerOnMessageThread)
    : handler (std::move (handlerOnMessageThread))
{
}

TransportReports::~TransportReports() { cancelPendingUpdate(); }

void TransportReports::push (const TransportReport& report) noexcept
{
    // The fifo keeps one slot free, so at most 255 reports wait; when it is full both blocks are
    // 0.
    const auto scope = fifo.write (1);
    if (scope.blockSize1 > 0)
        slots[(size_t) scope.startIndex1] = report;
    else if (scope.blockSize2 > 0)
        slots[(size_t) scope.startIndex2] = report;
    triggerAsyncUpdate();
}

void TransportReports::deliverNow()
{
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void TransportReports::handleAsyncUpdate()
{
    for (;;)
    {
        TransportReport report;
        {
            // The inner scope gives the slot back before the handler runs, which works on a copy.
            const auto scope = fifo.read (1);
            if (scope.blockSize1 > 0)
                report = slots[(size_t) scope.startIndex1];
            else if (scope.blockSize2 > 0)
                report = slots[(size_t) scope.startIndex2];
            else
                return;
        }
        if (handler)
            handler (report);
    }
}

} // namespace Zelo::Vemo::Data
