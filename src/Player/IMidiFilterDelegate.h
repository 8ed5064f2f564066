#pragma once

namespace Zelo::Player
{

// Sequence reports of a track's MIDI filter, called with the filter lock held
// (audio thread from its block, or the caller's thread of a filter operation).
// Once the filter's detachDelegate has returned, none comes any more.
class IMidiFilterDelegate
{
public:
    virtual ~IMidiFilterDelegate() = default;
    virtual void sequenceDidAppear() = 0;
    virtual void sequenceDidDisappear() = 0;
    virtual void sequenceDidChange (bool hasNotes) = 0;
};

} // namespace Zelo::Player
