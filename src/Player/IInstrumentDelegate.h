#pragma once

namespace Zelo::Player
{

class Instrument;

// Reports of one track's instrument chain to the player, which forwards them to
// its own delegate under the instrument's track name.
class IInstrumentDelegate
{
public:
    virtual ~IInstrumentDelegate() = default;
    virtual void instrumentSequenceDidAppear (Instrument* instrument) = 0;
    virtual void instrumentSequenceDidDisappear (Instrument* instrument) = 0;
    virtual void instrumentSequenceDidChange (Instrument* instrument, bool hasNotes) = 0;
    virtual void instrumentPresetLoadDidComplete (Instrument* instrument, bool loaded) = 0;
};

} // namespace Zelo::Player
