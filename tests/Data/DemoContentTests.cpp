// The demo content staged beside the program: every factory project and the
// artist pack's projects load and play through the data root with every
// track sounding; the catalogue names real pictures and previews.

#include <gtest/gtest.h>

#include "App/ContentFolders.h"
#include "Data/ArtistPackCatalogue.h"
#include "ProjectTestSupport.h"

namespace
{
using namespace Zelo::Vemo::Data;
using namespace Zelo::Vemo::Data::Test;

juce::File resourcesFolder()
{
    return Zelo::Vemo::App::FolderRoots::applicationFile().getParentDirectory().getChildFile ("resources");
}

class DemoContent : public DataRootFixture
{
protected:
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
