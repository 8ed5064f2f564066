// The player's graph and track table, driven as a device drives it.

#include <gtest/gtest.h>

#include "JucePlayerRig.h"
#include "Player/Dynamics/GainProcessor.h"
#include "Player/Metronome.h"
#include "Player/Instrument.h"
#include "Player/MidiFilter.h"
#include "Sampler/SampleLoader.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;
using Zelo::Test::CapturedOutput;
using Zelo::Test::makeTemporaryFolder;

namespace
{
std::string pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

bool feedsSomething (juce::AudioProcessorGraph& graph, const juce::AudioProcessorGraph::Node::Ptr& node)
{
    // A node pointer keeps the node alive after the graph has dropped it, so membership is checked
    // by id before the connections are searched.
    if (node == nullptr || graph.getNodeForId (node->nodeID) == nullptr)
        return false;
    // One outgoing connection is enough, whether it carries audio or MIDI; incoming ones don't
    // count.
    for (const auto& c : graph.getConnections())
        if (c.source.nodeID == node->nodeID)
            return true;
    return false;
}

// The note lasts half a beat and the default clip 8 beats, so a test that renders a few blocks
// meets the note-on once.
TrackSequence noteAtBeatZero (int note, uint32_t length = 8)
{
    TrackSequence sequence;
    sequence.length = length;
    sequence.events.push_back ({ 0.0, { 0x90, (uint8_t) note, 100 } });
    sequence.events.push_back ({ 0.5, { 0x80, (uint8_t) note, 0 } });
    return sequence;
}

// A preset folder of its own beside the factory one, for the odd presets.
JucePlayerConfig configWith (const juce::File& extra)
{
    auto config = factoryConfig();
    config.presetLocations.insert (config.presetLocations.begin(), { "Extra", pathOf (extra) });
    return config;
}
} // namespace

// The return value and the status answer different questions: createTrack returns true because the
// track now exists, while the status says that its preset failed. The track keeps its filter and
// gain nodes in the graph and merely has no instrument node.
TEST (PlayerTracks, ATrackWithoutPresetStaysConnectedAndSilent)
{
    PlayerRig rig;
    int32_t status = -1;
    CapturedOutput output;
    EXPECT_TRUE (rig.player.createTrack ("T", "", "NoSuchPreset", -1, &status));
    EXPECT_EQ (status, TrackStatus::failed);
    EXPECT_NE (output.out().find ("Couldn't find preset file\n"), std::string::npos);

    auto* instrument = rig.player.findInstrument ("T");
    ASSERT_NE (instrument, nullptr);
    EXPECT_NE (rig.player.getGraph().getNodeForId (instrument->getMidiFilterNode()->nodeID), nullptr);
    EXPECT_TRUE (feedsSomething (rig.player.getGraph(), instrument->getGainNode()));
    EXPECT_EQ (instrument->getInstrumentNode(), nullptr);

    const uint8_t on[] = { 0x90, 60, 100 };
    rig.player.processMidiInput ("", on, sizeof (on));
    // Exactly zero, not just quiet: without an instrument nothing may produce a sample.
    EXPECT_EQ (peakOf (rig.renderBlocks (8)), 0.0f);

    // A preset name is a file name inside the locations, never a path out of them.
    for (const auto* name : { "../Presets/VemoPads-HipHop", "/etc/passwd", "a\\b" })
    {
        // Emptied for each name, so that the message found below belongs to this name and not to
        // the one before.
        output.clear();
        status = -1;
        // The prefix gives each attempt a new track name; a repeated one would be refused as a
        // duplicate before its preset mattered.
        EXPECT_TRUE (rig.player.createTrack (std::string ("Escape") + name, "", name, -1, &status));
        EXPECT_EQ (status, TrackStatus::failed) << name;
        EXPECT_NE (output.out().find (std::string ("Refused preset name \"") + name + "\""), std::string::npos) << name;
        // On an existing track the same names make the call itself return false, unlike
        // createTrack above, which still makes the track.
        EXPECT_FALSE (rig.player.loadTrackPreset ("T", name, &status));
    }
}

