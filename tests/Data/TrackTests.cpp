// Tracks, clips and the links between a template track and its derived track.

#include <gtest/gtest.h>

#include "Data/Effect.h"
#include "Data/Track.h"
#include "TestSupport.h"

namespace Zelo::Vemo::Data
{
namespace
{
using ::Zelo::Test::CapturedOutput;

// Sets the length directly after construction, so a test can ask for any double, even one a single
// unit away from 16.
std::shared_ptr<Clip> clipWith (double length, std::vector<std::pair<double, std::vector<uint8_t>>> events)
{
    auto clip = std::make_shared<Clip> (0);
    clip->length = length;
    for (auto& [time, bytes] : events)
        clip->addEvent (time, bytes);
    return clip;
}

// Three bars give a length of 12.0, four to a bar. The clip and the quantized clip must be
// separate objects, or an edit to one would show in the other.
TEST (Track, StartsWithEmptyClipsOfTheGivenBarsAndNoModule)
{
    const Track track (3);
    // Asserted because the checks below read through the pointer.
    ASSERT_NE (track.clip, nullptr);
    ASSERT_NE (track.quantizedClip, nullptr);
    EXPECT_NE (track.clip, track.quantizedClip);
    EXPECT_EQ (track.clip->length, 12.0);
    EXPECT_TRUE (track.clip->events.empty());
    EXPECT_EQ (track.previousClip, nullptr);
    EXPECT_EQ (track.moduleSlot, -1);
    EXPECT_EQ (track.quantizationDiv, 4);
    EXPECT_EQ (track.volume, 0.0f);
    EXPECT_FALSE (track.enabled || track.armed || track.muted || track.locked || track.presetLoaded);
    EXPECT_EQ (track.linkedTrack(), nullptr);

    const Effect effect;
    EXPECT_TRUE (effect.enabled);
}

// The two maps are merged and the user's value wins where both hold a key: scale is chromatic in
// the preset and pentaminor for the user, so pentaminor comes out. Keys held by only one side are
// kept.
TEST (Track, UserOptionsOverrideThePresetsOnes)
{
    Track track (4);
    track.presetOptions = { { "scale", "chromatic" }, { "glissando", "true" } };
    track.userOptions = { { "scale", "pentaminor" }, { "rootNote", "a" } };
    EXPECT_EQ (track.getInstrumentData(),
               (std::map<std::string, std::string> { { "glissando", "true" }, { "rootNote", "a" }, { "scale", "pentaminor" } }));
}

// setClip saves the current clip in previousClip only when nothing is saved yet. After first and
// second have been set, the saved one is still the original, so a single undo goes back past both
// changes.
TEST (Track, TheUndoCopyIsTheClipFromBeforeTheFirstChange)
{
    Track track (4);
    const auto original = track.clip;
    const auto first = clipWith (16, { { 0.0, { 0x90, 60, 100 } } });
    const auto second = clipWith (16, { { 1.0, { 0x90, 62, 100 } } });

    track.setClip (first);
    track.setClip (second);
    EXPECT_EQ (track.clip, second);
    EXPECT_EQ (track.previousClip, original);

    // An equal clip changes neither.
    track.setClip (clipWith (16, { { 1.0, { 0x90, 62, 100 } } }));
    EXPECT_EQ (track.clip, second);
    EXPECT_EQ (track.previousClip, original);

    // Clearing makes the next change count as the first again: the clip in place is second, so
    // that is what the next setClip saves.
    track.clearPreviousClip();
    track.setClip (first);
    EXPECT_EQ (track.previousClip, second);
}

TEST (Track, AnEmptyClipIsRefusedWithALine)
{
    CapturedOutput output;
    Track track (4);
    const auto clip = track.clip;
    const auto quantized = track.quantizedClip;
    // A null clip leaves the old pointer in place, which keeps clip and quantizedClip usable
    // without a null check. Each setter writes its own line, hence the same text twice in the
    // output.
    track.setClip (nullptr);
    track.setQuantizedClip (nullptr);
    EXPECT_EQ (track.clip, clip);
    EXPECT_EQ (track.quantizedClip, quantized);
    EXPECT_EQ (track.previousClip, nullptr);
    EXPECT_EQ (output.out(), "Cannot set uninitialized clip\nCannot set uninitialized clip\n");

    const auto replacement = clipWith (16, {});
    // Replacing the quantized clip saves no undo copy; previousClip follows setClip alone.
    track.setQuantizedClip (replacement);
    EXPECT_EQ (track.quantizedClip, replacement);
    EXPECT_EQ (track.previousClip, nullptr);
}

// Lengths may differ by the last bit, as rounding can cause, while the message bytes and the
// number of events must match exactly.
TEST (Clip, EqualityAllowsOneUnitInTheLastPlace)
{
    const double length = 16.0;
    // The next double after 16 is about 3.6e-15 away. The 1e-9 used below is some 280,000 such
    // steps, far beyond the tolerance.
    const double nextUp = std::nextafter (length, 100.0);
    const auto a = clipWith (length, { { 0.5, { 0x90, 60, 100 } } });

    EXPECT_TRUE (*a == *clipWith (nextUp, { { 0.5, { 0x90, 60, 100 } } }));
    EXPECT_FALSE (*a == *clipWith (length + 1e-9, { { 0.5, { 0x90, 60, 100 } } }));
    EXPECT_FALSE (*a == *clipWith (length, { { 0.5, { 0x90, 60, 101 } } }));
    EXPECT_FALSE (*a == *clipWith (length, { { 0.5, { 0x90, 60 } } }));
    EXPECT_FALSE (*a == *clipWith (length, {}));
    // 1e-310 is a great many representable steps from zero and still counts as equal, so values
    // this tiny are not judged by the one-unit rule alone.
    EXPECT_TRUE (nearlyEqual (0.0, 1e-310));
}

// The upper half of the first byte decides, on any channel and with no data bytes needed. A
// note-on with velocity 0 counts too, although MIDI receivers treat it as a note-off. An event
// without bytes gives false.
TEST (ClipEvent, NoteOnLooksOnlyAtTheStatus)
{
    EXPECT_TRUE (ClipEvent (0.0, { 0x90, 60, 0 }).isNoteOn());
    EXPECT_TRUE (ClipEvent (0.0, { 0x9F }).isNoteOn());
    EXPECT_FALSE (ClipEvent (0.0, { 0x80, 60, 0 }).isNoteOn());
    EXPECT_FALSE (ClipEvent (0.0).isNoteOn());

    auto owned = std::make_shared<ClipEvent> (1.0, std::vector<uint8_t> { 0x90, 1, 2 });
    // Copying an object that can find its own shared pointer does not copy that ownership. The
    // copy lives on the stack, belongs to no shared pointer, and so its weak pointer is empty.
    const ClipEvent copy (*owned);
    EXPECT_TRUE (copy.weak_from_this().expired());
}

// Names may repeat, and the lowest index wins. The match is exact in case, an empty name finds a
// track whose name is empty, and -1 stands for no match, also for an empty list.
TEST (Track, IndexOfANameIsTheFirstTrackHoldingIt)
{
    std::vector<std::shared_ptr<Track>> tracks;
    for (const auto* name : { "Pads0", "Synth0", "Pads0", "" })
    {
        tracks.push_back (std::make_shared<Track> (4));
        tracks.back()->name = name;
    }
    EXPECT_EQ (findTrackIndex (tracks, "Pads0"), 0);
    EXPECT_EQ (findTrackIndex (tracks, "Synth0"), 1);
    EXPECT_EQ (findTrackIndex (tracks, ""), 3);
    EXPECT_EQ (findTrackIndex (tracks, "pads0"), -1);
    EXPECT_EQ (findTrackIndex ({}, "Pads0"), -1);
}

// ---- links

struct LinkedPair
{
    // Both tracks must be held by shared pointers before the constructor body runs, because link
    // needs the calling track's own shared pointer.
    std::shared_ptr<Track> templateTrack = std::make_shared<Track> (4);
    std::shared_ptr<Track> derived = std::make_shared<Track> (4);

