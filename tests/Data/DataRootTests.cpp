// The data root over the real player: its start, the content locations it
// hands the player, the two audio callbacks and the teardown.

#include <gtest/gtest.h>

#include "Data/ContentFolders.h"
#include "ProjectTestSupport.h"

namespace
{
using namespace ::Zelo::Vemo::Data;
using namespace ::Zelo::Vemo::Data::Test;
using ::Zelo::Test::CapturedOutput;
using ::Zelo::Test::makeTemporaryFolder;
using ::Zelo::Vemo::App::FolderRoots;

// A stereo or other device as far as the callbacks look at it.
class FakeDevice : public juce::AudioIODevice
{
public:
    explicit FakeDevice (int outputChannels) : juce::AudioIODevice ("fake", "fake"), channels (outputChannels) {}
    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { testSampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { testBlockSize }; }
    int getDefaultBufferSize() override { return testBlockSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return testBlockSize; }
    double getCurrentSampleRate() override { return testSampleRate; }
    int getCurrentBitDepth() override { return 32; }
    // Sets one bit for each output from bit 0 up, so 2 channels give binary 11 and 4 give 1111.
    juce::BigInteger getActiveOutputChannels() const override
    {
        juce::BigInteger bits;
        bits.setRange (0, channels, true);
        return bits;
    }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int channels;
};

// Output buffers that start full of noise, so that untouched output shows.
struct NoisyOutputs
{
    // The pointers are taken once all the buffers are built, and hold only while no buffer is
    // resized; a copy of this struct would still point into the original's buffers.
    explicit NoisyOutputs (int channels) : buffers ((size_t) channels, std::vector<float> ((size_t) testBlockSize, 0.5f))
    {
        for (auto& buffer : buffers)
            pointers.push_back (buffer.data());
    }
    // Takes the largest absolute sample over all channels, so a result of exactly 0 means that
    // every sample of every channel is zero.
    float peak() const
    {
        float value = 0.0f;
        for (const auto& buffer : buffers)
            for (auto sample : buffer)
                value = std::max (value, std::abs (sample));
        return value;
    }
    std::vector<std::vector<float>> buffers;
    std::vector<float*> pointers;
};

TEST (DataRootStart, PlayerStartsWithUnityVolumesPlayOnlyOffAndTheFreshTempo)
{
    ::Zelo::Test::ScopedVirtualBackend backend;
    auto root = std::make_shared<DataRoot> (scansOnDemand());
    auto& project = *root->getProject();
    // Before initPlayer the project has no player to ask, and its master volume reads 0 rather
    // than the 1 expected further down.
    EXPECT_EQ (project.getMasterVolume(), 0.0f);
    EXPECT_EQ (root->getPlayProcessing()->getPlayer(), nullptr);

    std::vector<float> tempos;
    int ready = 0;
    // Both signals are connected before initPlayer so that whatever it raises is caught. The
    // connections are declared after the variables their handlers write to, and so are dropped
    // before them.
    nod::scoped_connection a = project.bpmChanged.connect ([&] (float bpm) { tempos.push_back (bpm); });
    nod::scoped_connection b = project.playerReady.connect ([&] { ++ready; });
    root->initPlayer();

    EXPECT_TRUE (project.isPlayerReady());
    EXPECT_EQ (ready, 1);
    // Comparing the whole list also pins the count: the tempo must be announced exactly once, as
    // 120.
    EXPECT_EQ (tempos, std::vector<float> { 120.0f });
    EXPECT_EQ (project.getMasterVolume(), 1.0f);
    EXPECT_EQ (project.getMetronomeVolume(), 1.0f);
    EXPECT_FALSE (project.isPlayOnly());
    EXPECT_EQ (project.getPlayer()->getClipDefaultLength(), 4);
    EXPECT_EQ (root->getPlayProcessing()->getPlayer(), project.getPlayer());
    // The staged factory content is the first location.
    ASSERT_FALSE (project.getPresetGroups().empty());
    EXPECT_EQ (project.getPresetGroups().front().name, "Factory");
    EXPECT_EQ (defaultPresetForModule (project.getPresetGroups(), Module::VemoPads), "Hip Hop");
}

// ---- content locations

class ContentLocations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application file sits directly in this folder because the resources are looked up
        // beside it. The resources folder itself is only named here; each test creates the parts
        // it needs.
        const auto install = makeTemporaryFolder ("install");
        application = install.getChildFile ("ZeloVemo");
        application.create();
        FolderRoots::setApplicationFile (application);
        appData = makeTemporaryFolder ("appdata");
        FolderRoots::setApplicationDataFolder (appData);
        resources = install.getChildFile ("resources");
    }
    void TearDown() override { FolderRoots::resetToDefaults(); }

    // Replaces any catalogue already there, so one test can try several texts in turn.
    void writeCatalogue (const juce::String& text)
    {
        auto folder = resources.getChildFile ("ArtistPacks");
        folder.createDirectory();
        folder.getChildFile ("ArtistPacksList.json").replaceWithText (text);
    }
    // Creates only the subfolders asked for, along with their missing parents. With both flags
    // false nothing appears on disk and the returned File merely names a place.
    juce::File packFolder (const juce::String& name, bool presets, bool samples)
    {
        auto folder = appData.getChildFile ("ZeloVemo").getChildFile ("ArtistPacksContent").getChildFile (name);
        if (presets)
            folder.getChildFile ("Presets").createDirectory();
        if (samples)
            folder.getChildFile ("Samples").createDirectory();
        return folder;
    }
    ::Zelo::Player::JucePlayerConfig config()
    {
        ::Zelo::Test::ScopedVirtualBackend backend;
        // Each call builds a new root, so a test can change the folders or the catalogue between
        // calls. The configuration is returned by value and outlives the root it came from.
        auto root = std::make_shared<DataRoot> (scansOnDemand());
        return root->getProject()->makePlayerConfig();
    }

    juce::File application, appData, resources;
};

