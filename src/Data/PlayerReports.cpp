#include "Data/PlayerReports.h"

#include <vector>

#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data
{

namespace
{
uint64_t packPosition (int bar, int beat, int sub)
{
    return ((uint64_t) (uint32_t) bar << 32) | ((uint64_t) (uint16_t) beat << 16) | (uint64_t) (uint16_t) sub;
}

void unpackPosition (uint64_t packed, int& bar, int& beat, int& sub)
{
    bar = (int) (int32_t) (uint32_t) (packed >> 32);
    beat = (int) (int16_t) (uint16_t) (packed >> 16);
    sub = (int) (int16_t) (uint16_t) packed;
}
} // namespace

bool ClipReport::isFor (std::string_view trackName) const
{
    return allTracks || PlayerReports::keyOf (trackName) == trackKey;
}

PlayerReports::PlayerReports (Handlers handlersOnMessageThread) : handlers (std::move (handlersOnMessageThread)) {}

PlayerReports::~PlayerReports() { cancelPendingUpdate(); }

uint64_t PlayerReports::keyOf (std::string_view trackName) noexcept
{
    // 64-bit FNV-1a; the low bits of a slot's word hold its flags, and a key
    // is never zero (zero marks a free slot).
    uint64_t hash = 14695981039346656037ull;
    for (const char c : trackName)
    {
        hash ^= (uint8_t) c;
        hash *= 1099511628211ull;
    }
    const auto key = hash & ~clipBits;
    return key != 0 ? key : clipBits + 1;
}

void PlayerReports::pushSongPosition (int bar, int beat, int sub) noexcept
{
    position.store (packPosition (bar, beat, sub));
    positionPending.store (true);
    triggerAsyncUpdate();
}

void PlayerReports::pushFlag (std::atomic<uint32_t>& word, bool value) noexcept
{
    auto old = word.load();
    for (;;)
    {
        const auto seen = (old & (flagSawTrue | flagSawFalse)) | (value ? flagSawTrue : flagSawFalse);
        const auto next = seen | flagPending | (value ? flagValue : 0u);
        if (word.compare_exchange_weak (old, next))
            return;
    }
}

void PlayerReports::pushPlaying (bool playing) noexcept
{
    pushFlag (playingWord, playing);
    triggerAsyncUpdate();
}

void PlayerReports::pushRecording (bool recording) noexcept
{
    pushFlag (recordingWord, recording);
    triggerAsyncUpdate();
}

void PlayerReports::pushClipCountChange (std::string_view trackName) noexcept
{
    pushClip (trackName, clipCount);
}

void PlayerReports::pushClipChange (std::string_view trackName, bool hasNotes) noexcept
{
    pushClip (trackName, clipChanged | (hasNotes ? clipNotes : 0));
}

void PlayerReports::pushClip (std::string_view trackName, uint64_t bits) noexcept
{
    const auto key = keyOf (trackName);
    for (auto& slot : clipWords)
    {
        auto old = slot.load();
        for (;;)
        {
            if (old != 0 && (old & ~clipBits) != key)
                break;  // another track's slot
            // A free slot is claimed for this key, or this key's slot gains the bits.
            if (slot.compare_exchange_weak (old, key | (old & clipBits) | bits))
            {
                triggerAsyncUpdate();
                return;
            }
        }
    }
    if (! clipTableFull.exchange (true))
        ZeLib::logRealtime ("Clip report table full : every track is refreshed");
    triggerAsyncUpdate();
}

void PlayerReports::deliverNow()
{
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void PlayerReports::deliverFlag (uint32_t word, const std::function<void (bool)>& handler)
{
    if ((word & flagPending) == 0 || ! handler)
        return;
    const bool value = (word & flagValue) != 0;
    // The other value came and went since the last delivery: it is delivered
    // first, so that what it starts (or ends) still happens.
    if ((word & (value ? flagSawFalse : flagSawTrue)) != 0)
        handler (! value);
    handler (value);
}

void PlayerReports::handleAsyncUpdate()
{
    // The transport first: a take's start drops the previous clips before
    // the clip reports of the take refresh them.
    deliverFlag (playingWord.exchange (0), handlers.playing);
    deliverFlag (recordingWord.exchange (0), handlers.recording);

    if (positionPending.exchange (false) && handlers.songPosition)
    {
        int bar = 0, beat = 0, sub = 0;
        unpackPosition (position.load(), bar, beat, sub);
        handlers.songPosition (bar, beat, sub);
    }

    std::vector<ClipReport> clips;
    for (auto& slot : clipWords)
    {
        const auto word = slot.exchange (0);
        if (word == 0)
            continue;
        const auto key = word & ~clipBits;
        ClipReport* report = nullptr;
        // Two pushes racing a delivery can leave one key in two slots.
        for (auto& existing : clips)
            if (existing.trackKey == key)
                report = &existing;
        if (report == nullptr)
        {
            clips.emplace_back();
            report = &clips.back();
            report->trackKey = key;
        }
        report->countChanged = report->countChanged || (word & clipCount) != 0;
        report->changed = report->changed || (word & clipChanged) != 0;
        report->hasNotes = report->hasNotes || (word & clipNotes) != 0;
    }
    if (clipTableFull.exchange (false))
    {
        ClipReport everyTrack;
        everyTrack.allTracks = everyTrack.countChanged = everyTrack.changed = everyTrack.hasNotes = true;
        clips.push_back (everyTrack);
    }
    if (handlers.clip)
        for (const auto& report : clips)
            handlers.clip (report);
}

} // namespace Zelo::Vemo::Data
