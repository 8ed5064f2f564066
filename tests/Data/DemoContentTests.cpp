// The demo content staged beside the program: every factory project and the
// artist pack's projects load and play through the data root with every
// track sounding, their clips hold what a recording on the module holds (so
// the playing surface shows every note), and their mix stays clear of the
// master limiter; the catalogue names real pictures and previews.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "Data/ContentFolders.h"
#include "Data/ArtistPackCatalogue.h"
#include "Data/MidiCursors.h"
#include "Data/Pads/Pad.h"
#include "Player/IMidiListener.h"
#include "Player/TaggedMidiMessage.h"
#include "ProjectTestSupport.h"

namespace
{
using namespace Zelo::Vemo::Data;
using namespace Zelo::Vemo::Data::Test;

juce::File resourcesFolder()
{
    return Zelo::Vemo::App::FolderRoots::applicationFile().getParentDirectory().getChildFile ("resources");
}

// What the tracks' filters play, per track, with each message's time in
// seconds from the first block.
class PlayedMessages : public Zelo::Player::IMidiListener
{
public:
    void midiMessageDidPlay (const juce::MidiMessage& message, const std::string& track) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        auto copy = message;
        copy.setTimeStamp ((blockStart + message.getTimeStamp()) / testSampleRate);
        played[track].push_back (copy);
    }
    void notesDidReset (const std::string&) override {}
    void octaveDidChange (int32_t, const std::string&) override {}

    void blockRendered()
    {
        const std::lock_guard<std::mutex> hold (lock);
        blockStart += testBlockSize;
    }

    std::map<std::string, std::vector<juce::MidiMessage>> take()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return std::exchange (played, {});
    }

private:
    std::mutex lock;
    double blockStart = 0.0;
    std::map<std::string, std::vector<juce::MidiMessage>> played;
};

struct MixLevels
{
    double peakDb = -200.0, rmsDb = -200.0;
    int64_t atCeiling = 0; // samples within 0.05 dB of the limiter's -1 dBFS
};

class DemoContent : public DataRootFixture
{
protected:
    std::vector<juce::File> demoProjects()
    {
        std::vector<juce::File> files;
        for (const auto& file : resourcesFolder().getChildFile ("Projects").findChildFiles (juce::File::findFiles, false, "*.zproj"))
            files.push_back (file);
        ArtistPackCatalogue catalogue (root.get(), nullptr);
        catalogue.load();
        if (catalogue.products.size() == 1 && catalogue.products[0]->ensureContent() != juce::File())
            if (const auto* versions = catalogue.products[0]->versions.getArray())
                for (const auto& version : *versions)
                    files.push_back (catalogue.products[0]->getProjectFile (version["destination"].toString()));
        return files;
    }

    bool load (const juce::File& file)
    {
        std::vector<bool> loaded;
        const bool started = root->loadProject (file, false, [&] (bool all) { loaded.push_back (all); });
        drain();
        return started && loaded == std::vector<bool> { true };
    }