TEST_F (ContentLocations, FactoryFirstThenPacksInCatalogueOrderUnderTheirSongNames)
{
    resources.getChildFile ("Presets").createDirectory();
    resources.getChildFile ("Samples").createDirectory();
    const auto a = packFolder ("Pack A", true, true);
    const auto b = packFolder ("Pack B", true, false);
    const auto c = packFolder ("Pack C", false, true);
    // The catalogue asks for this one as ../Evil. The folder has both subfolders, so a lookup that
    // cut the name down to its last part would find it and add entries that the expected lists
    // don't have.
    packFolder ("Evil", true, true);
    // A pack adds a location only for a subfolder it has: Pack A gives presets and samples, Pack B
    // presets only, Pack C samples only, and Missing nothing. Packs A and B share a song name and
    // still stay two separate entries.
    writeCatalogue (R"([{"name": "Pack A", "songName": "Song"}, {"name": "Pack B", "songName": "Song"},
                        {"name": "Pack C", "songName": "Other"}, {"name": "../Evil", "songName": "Evil"},
                        {"name": "Missing", "songName": "Gone"}])");

    const auto made = config();
    const auto path = [] (const juce::File& f) { return f.getFullPathName().toStdString(); };
    const ::Zelo::Player::PresetLocationList expectedLocations {
        { "Factory", path (resources.getChildFile ("Presets")) },
        { "Song", path (a.getChildFile ("Presets")) },
        { "Song", path (b.getChildFile ("Presets")) },
    };
    EXPECT_EQ (made.presetLocations, expectedLocations);
    const std::vector<std::string> expectedSamples { path (resources.getChildFile ("Samples")), path (a.getChildFile ("Samples")),
                                                     path (c.getChildFile ("Samples")) };
    EXPECT_EQ (made.sampleFolders, expectedSamples);
    EXPECT_TRUE (made.manageMessageManager);
    EXPECT_TRUE (made.masterDynamics);
}

TEST_F (ContentLocations, NoFactoryFoldersNoCatalogueOrANonArrayCatalogueGiveNoLocations)
{
    // The pack's content is on disk throughout, so the empty lists below come from the catalogue
    // and not from a lack of folders.
    packFolder ("Pack A", true, true);
    EXPECT_TRUE (config().presetLocations.empty());
    // The three texts are valid JSON with an object at the top, text that isn't JSON, and an array
    // that is cut short.
    for (const char* text : { R"({"name": "Pack A"})", "not json", "[" })
    {
        writeCatalogue (text);
        const auto made = config();
        EXPECT_TRUE (made.presetLocations.empty()) << text;
        EXPECT_TRUE (made.sampleFolders.empty()) << text;
    }
}