// A taken name is refused, never reported as made: the caller would take the
// existing track for its own.
TEST (PlayerTracks, ADuplicateNameIsRefusedAndLeavesTheExistingTrack)
{
    PlayerRig rig;
    int32_t status = -1;
    ASSERT_TRUE (rig.player.createTrack ("T", "", "VemoPads-HipHop", -1, &status));
    auto* first = rig.player.findInstrument ("T");
    // Identity is compared later, not just presence: a sampler that was rebuilt with the same
    // preset would be a different node and fail the test.
    const auto sampler = first->getInstrumentNode();
    // Catches a refused call that leaves half-made nodes behind in the graph.
    const auto nodes = rig.player.getGraph().getNumNodes();

    status = -1;
    // The status is reset before this call, so the failure read next must have been written by it.
    EXPECT_FALSE (rig.player.createTrack ("T", "", "Tonvex-SynthWave", -1, &status));
    EXPECT_EQ (status, TrackStatus::failed);
    EXPECT_EQ (rig.player.findInstrument ("T"), first);
    EXPECT_EQ (first->getInstrumentNode(), sampler);
    EXPECT_EQ (rig.player.getGraph().getNumNodes(), nodes);

    // The kept track still plays its kit: a kick, not a wave.
    const uint8_t kick[] = { 0x90, 36, 100 };
    rig.player.processMidiInput ("", kick, sizeof (kick));
    EXPECT_GT (peakOf (rig.renderBlocks (8)), 0.05f);
}

TEST (PlayerTracks, RemovingEveryTrackLeavesTheClickToTheOutput)
{
    PlayerRig rig;
    int32_t status = -1;
    rig.player.createTrack ("A", "", "VemoPads-HipHop", -1, &status);
    rig.player.createTrack ("B", "", "KV-SynthPluck", -1, &status);
    EXPECT_TRUE (rig.player.removeTrack ("A"));
    EXPECT_TRUE (rig.player.removeTrack ("B"));
    // The graph without tracks has four nodes; a higher count means that a removed track left some
    // behind.
    EXPECT_EQ (rig.player.getGraph().getNumNodes(), 4);

    rig.player.setMetronomeEnabled (true);
    rig.player.setPlaying (true);
    const auto audio = rig.renderBlocks (4);
    EXPECT_EQ (firstAbove (audio, 1e-6f), 1);  // the click's sine starts at 0, at sample 0
    // The tracks' removal must not cut the metronome's path to the output. Beat 0 is accented, so
    // amplitude and pitch are both checked against the constants of Metronome.
    EXPECT_NEAR (peakOf (audio), Metronome::clickAmplitude, 0.01f);
    const auto frequency = measureFrequency (audio, rig.sampleRate, Metronome::accentFrequency, 64, 512);
    EXPECT_NEAR (frequency, Metronome::accentFrequency, 2.0);
}

TEST (PlayerTracks, EveryTrackOperationOnAnUnknownNameIsRefused)
{
    PlayerRig rig;
    int32_t status = -1;
    // With one real track in the table, the refusals below come from the lookup of "x" and not
    // from an empty table.
    rig.player.createTrack ("Known", "", "VemoPads-HipHop", -1, &status);
    TrackSequenceState state;
    std::vector<int32_t> notes;
    TrackSequence sequence;
    float levels[2] = {};
    auto& p = rig.player;
    // Each entry pairs a name for the failure message with a call on the missing track "x". The
    // two octave calls give no result to test, so their lambdas return false themselves and only
    // the printed message is checked for them. A new track operation belongs in this list.
    const std::vector<std::pair<const char*, std::function<bool()>>> operations {
        { "removeTrack", [&] { return p.removeTrack ("x"); } },
        { "setTrackMidiPort", [&] { return p.setTrackMidiPort ("x", "port"); } },
        { "loadTrackPreset", [&] { return p.loadTrackPreset ("x", "VemoPads-HipHop", &status); } },
        { "setTrackVolume", [&] { return p.setTrackVolume ("x", 0.5f); } },
        { "setTrackQuantization", [&] { return p.setTrackQuantization ("x", 4, 1.0f); } },
        { "setTrackArmed", [&] { return p.setTrackArmed ("x", true); } },
        { "setTrackMuted", [&] { return p.setTrackMuted ("x", true); } },
        { "clearTrackSequence", [&] { return p.clearTrackSequence ("x"); } },
        { "setTrackLoopRegion", [&] { return p.setTrackLoopRegion ("x", 0, 1); } },
        { "getTrackSequenceState", [&] { return p.getTrackSequenceState ("x", &state); } },
        { "getTrackPlayingNotes", [&] { return p.getTrackPlayingNotes ("x", &notes); } },
        { "loadTrackSequence", [&] { return p.loadTrackSequence ("x", sequence); } },
        { "getTrackSequence", [&] { return p.getTrackSequence ("x", &sequence, false); } },
        { "getTrackPeakLevels", [&] { return p.getTrackPeakLevels ("x", &levels); } },
        { "getTrackRmsLevels", [&] { return p.getTrackRmsLevels ("x", &levels); } },
        { "trackOctaveUp", [&] { p.trackOctaveUp ("x"); return false; } },
        { "trackOctaveDown", [&] { p.trackOctaveDown ("x"); return false; } },
    };
    for (const auto& [name, operation] : operations)
    {
        // A fresh capture for each operation lets the whole output be compared, so a message
        // printed twice or an extra line fails as well.
        CapturedOutput output;
        EXPECT_FALSE (operation()) << name;
        EXPECT_EQ (output.out(), "Couldn't find instrument track\n") << name;
    }
    EXPECT_NE (p.findInstrument ("Known"), nullptr);
}

