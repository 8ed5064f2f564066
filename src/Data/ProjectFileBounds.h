#pragma once

// The bounds of the values read from a project file, of two kinds. The
// format's own bounds (colour, module type, volume, part bars) fail the read
// with a line naming the key. The bounds this program keeps so that hostile
// values never reach the player (tempo, clip lengths, quantisation, event
// times) clamp the value instead, with a line naming the key, so that a song
// is never refused for them. Values of another JSON type are left to the
// payload readers' own key checks.

#include <cstddef>

#include <juce_core/juce_core.h>

namespace Zelo::Vemo::Data::ProjectFileBounds
{

// The player's tempo range.
constexpr double minBpm = 10.0;
constexpr double maxBpm = 1000.0;
constexpr int minClipDefaultBars = 1;
constexpr int maxClipDefaultBars = 256;
constexpr int minQuantizationDivision = 1;
constexpr int maxQuantizationDivision = 64;
// The player plays clips of whole beats, from one beat to this many.
constexpr double maxClipBeats = 1024.0;
// Every track is a chain in the player's graph, made on the message thread
// and rendered in every audio block: a song holds at most this many.
constexpr size_t maxTracks = 64;

// Writes "Project file: value of \"<key>\" out of bounds" and returns false.
bool outOfBounds (const char* key);

// The value within low..high; one outside (or not finite) is clamped to the
// nearer bound (a non-finite one to low) with a line naming the key.
double clampedNumber (const char* key, double value, double low, double high);
int clampedInteger (const char* key, juce::int64 value, int low, int high);

// A clip length as the player plays it: whole beats, 1..maxClipBeats. A length
// between whole beats is rounded up, so every event inside it stays inside.
// Changed lengths are written with a line.
double wholeClipBeats (double length);

// An event time the player can place: a negative or NaN time becomes the
// clip's start, an infinite one lies past the end of every clip. Times after
// the clip's end are kept as they are. Returns true when it changed the time.
bool keepEventTime (double& time);

// The format's bounds of one track payload (colour, type, volume).
bool checkTrackValues (const juce::var& payload);

} // namespace Zelo::Vemo::Data::ProjectFileBounds
