#pragma once

// Arithmetic of the transport shared by the metronome and the track filters, so
// that both agree to the sample on where a beat lies.

#include <cstdint>

#include "Player/PlayerTypes.h"

namespace Zelo::Player
{

// 60,000,000 / tempo in single precision, truncated to whole microseconds.
double microsecondsPerBeat (float tempo);

// Length in beats of numSamples samples at the given rate.
double samplesToBeats (double numSamples, double sampleRate, double microsecondsPerBeatValue);

// Bar, beat and subdivision of a position in beats; the count-in before 0 is bar 0.
SongPosition toSongPosition (double position, int32_t beatsPerBar, int32_t subdivisions);

} // namespace Zelo::Player