    // Plays the loaded song from its start for the given beats; the master
    // output's levels over them.
    MixLevels playAndMeasure (double beats, PlayedMessages* listener = nullptr)
    {
        std::vector<float> left ((size_t) testBlockSize), right ((size_t) testBlockSize);
        float* outputs[] = { left.data(), right.data() };
        juce::AudioIODeviceCallbackContext context;
        const auto ceiling = juce::Decibels::decibelsToGain (-1.05f);
        MixLevels levels;
        float peak = 0.0f;
        double squares = 0.0;
        int64_t samples = 0;

        // The device runs before Play is pressed, as in the program: the
        // track gains have settled when the song starts.
        renderBlocks (*root->getPlayProcessing(), 8);
        project().togglePlay();
        const int blocks = (int) std::ceil (beats * 60.0 / project().getBpm() * testSampleRate / testBlockSize);
        for (int block = 0; block < blocks; ++block)
        {
            root->getPlayProcessing()->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, testBlockSize, context);
            if (listener != nullptr)
                listener->blockRendered();
            for (const auto* channel : { &left, &right })
                for (auto sample : *channel)
                {
                    peak = std::max (peak, std::abs (sample));
                    squares += (double) sample * sample;
                    levels.atCeiling += std::abs (sample) >= ceiling ? 1 : 0;
                }
            samples += 2 * testBlockSize;
        }
        project().stopPlay();
        renderBlocks (*root->getPlayProcessing(), 4);
        levels.peakDb = juce::Decibels::gainToDecibels ((double) peak, -200.0);
        levels.rmsDb = juce::Decibels::gainToDecibels (std::sqrt (squares / (double) std::max<int64_t> (1, samples)), -200.0);
        return levels;
    }

    // Plays the loaded song for about three seconds; the loudest peak each
    // track reached.
    std::vector<float> playAndListen()
    {
        std::vector<float> loudest (project().getTrackCount(), 0.0f);
        project().togglePlay();
        const int blocks = (int) (3.0 * testSampleRate / testBlockSize);
        for (int block = 0; block < blocks; ++block)
        {
            renderBlocks (*root->getPlayProcessing(), 1);
            for (size_t i = 0; i < loudest.size(); ++i)
            {
                const auto [left, right] = project().getTrackPeakLevels (i);
                loudest[i] = std::max ({ loudest[i], left, right });
            }
        }
        project().stopPlay();
        return loudest;
    }

    void expectEveryTrackSounds (const juce::File& file)
    {
        std::vector<bool> loaded;
        ASSERT_TRUE (root->loadProject (file, false, [&] (bool all) { loaded.push_back (all); })) << file.getFullPathName();
        drain();
        EXPECT_EQ (loaded, std::vector<bool> { true }) << file.getFullPathName();
        ASSERT_GE (project().getTrackCount(), 2u);
        EXPECT_TRUE (project().isExternalProject());
        const auto loudest = playAndListen();
        for (size_t i = 0; i < loudest.size(); ++i)
            EXPECT_GT (loudest[i], 0.01f) << file.getFileName() << " track " << project().getTrack (i)->name;
    }
};

TEST_F (DemoContent, EveryFactoryProjectLoadsAndEveryTrackSounds)
{
    const auto projects = resourcesFolder().getChildFile ("Projects").findChildFiles (juce::File::findFiles, false, "*.zproj");
    ASSERT_GE (projects.size(), 3);
    for (const auto& file : projects)
        expectEveryTrackSounds (file);
}

// A demo plays its tracks as a recording on the module would: every note
// comes with its tagged twin, and on the track's playing surface (its module,
// its options, octave 0) every note-on lights a cursor, the cursors moving
// from place to place as the song goes on.
TEST_F (DemoContent, EveryDemoTrackMovesTheCursorsOfItsSurface)
{
    const auto files = demoProjects();
    ASSERT_EQ (files.size(), 5u);
    auto listener = std::make_shared<PlayedMessages>();
    project().getPlayer()->addMidiListener (listener);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        ASSERT_TRUE (load (file));
        listener->take();
        playAndMeasure (16.0, listener.get());
        auto played = listener->take();
        ASSERT_GE (project().getTrackCount(), 2u);
        for (size_t index = 0; index < project().getTrackCount(); ++index)
        {
            const auto& track = *project().getTrack (index);
            SCOPED_TRACE (track.name);
            const auto pad = createPad (track.moduleType);
            ASSERT_NE (pad, nullptr);
            auto cursors = pad->createMidiCursors (track.getInstrumentData(), 0.0f, 0.0f);

            int plainNoteOns = 0, taggedNoteOns = 0, unlit = 0;
            std::vector<juce::Point<float>> places;
            for (const auto& message : played[track.name])
            {
                Zelo::Player::TaggedMidiMessage tagged;
                if (! Zelo::Player::decodeTaggedMidiMessage (tagged, message))
                {
                    plainNoteOns += message.isNoteOn() ? 1 : 0;
                    continue;
                }
                cursors.processMidiMessage (message);
                if (! tagged.message.isNoteOn())
                    continue;
                ++taggedNoteOns;
                bool lit = false;
                cursors.forEachCursor ([&] (const MidiCursors::Cursor& cursor) {
                    const auto at = cursor.getPosition (message.getTimeStamp() + 1.0);
                    if (! cursor.noteOn || at.x == FLT_MAX)
                        return;
                    lit = true;
                    if (std::find (places.begin(), places.end(), at) == places.end())
                        places.push_back (at);
                });
                unlit += lit ? 0 : 1;
            }
            EXPECT_GE (plainNoteOns, 4);
            EXPECT_EQ (taggedNoteOns, plainNoteOns);
            EXPECT_EQ (unlit, 0);
            EXPECT_GE (places.size(), 3u);
        }
    }
    project().getPlayer()->removeMidiListener (listener);
}

