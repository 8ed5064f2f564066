#pragma once

// The player's reports that come on its audio or bounce thread (song
// position, playing, recording, a track's clip appearing, going or changing),
// handed to the message thread without locking or allocating.
//
// Each kind keeps its latest state instead of a queue of events, so nothing
// is ever dropped however long the message thread stalls: the position is the
// newest one; playing and recording keep their newest value and whether the
// other value was seen since the last delivery (a take that started and ended
// between two deliveries is still delivered as its start and its end, so the
// start's work is never lost); clip reports are kept per track name, merged.
// One pending update of the message loop carries any number of them.
//
// Clip reports are keyed by a hash of the track name, since a name cannot be
// copied without allocating. A key that two names share makes both tracks
// refresh, which costs time and changes nothing. The report table has room
// for far more tracks than a song holds; if it ever fills, the delivery
// refreshes every track instead.
//
// Threads: the push functions on any thread (the audio or bounce thread, or
// the message thread for the player's operations that report at once), the
// handlers on the message thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

#include <juce_events/juce_events.h>

namespace Zelo::Vemo::Data
{

struct ClipReport
{
    uint64_t trackKey = 0;
    bool allTracks = false;   // the table was full: every track may have changed
    bool countChanged = false;  // the clip appeared or went
    bool changed = false;       // the clip's events changed
    bool hasNotes = false;      // and some change held notes

    bool isFor (std::string_view trackName) const;
};

class PlayerReports : private juce::AsyncUpdater
{
public:
    static constexpr size_t clipSlots = 64;

    struct Handlers
    {
        std::function<void (int bar, int beat, int sub)> songPosition;
        std::function<void (bool)> playing;
        std::function<void (bool)> recording;
        std::function<void (const ClipReport&)> clip;
    };

    explicit PlayerReports (Handlers handlersOnMessageThread);
    ~PlayerReports() override;

    void pushSongPosition (int bar, int beat, int sub) noexcept;
    void pushPlaying (bool playing) noexcept;
    void pushRecording (bool recording) noexcept;
    void pushClipCountChange (std::string_view trackName) noexcept;
    void pushClipChange (std::string_view trackName, bool hasNotes) noexcept;

    // Runs what waits now (message thread); the tests' and the shutdown's
    // way to not wait for the update.
    void deliverNow();

    static uint64_t keyOf (std::string_view trackName) noexcept;

private:
    // A flag's word: its newest value, whether a value waits, and which
    // values were seen since the last delivery.
    static constexpr uint32_t flagValue = 1, flagPending = 2, flagSawTrue = 4, flagSawFalse = 8;
    // A clip slot's word: the key in the high bits, what changed in the low four.
    static constexpr uint64_t clipCount = 1, clipChanged = 2, clipNotes = 4, clipBits = 15;

    static void pushFlag (std::atomic<uint32_t>& word, bool value) noexcept;
    static void deliverFlag (uint32_t word, const std::function<void (bool)>& handler);
    void pushClip (std::string_view trackName, uint64_t bits) noexcept;
    void handleAsyncUpdate() override;

    Handlers handlers;
    std::atomic<uint64_t> position { 0 };
    std::atomic<bool> positionPending { false };
    std::atomic<uint32_t> playingWord { 0 }, recordingWord { 0 };
    std::array<std::atomic<uint64_t>, clipSlots> clipWords {};
    std::atomic<bool> clipTableFull { false };
};

} // namespace Zelo::Vemo::Data