// ---- audio callbacks

TEST_F (DataRootFixture, OnlyAStereoDeviceGetsThePlayerAnyOtherDeviceGetsSilenceNotStaleBuffers)
{
    // The metronome clicks on the first beat: sound in the first blocks.
    project().toggleMetronome();
    project().togglePlay();
    struct Case
    {
        int channels;
        bool sounds;
    };
    // Stereo comes last on purpose: its sound shows that the song was audible, so the silence of
    // the mono and four-channel cases comes from the channel count and not from a stopped player.
    for (const auto& c : { Case { 1, false }, Case { 4, false }, Case { 2, true } })
    {
        NoisyOutputs outputs (c.channels);
        juce::AudioIODeviceCallbackContext context;
        float peak = 0.0f;
        for (int block = 0; block < 8; ++block)
        {
            // Refilled before every block; otherwise a callback that cleared the first block and
            // skipped the rest would still pass as silent.
            for (auto& buffer : outputs.buffers)
                std::fill (buffer.begin(), buffer.end(), 0.5f);
            root->getPlayProcessing()->audioDeviceIOCallbackWithContext (nullptr, 0, outputs.pointers.data(), c.channels,
                                                                         testBlockSize, context);
            // Keeps the loudest of the eight blocks: one audible block is enough for stereo, while
            // a single nonzero sample in any block fails the other cases.
            peak = std::max (peak, outputs.peak());
        }
        if (c.sounds)
            EXPECT_GT (peak, 0.01f) << c.channels;
        else
            EXPECT_EQ (peak, 0.0f) << c.channels;
    }
}

TEST (PlayProcessingWithoutPlayer, WritesSilenceAndIgnoresTheDeviceStart)
{
    PlayProcessing callback;
    FakeDevice device (2);
    // There is no player to prepare at this point, so the call has to return without using one.
    callback.audioDeviceAboutToStart (&device);
    NoisyOutputs outputs (2);
    juce::AudioIODeviceCallbackContext context;
    callback.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.pointers.data(), 2, testBlockSize, context);
    EXPECT_EQ (outputs.peak(), 0.0f);
}

TEST (PreviewPlayProcessing, MixesItsSourcesIntoAnyChannelCountAndStopsThem)
{
    PreviewPlayProcessing previews;
    previews.stopAllSources(); // nothing listed: nothing happens

    juce::AudioBuffer<float> tone (2, 48000);
    // A sine of amplitude 0.25 that moves 0.05 radians per sample, so one cycle takes about 126
    // samples and the first crest comes near sample 31.
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            tone.setSample (channel, i, 0.25f * std::sin (0.05f * (float) i));
    // With false the source reads the tone's own samples instead of a copy, so the tone must
    // outlive it.
    juce::MemoryAudioSource memory (tone, false);
    juce::AudioTransportSource transport;
    transport.setSource (&memory);
    previews.addSource (&transport);
    EXPECT_EQ (previews.getSources().size(), 1);

    for (int channels : { 1, 2, 4 })
    {
        FakeDevice device (channels);
        previews.audioDeviceAboutToStart (&device);
        // From the second round on the transport is still playing, so it is rewound: every channel
        // count then hears the same opening of the tone and can be held to the same limits.
        transport.setPosition (0.0);
        transport.start();
        NoisyOutputs outputs (channels);
        juce::AudioIODeviceCallbackContext context;
        previews.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.pointers.data(), channels, testBlockSize, context);
        // Silence fails this lower limit. Buffers left alone would peak at 0.5, and the tone added
        // to them could reach 0.75; both fail the upper one.
        EXPECT_GT (outputs.peak(), 0.05f) << channels;
        EXPECT_LE (outputs.peak(), 0.25f + 1.0e-4f) << channels; // written, not added to the stale 0.5
    }

    previews.stopAllSources();
    EXPECT_FALSE (transport.isPlaying());
    previews.removeSource (&transport);
    EXPECT_EQ (previews.getSources().size(), 0);
    transport.setSource (nullptr);
}

