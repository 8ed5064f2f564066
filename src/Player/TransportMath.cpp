/*
 * Turns tempo and sample counts into beats, and beats into a bar, beat and subdivision.
 */
#include "Player/TransportMath.h"

namespace Zelo::Player
{

double microsecondsPerBeat (float tempo)
{
    const float micros = 60000000.0f / tempo;
    return (double) (int64_t) micros;
}

double samplesToBeats (double numSamples, double sampleRate, double microsecondsPerBeatValue)
{
    return numSamples * 1000000.0 / sampleRate / microsecondsPerBeatValue;
}

SongPosition toSongPosition (double position, int32_t beatsPerBar, int32_t subdivisions)
{
    // With 4 beats and 4 subdivisions, 5.5 gives bar 2, beat 2, sub 3; -1 becomes 3, so bar 0,
    // beat 4, sub 1.
    const double y = position < 0.0 ? position + beatsPerBar : position;
    const auto wholeBeats = (int32_t) y;  // truncation toward zero

    SongPosition result;
    result.bar = (int32_t) (y / beatsPerBar) + (position >= 0.0 ? 1 : 0);
    result.beat = (wholeBeats % beatsPerBar) + 1;
    result.sub = (int32_t) ((y - (double) wholeBeats) * subdivisions) + 1;
    return result;
}

} // namespace Zelo::Player