TEST (PlayerTracks, LoopRegionsThatDoNotFitAreRefused)
{
    PlayerRig rig;
    int32_t status = -1;
    rig.player.createTrack ("T", "", "VemoPads-HipHop", -1, &status);
    ASSERT_TRUE (rig.player.loadTrackSequence ("T", noteAtBeatZero (36, 8)));

    // The cases follow one rule: for this clip of 8 beats, start plus length may be at most 2. So
    // 1+1 and 0+2 fit and 1+2 does not, while a length of 0 is accepted at 2, the very end, and
    // refused at 3.
    const struct
    {
        uint32_t start, length;
        bool accepted;
    } cases[] = { { 2, 0, true }, { 1, 2, false }, { 0, 2, true }, { 1, 1, true }, { 3, 0, false }, { 0, 3, false } };
    for (const auto& c : cases)
        EXPECT_EQ (rig.player.setTrackLoopRegion ("T", c.start, c.length), c.accepted) << c.start << "+" << c.length;
}

TEST (PlayerTracks, FilterReportsReachTheDelegateUnderTheTrackName)
{
    PlayerRig rig;
    int32_t status = -1;
    rig.player.createTrack ("Drums", "", "VemoPads-HipHop", -1, &status);
    // Throws away the reports made while the track was created, so that those below come from
    // loading and clearing.
    rig.reports.take();
    {
        CapturedOutput output;
        rig.player.loadTrackSequence ("Drums", noteAtBeatZero (36));
        rig.player.clearTrackSequence ("Drums");
        EXPECT_NE (output.err().find ("Sequence destroyed\n"), std::string::npos);
    }
    const auto reports = rig.reports.take();
    // Must stop the test when it fails, as back() on an empty vector is undefined.
    ASSERT_FALSE (reports.empty());
    // Clearing comes after loading, so the last report is the one that says the clip is gone.
    EXPECT_EQ (reports.back(), "clipCount Drums false");
}

TEST (PlayerTransport, PlayOnlyReportsAndEndsRecording)
{
    PlayerRig rig;
    rig.player.setRecording (true);
    // Recording from a stopped player starts playback too, and the playing report comes first. The
    // comparison covers the whole list, so order and extra reports count.
    EXPECT_EQ (rig.reports.take(), (std::vector<std::string> { "playing true", "recording true" }));
    rig.player.setPlayOnly (true);
    // take() emptied the list above, so these two reports come from setPlayOnly alone. No "playing
    // false" is among them: recording ends while playback goes on.
    EXPECT_EQ (rig.reports.take(), (std::vector<std::string> { "playOnly true", "recording false" }));
}

TEST (PlayerTransport, BeatZeroOfEveryClipPlaysAtSampleZeroOfTheFirstBlock)
{
    // The tracks are created in three different orders because none of them may start a block late
    // through its place in the graph.
    const std::vector<std::vector<std::string>> orders { { "A", "B", "C" }, { "C", "B", "A" }, { "B", "C", "A" } };
    for (const auto& order : orders)
    {
        PlayerRig rig;
        auto listener = std::make_shared<ListenerRecorderForTest>();
        rig.player.addMidiListener (listener);
        int32_t status = -1;
        for (const auto& name : order)
        {
            ASSERT_TRUE (rig.player.createTrack (name, "", "VemoPads-HipHop", -1, &status));
            rig.player.loadTrackSequence (name, noteAtBeatZero (36));
        }
        rig.renderBlocks (3);  // stopped: nothing plays
        EXPECT_TRUE (listener->noteOns.empty());

        rig.player.setPlaying (true);
        const auto audio = rig.renderBlocks (1);
        // Only one block has been rendered since the start, so a clip that began one block late
        // would be missing here. The exact count also catches a note played twice.
        ASSERT_EQ (listener->noteOns.size(), 3u);
        for (const auto& on : listener->noteOns)
            EXPECT_EQ (on.sample, 0) << on.track;
        // And the kicks sound from the block's first samples on.
        const auto onset = firstAbove (audio, 1e-4f);
        // Checked in the rendered audio as well as in the messages: the sound must begin within
        // the first 8 samples.
        EXPECT_GE (onset, 0);
        EXPECT_LT (onset, 8);
    }
}