TEST (PreviewPlayProcessing, ASharedSourceStaysAliveWhileListedAndGoesWhenRemoved)
{
    PreviewPlayProcessing previews;
    FakeDevice device (2);
    previews.audioDeviceAboutToStart (&device);
    juce::AudioBuffer<float> tone (2, 4096);
    tone.clear();
    tone.setSample (0, 10, 0.5f);
    juce::MemoryAudioSource memory (tone, false);
    auto transport = std::make_shared<juce::AudioTransportSource>();
    transport->setSource (&memory);
    // A weak pointer watches the transport without keeping it alive, so it shows whether anyone
    // else still holds it.
    std::weak_ptr<juce::AudioTransportSource> watch = transport;
    previews.addSource (transport);
    transport->start();
    transport.reset(); // the view that made it is gone

    NoisyOutputs outputs (2);
    juce::AudioIODeviceCallbackContext context;
    previews.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.pointers.data(), 2, testBlockSize, context);
    EXPECT_EQ (outputs.peak(), 0.5f);
    ASSERT_FALSE (watch.expired());

    // Locking makes the test an owner again, so the transport outlives its removal from the list.
    // It goes only at the reset below, which must come before the check that it has expired.
    auto held = watch.lock();
    held->setSource (nullptr);
    previews.removeSource (held);
    held.reset();
    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (previews.getSources().size(), 0);
}

// ---- teardown

TEST (DataRootTeardown, ARootWithAPlayingProjectGoesWhileTheAudioCallbackRuns)
{
    // The application removes the callback first; here the callback object
    // outlives the root, as a device manager's reference would, and must
    // render silence once the root has gone.
    ::Zelo::Test::ScopedVirtualBackend backend;
    std::shared_ptr<PlayProcessing> callback;
    {
        auto root = std::make_shared<DataRoot> (scansOnDemand());
        root->initPlayer();
        auto& project = *root->getProject();
        // No device starts in this test, so the player is given its sample rate and block size
        // directly.
        project.getPlayer()->prepare ({ testSampleRate, testBlockSize });
        auto track = project.addTrack (-1, "Pads0", nullptr, {}, "Hip Hop", {}, {}, Module::VemoPads, {}, nullptr, {}, 1, 1.0f);
        ASSERT_EQ (project.getTrackCount(), 1u);
        project.toggleMetronome();
        project.togglePlay();
        callback = root->getPlayProcessing();
        EXPECT_GT (renderBlocks (*callback, 4), 0.0f);
        drain();
        // The block ends here without a stop, so the root is torn down with the song still
        // running.
        EXPECT_TRUE (project.isPlaying());
    }
    EXPECT_EQ (callback->getPlayer(), nullptr);
    EXPECT_EQ (renderBlocks (*callback, 2), 0.0f);
    // Runs what the teardown may have left in the message queue while the backend still exists, so
    // a late message that needs the project would show up in this test.
    drain();
}

TEST (DataRootTeardown, AReportPostedBeforeTheProjectWentWritesItsLineAndDoesNothing)
{
    ::Zelo::Test::ScopedVirtualBackend backend;
    CapturedOutput output;
    {
        auto root = std::make_shared<DataRoot> (scansOnDemand());
        // The reports are called directly, without a player. Nothing runs the message queue inside
        // this block, so the posted ones are still waiting when the root goes at its end.
        root->getProject()->trackClipCountDidChange ("Pads0", true);
        root->getProject()->trackPresetLoadDidComplete ("Pads0", true);
        root->getProject()->bounceDidEnd (true, "/nowhere.wav");
    }
    drain();
    const auto text = output.out();
    // A clip report waits in the project's own hand-over, which goes with it:
    // the other two reports are the only ones that say they found no project.
    size_t unlocked = 0;
    // Each search starts one character past the last match, which would otherwise be found again
    // without end.
    for (auto at = text.find ("Couldn't lock ptr"); at != std::string::npos; at = text.find ("Couldn't lock ptr", at + 1))
        ++unlocked;
    EXPECT_EQ (unlocked, 2u) << text;
    EXPECT_NE (text.find ("Project::trackPresetLoadDidComplete: Couldn't lock ptr"), std::string::npos);
    EXPECT_NE (text.find ("Project::bounceDidEnd: Couldn't lock ptr"), std::string::npos);
}

} // namespace
