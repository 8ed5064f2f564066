#pragma once

#include "Player/PlayerTypes.h"

namespace Zelo::Player
{

// Reports of the transport, called with the metronome lock held: implementations
// must hand them on without blocking and must not call back into the metronome.
class IMetronomeDelegate
{
public:
    virtual ~IMetronomeDelegate() = default;
    virtual void positionDidChange (const SongPosition& position) = 0;
    virtual void isPlayingDidChange (bool playing) = 0;
    virtual void isRecordingDidChange (bool recording) = 0;
};

} // namespace Zelo::Player