    LinkedPair() { derived->link (templateTrack); }
};

TEST (TrackLinks, LinkBothWaysWithoutOwningEachOther)
{
    LinkedPair pair;
    EXPECT_EQ (pair.derived->getTemplateTrack(), pair.templateTrack);
    EXPECT_EQ (pair.templateTrack->getDerivedTrack(), pair.derived);
    EXPECT_EQ (pair.derived->linkedTrack(), pair.templateTrack);
    EXPECT_EQ (pair.templateTrack->linkedTrack(), pair.derived);
    // The pair is the only owner on each side, so the links themselves add no count. If they did,
    // two linked tracks would keep each other alive for good.
    EXPECT_EQ (pair.templateTrack.use_count(), 1);
    EXPECT_EQ (pair.derived.use_count(), 1);

    // Linking to null changes nothing; taking a link apart is left to unlink.
    pair.derived->link (nullptr);
    EXPECT_EQ (pair.derived->getTemplateTrack(), pair.templateTrack);
}

TEST (TrackLinks, UnlinkingEitherSideClearsBoth)
{
    // A fresh pair for each side, since the first unlink already clears both ends.
    for (const bool fromTemplate : { false, true })
    {
        LinkedPair pair;
        (fromTemplate ? pair.templateTrack : pair.derived)->unlink();
        EXPECT_EQ (pair.derived->linkedTrack(), nullptr);
        EXPECT_EQ (pair.templateTrack->linkedTrack(), nullptr);
    }
}

TEST (TrackLinks, DroppingEitherTrackLeavesItsPartnerWithNoTrack)
{
    {
        LinkedPair pair;
        std::weak_ptr<Track> watched = pair.templateTrack;
        pair.templateTrack.reset();
        // Shows that the track is really destroyed at the reset, and the link then reads as null
        // instead of dangling.
        EXPECT_TRUE (watched.expired());
        EXPECT_EQ (pair.derived->linkedTrack(), nullptr);
        // Unlinking must also work when the partner no longer exists; the second block does the
        // same from the template's side.
        pair.derived->unlink();
    }
    {
        LinkedPair pair;
        pair.derived.reset();
        EXPECT_EQ (pair.templateTrack->getDerivedTrack(), nullptr);
        pair.templateTrack->unlink();
    }
}

// A track has one partner at a time, and a new link frees the old partner on whichever side it
// was. First the derived track moves to another template, then a newcomer takes that template
// over, and each time the one left behind reads null.
TEST (TrackLinks, RelinkingReleasesTheFormerPartners)
{
    LinkedPair pair;
    auto otherTemplate = std::make_shared<Track> (4);
    pair.derived->link (otherTemplate);
    EXPECT_EQ (pair.templateTrack->getDerivedTrack(), nullptr);
    EXPECT_EQ (otherTemplate->getDerivedTrack(), pair.derived);

    auto newcomer = std::make_shared<Track> (4);
    newcomer->link (otherTemplate);
    EXPECT_EQ (pair.derived->getTemplateTrack(), nullptr);
    EXPECT_EQ (otherTemplate->getDerivedTrack(), newcomer);
}

// A track on the stack has no shared pointer to hand to its partner, so link throws. The throw has
// to come before either side is written, or one of them would be left with half a link.
TEST (TrackLinks, ATrackNotOwnedBySharedPointerCannotLinkAndChangesNothing)
{
    Track loose (4);
    auto partner = std::make_shared<Track> (4);
    EXPECT_THROW (loose.link (partner), std::bad_weak_ptr);
    EXPECT_EQ (loose.linkedTrack(), nullptr);
    EXPECT_EQ (partner->linkedTrack(), nullptr);
}

} // namespace
} // namespace Zelo::Vemo::Data