// Both presets can be read but not built, and the status is already failed when the call returns,
// with no need to run the message loop. The calls still return true, since the track exists and
// the request was taken up.
TEST (PlayerPresets, UnknownTypesAndUnfillableEffectSlotsReportFailureAtOnce)
{
    const auto extra = makeTemporaryFolder ("extra");
    writeText (extra.getChildFile ("Odd.preset"), "<P><INSTRUMENT type=\"harp\"/></P>");
    writeText (extra.getChildFile ("Hole.preset"),
               "<P><INSTRUMENT type=\"zelosampler\" name=\"SynthPluck\"/><FXCHAIN><GAP/></FXCHAIN></P>");
    PlayerRig rig (configWith (extra));

    int32_t status = -1;
    {
        CapturedOutput output;
        EXPECT_TRUE (rig.player.createTrack ("Odd", "", "Odd", -1, &status));
        EXPECT_EQ (status, TrackStatus::failed);
        EXPECT_NE (output.out().find ("Unknown instrument type \"harp\""), std::string::npos);
    }
    {
        status = -1;
        CapturedOutput output;
        EXPECT_TRUE (rig.player.createTrack ("Hole", "", "Hole", -1, &status));
        EXPECT_EQ (status, TrackStatus::failed);
        EXPECT_NE (output.out().find ("Couldn't load preset\n"), std::string::npos);
        status = -1;
        // Loading the same preset onto the existing track must end like creating the track with it
        // did: true from the call, failed in the status.
        EXPECT_TRUE (rig.player.loadTrackPreset ("Hole", "Hole", &status));
        EXPECT_EQ (status, TrackStatus::failed);
    }
}

TEST (PlayerPresets, PlugInRequestsEndInAnAsynchronousFailure)
{
    const auto extra = makeTemporaryFolder ("extra");
    // The file only has to exist under this name; its content is a single letter and no real
    // plug-in state.
    writeText (extra.getChildFile ("Piano.aupreset"), "x");
    writeText (extra.getChildFile ("Au.preset"), "<P><INSTRUMENT type=\"sampler\" name=\"Piano\"/></P>");
    writeText (extra.getChildFile ("Fx.preset"),
               "<P><INSTRUMENT type=\"zelosampler\" name=\"SynthPluck\"/><FXCHAIN><PLUGIN id=\"VST3:Verb\"/></FXCHAIN></P>");
    PlayerRig rig (configWith (extra));

    for (const auto* preset : { "Au", "Fx" })
    {
        SCOPED_TRACE (preset);
        int32_t status = -1;
        CapturedOutput output;
        ASSERT_TRUE (rig.player.createTrack (preset, "", preset, -1, &status));
        // The failure is not known yet when the call returns. It arrives through the message loop,
        // which runs only when the test pumps it below.
        EXPECT_EQ (status, TrackStatus::pending);
        // Unconnected while the chain is incomplete: no sound.
        const uint8_t on[] = { 0x90, 60, 100 };
        rig.player.processMidiInput ("", on, sizeof (on));
        EXPECT_EQ (peakOf (rig.renderBlocks (4)), 0.0f);

        const auto report = std::string ("presetLoad ") + preset + " false";
        // Waits for the report of this very preset and returns as soon as it is there.
        EXPECT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return rig.reports.has (report); }));
        EXPECT_NE (output.out().find ("Couldn't load preset asynchronously\n"), std::string::npos);
        // Leaves the next preset's silence check with a single track in the player.
        rig.player.removeTrack (preset);
    }
}