// Each demo's mix peaks a few dB below the master limiter's ceiling of
// -1 dBFS, never sits on it, and is not so quiet that it needs the volume up.
TEST_F (DemoContent, EveryDemoMixPeaksAFewDecibelsBelowTheLimiter)
{
    const auto files = demoProjects();
    ASSERT_EQ (files.size(), 5u);
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        ASSERT_TRUE (load (file));
        const auto levels = playAndMeasure (4.0 * project().getPlayer()->getClipDefaultLength());
        std::printf ("%s: peak %.1f dBFS, RMS %.1f dBFS, %lld samples at the ceiling\n", file.getFileName().toRawUTF8(),
                     levels.peakDb, levels.rmsDb, (long long) levels.atCeiling);
        EXPECT_EQ (levels.atCeiling, 0);
        EXPECT_LE (levels.peakDb, -3.0);
        EXPECT_GE (levels.peakDb, -9.0);
        EXPECT_GE (levels.rmsDb, -24.0);
    }
}

// Each factory instrument of the demos, alone on its track at full volume,
// plays its part without reaching the limiter either.
TEST_F (DemoContent, EachDemoInstrumentAloneAtFullVolumeStaysBelowTheLimiter)
{
    const auto files = demoProjects();
    ASSERT_EQ (files.size(), 5u);
    for (const auto& file : files)
    {
        ASSERT_TRUE (load (file));
        for (size_t solo = 0; solo < project().getTrackCount(); ++solo)
        {
            SCOPED_TRACE (file.getFileName().toStdString() + " " + project().getTrack (solo)->name);
            for (size_t i = 0; i < project().getTrackCount(); ++i)
                project().getPlayer()->setTrackVolume (project().getTrack (i)->name, i == solo ? 1.0f : 0.0f);
            const auto levels = playAndMeasure (16.0);
            std::printf ("%s, %s alone at full volume: peak %.1f dBFS\n", file.getFileName().toRawUTF8(),
                         project().getTrack (solo)->instrument.c_str(), levels.peakDb);
            EXPECT_EQ (levels.atCeiling, 0);
            EXPECT_LE (levels.peakDb, -2.0);
        }
    }
}

TEST_F (DemoContent, TheArtistPackNamesItsFilesAndItsBundleHoldsPlayableProjects)
{
    ArtistPackCatalogue catalogue (root.get(), nullptr);
    catalogue.load();
    ASSERT_EQ (catalogue.products.size(), 1u);
    const auto& pack = *catalogue.products[0];
    EXPECT_TRUE (pack.coverImage.isValid());
    EXPECT_TRUE (pack.artistImage.isValid());
    EXPECT_TRUE (pack.audioPreviewFile.existsAsFile());
    ASSERT_EQ (pack.presets.size(), 2u);
    for (const auto& preset : pack.presets)
        EXPECT_TRUE (preset.audioPreviewFile.existsAsFile()) << preset.name;

    // The preview is the song rendered: a stereo WAV with sound in it.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (pack.audioPreviewFile));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_GT (reader->lengthInSamples, (juce::int64) reader->sampleRate * 4);
    juce::Range<float> levels[2];
    reader->readMaxLevels (0, reader->lengthInSamples, levels, 2);
    EXPECT_GT (levels[0].getEnd(), 0.05f);

    ASSERT_NE (pack.ensureContent(), juce::File());
    const auto* versions = pack.versions.getArray();
    ASSERT_NE (versions, nullptr);
    ASSERT_EQ (versions->size(), 2);
    for (const auto& version : *versions)
        expectEveryTrackSounds (pack.getProjectFile (version["destination"].toString()));

    // With its content in place the pack's presets join the player's list
    // under its song name.
    project().reloadContent();
    PresetEntry found;
    EXPECT_TRUE (findPresetForModule (project().getPresetGroups(), "Night Pluck", Module::VemoKeys, found));
    EXPECT_EQ (found.presetName, "VemoKeys-NightPluck");
}

} // namespace