// Three ways for a pending request to lose its purpose: its track is removed, its name was taken
// so that it never began, or a newer preset replaces it. In each case no load report may reach the
// delegate.
TEST (PlayerPresets, ACompletionForARemovedOrDroppedTrackDoesNothing)
{
    const auto extra = makeTemporaryFolder ("extra");
    writeText (extra.getChildFile ("Piano.aupreset"), "x");
    writeText (extra.getChildFile ("Au.preset"), "<P><INSTRUMENT type=\"sampler\" name=\"Piano\"/></P>");
    PlayerRig rig (configWith (extra));

    int32_t status = -1;
    rig.player.createTrack ("Gone", "", "Au", -1, &status);
    rig.player.removeTrack ("Gone");
    rig.player.createTrack ("Kept", "", "VemoPads-HipHop", -1, &status);
    EXPECT_FALSE (rig.player.createTrack ("Kept", "", "Au", -1, &status));  // refused: the name is taken
    // A later load supersedes the earlier request of the same track.
    rig.player.createTrack ("Reloaded", "", "Au", -1, &status);
    rig.player.loadTrackPreset ("Reloaded", "VemoPads-HipHop", &status);
    EXPECT_EQ (status, TrackStatus::connected);

    CapturedOutput output;
    // Nothing should arrive, so there is no event to wait for; a fixed 200 ms gives late
    // completions time to show up.
    Zelo::Test::pumpMessagesFor (200);
    // rfind with position 0 looks only at the start of the string, so this tests for a prefix.
    for (const auto& report : rig.reports.take())
        EXPECT_EQ (report.rfind ("presetLoad", 0), std::string::npos) << report;
    EXPECT_EQ (output.out().find ("PluginInstantiatedCbk"), std::string::npos);
}

TEST (PlayerPresets, ASecondSamplerPresetKeepsTheSamplerNode)
{
    PlayerRig rig;
    int32_t status = -1;
    rig.player.createTrack ("T", "", "VemoKeys-SynthPluck", -1, &status);
    // Held across the second load, so that the comparison at the end shows the node was reused and
    // not replaced.
    const auto node = rig.player.findInstrument ("T")->getInstrumentNode();
    CapturedOutput output;
    EXPECT_TRUE (rig.player.loadTrackPreset ("T", "VemoTonvex-SynthWave", &status));
    EXPECT_EQ (status, TrackStatus::connected);
    EXPECT_NE (output.out().find ("Live swap ZeloSampler preset\n"), std::string::npos);
    EXPECT_EQ (rig.player.findInstrument ("T")->getInstrumentNode(), node);
}

TEST (PlayerContent, NewSampleFoldersReachTheNextSamplerOnlyWhenTheCategoryExists)
{
    const auto other = makeTemporaryFolder ("otherSamples");
    {
        PlayerRig rig;
        rig.player.setContentLocations (factoryConfig().presetLocations, { pathOf (other), pathOf (factorySamples()) });
        int32_t status = -1;
        rig.player.createTrack ("T", "", "VemoPads-HipHop", -1, &status);
        // The folder list belongs to the sampler's shared data, not to a player, so it is read
        // only after createTrack has built a sampler.
        const auto& folders = Zelo::Sampler::Data::sampleLoader().sampleFolders;
        ASSERT_EQ (folders.size(), 2);
        EXPECT_EQ (folders[0], other);
    }
    {
        auto config = factoryConfig();
        // The player starts without sample folders of its own, unlike the one in the block above.
        config.sampleFolders.clear();
        PlayerRig rig (config);
        // Set directly and only after the player is built, so its construction can't overwrite the
        // list. The folder passed to setContentLocations next must then leave this list as it is.
        Zelo::Sampler::Data::setSampleFolders ({ factorySamples() });
        rig.player.setContentLocations (config.presetLocations, { pathOf (other) });
        int32_t status = -1;
        rig.player.createTrack ("T", "", "VemoPads-HipHop", -1, &status);
        const auto& folders = Zelo::Sampler::Data::sampleLoader().sampleFolders;
        ASSERT_EQ (folders.size(), 1);
        EXPECT_EQ (folders[0], factorySamples());
    }
}

TEST (PlayerLifetime, TheMessageManagerIsShutDownOnlyWhenThePlayerMadeIt)
{
    {
        // Here a message manager exists before the player is made, so deleting the player must
        // leave it in place even with manageMessageManager set.
        JucePlayerConfig config;
        config.manageMessageManager = true;
        DelegateRecorder reports;
        delete createJucePlayer (&reports, config);
        EXPECT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    }

    // Re-run in a fresh process: a forked copy of this one would inherit the
    // locks of threads earlier tests started.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child process first deletes the message manager, so the player has to make one and take
    // it away again. Exit code 0 means both were seen; either one failing gives 1.
    EXPECT_EXIT (
        {
            juce::MessageManager::deleteInstance();
            JucePlayerConfig config;
            config.manageMessageManager = true;
            DelegateRecorder reports;
            auto* player = createJucePlayer (&reports, config);
            const bool made = juce::MessageManager::getInstanceWithoutCreating() != nullptr;
            delete player;
            const bool gone = juce::MessageManager::getInstanceWithoutCreating() == nullptr;
            std::exit (made && gone ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
