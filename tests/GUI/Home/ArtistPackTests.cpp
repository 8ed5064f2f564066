// The artist packs on the home page, from a catalogue written into the
// temporary factory folder: the row of tiles, the pack's page with its
// versions, presets and previews (played through the data root's preview
// mixer), and catalogue texts that would reach outside their folders.

#include <cmath>

#include <gtest/gtest.h>

#include "GUI/Home/HomeView.h"
#include "HomeTestSupport.h"

namespace
{
using namespace ::Zelo::Vemo::GUI;
using namespace ::Zelo::Vemo::GUI::Test;
using ::Zelo::Test::CapturedOutput;
using ::Zelo::Test::paintView;

// Gives the preview mixer a sample rate, a block size and channels without any hardware. start()
// ignores its callback, so no audio thread exists and the test itself asks for each block.
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice() : juce::AudioIODevice ("fake", "fake") {}
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    // By JUCE's convention an empty string means that the device was opened without an error.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    // The same rate as the files from writeTone(), so playback needs no resampling and the levels
    // stay comparable.
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    // A bit mask: 3 sets bits 0 and 1, the two channels named above.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

// Writes a 40 x 40 picture of a single colour, so that it can be stretched to any size and still
// be checked by colour alone.
void writePicture (const juce::File& file, juce::Colour colour, bool jpeg = false)
{
    juce::Image image (juce::Image::RGB, 40, 40, true);
    // The Graphics object is a temporary and ends with this statement, so the drawing is complete
    // before the image is encoded.
    juce::Graphics (image).fillAll (colour);
    file.getParentDirectory().createDirectory();
    // An existing file would be appended to, and the old picture would still be the one read.
    // Tests that build the pack once per case write the same files repeatedly.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (jpeg)
        juce::JPEGImageFormat().writeImageToStream (image, out);
    else
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// Writes one second of a 440 Hz sine as 16-bit stereo. Both channels are equal and peak at the
// given level, so levels heard later can be compared as ratios.
void writeTone (const juce::File& file, float level)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (new juce::FileOutputStream (file));
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out.get(), 48000.0, 2, 16, {}, 0));
    // The writer owns the stream only if it was created. On failure this returns while "out" still
    // owns the stream; on success the release below keeps it from being deleted twice.
    ASSERT_NE (writer, nullptr);
    out.release();
    juce::AudioBuffer<float> buffer (2, 48000);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, level * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * float (i) / 48000.0f));
    // The header gets its final length when the writer is destroyed at the end of the function, so
    // the file is complete only once writeTone() has returned.
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Builds packs on disk and a home view that reads them. A test writes its catalogue first and
// calls makeHome() afterwards, because the view loads the catalogue while it is being set up.
class ArtistPackTest : public HomeFixture
{
protected:
    juce::File packs() const { return resources.getChildFile ("ArtistPacks"); }

    void writeCatalogue (const juce::String& packsJson)
    {
        packs().createDirectory();
        // Takes the whole JSON text, which the callers put together with the square brackets of
        // the list, so a test can also write packs that lack fields.
        ASSERT_TRUE (packs().getChildFile ("ArtistPacksList.json").replaceWithText (packsJson));
    }

    // One complete pack named "Aurora", its pictures, previews and one
    // version's project in the unpacked content folder.
    juce::String auroraPack (const juce::String& versions = R"([{"versionName": "Full", "destination": "Aurora Full.zproj"},
                                                                {"versionName": "Lite", "destination": "Aurora Lite.zproj"},
                                                                {"versionName": "Out", "destination": "../../evil.zproj"}])")
    {
        // The files are written as a side effect; the returned text is a single JSON object that
        // the caller still has to wrap in a list and hand to writeCatalogue().
        writePicture (packs().getChildFile ("song_images").getChildFile ("cover.png"), juce::Colours::red);
        writePicture (packs().getChildFile ("artist_images").getChildFile ("artist.jpg"), juce::Colours::blue, true);
        writeTone (packs().getChildFile ("audio_previews").getChildFile ("Aurora").getChildFile ("song.wav"), 0.5f);
        // Half the level of song.wav, which lets the preview test tell by loudness which of the
        // two is playing.
        writeTone (packs().getChildFile ("audio_previews").getChildFile ("Aurora").getChildFile ("keys.wav"), 0.25f);
        const auto content = ::Zelo::Vemo::App::getAppDataFolder().getChildFile ("ArtistPacksContent").getChildFile ("Aurora").getChildFile ("Projects");
        content.createDirectory();
        // Only the "Full" version gets a project. "Lite" names a file that is not there, and "Out"
        // names a path that climbs out of the pack's folder.
        writeProject (content, "Aurora Full.zproj");
        // The second preset has an unknown type and a preview file that is never written, so one
        // row of the page shows how incomplete data is handled. The versions text is inserted as
        // it stands, which lets a test pass something that is no list.
        return R"({"name": "Aurora", "artistName": "Nova", "songName": "Aurora", "year": "2026", "description": "Bright keys.",
                   "color": "ff2bb5b8", "coverImageFile": "cover.png", "artistImageFile": "artist.jpg",
                   "audioPreviewFile": "song.wav",
                   "presets": [{"type": 22, "color": 3, "name": "Keys", "audioPreviewFile": "keys.wav"},
                               {"type": 999, "color": 4, "name": "Odd", "audioPreviewFile": "none.wav"}],
                   "versions": )" + versions + "}";
    }

    std::shared_ptr<HomeView> makeHome()
    {
        auto home = std::make_shared<HomeView> (*root);
        home->setSize (1024, 768);
        // Clicks look for the deepest visible component, so an invisible view would receive none.
        home->setVisible (true);
        drain(); // the catalogue's update builds the row
        return home;
    }
};

TEST_F (ArtistPackTest, RowShowsOneTilePerPackInCatalogueOrder)
{
    // B has no pictures, and C and D have no song or colour either, so the row is also built from
    // entries with missing fields.
    writeCatalogue ("[" + auroraPack() + R"(, {"name": "B", "artistName": "Two", "songName": "Second", "color": "ffffffff"},
                    {"name": "C", "artistName": "Three"}, {"name": "D", "artistName": "Four"}])");
    auto home = makeHome();
    const auto& tiles = home->getArtistPackThumbnails();
    ASSERT_EQ (tiles.size(), 4);
    EXPECT_EQ (home->getArtistPacksRow().getWidth(), 865);
    EXPECT_EQ (home->getArtistPacksRow().getHeight(), 245);
    EXPECT_EQ (tiles[0]->getX(), 0);
    // Four tiles are spread evenly from 0 to 655, which is 655 / 3 = 218.33 apart. The inner ones
    // belong at 218.33 and 436.67, and the tolerance of 1 allows for rounding either way.
    EXPECT_NEAR (tiles[1]->getX(), 218, 1);
    EXPECT_NEAR (tiles[2]->getX(), 437, 1);
    EXPECT_EQ (tiles[3]->getX(), 655);
    EXPECT_EQ (tiles[0]->getArtistLabel().getText(), "Nova");
    EXPECT_EQ (tiles[1]->getArtistLabel().getText(), "Two");
    EXPECT_EQ (tiles[0]->getArtistLabel().getY(), 200);
    EXPECT_EQ (tiles[0]->getSongLabel().getY(), 225);

    // The cover fills the square; a pack without picture draws none.
    const auto cover = paintView (*tiles[0]);
    // Stays a few pixels inside the 185-pixel square, so the edge of the picture does not affect
    // the check.
    EXPECT_TRUE (cover.allOf ({ 2.0f, 2.0f, 180.0f, 180.0f }, juce::Colours::red, 2));
    const auto bare = paintView (*tiles[1]);
    // Unpainted pixels are transparent black, so this proves that nothing at all was drawn in the
    // square.
    EXPECT_TRUE (bare.allOf ({ 0.0f, 0.0f, 185.0f, 185.0f }, juce::Colours::transparentBlack));
}

TEST_F (ArtistPackTest, ClickOnATileOpensItsPageAndADragDoesNot)
{
    writeCatalogue ("[" + auroraPack() + "]");
    auto home = makeHome();
    auto* tile = home->getArtistPackThumbnails()[0];
    auto& page = home->getArtistPackPage();

    const juce::Point<float> start (90.0f, 90.0f);
    tile->mouseDown (mouseEventAt (*tile, start, start));
    tile->mouseDrag (mouseEventAt (*tile, start + juce::Point<float> (11.0f, 0.0f), start));
    // The release is back at the starting point, so only the 11-pixel drag in between can tell
    // this from a click.
    tile->mouseUp (mouseEventAt (*tile, start, start));
    EXPECT_FALSE (page.isVisible());

    ::Zelo::Test::clickAt (*tile, { 90, 90 });
    EXPECT_TRUE (page.isVisible());
    EXPECT_TRUE (page.backdrop.isVisible());
    // The page must hold the tile's own product, not merely one with equal texts.
    EXPECT_EQ (page.getProduct(), tile->getProduct());
}

TEST_F (ArtistPackTest, PageShowsTheTextsPicturesVersionsAndPresetsAtTheirPlaces)
{
    writeCatalogue ("[" + auroraPack() + "]");
    auto home = makeHome();
    auto& page = home->getArtistPackPage();
    CapturedOutput output;
    // Sets the pack directly, so that the layout is tested without depending on the click of the
    // test above.
    page.setPack (home->getArtistPackCatalogue().products[0]);

    // 900 x 680 centred in the 1024 x 768 home view: (1024 - 900) / 2 = 62 and (768 - 680) / 2 =
    // 44.
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (62, 44, 900, 680));
    EXPECT_EQ (page.getArtistArea(), juce::Rectangle<float> (80.0f, 65.0f, 220.0f, 220.0f));
    EXPECT_EQ (page.getCoverArea(), juce::Rectangle<float> (80.0f, 345.0f, 220.0f, 220.0f));
    EXPECT_EQ (page.artistLabel.getBounds(), juce::Rectangle<int> (340, 65, 480, 30));
    EXPECT_EQ (page.descriptionLabel.getBounds(), juce::Rectangle<int> (340, 105, 480, 160));
    EXPECT_EQ (page.songLabel.getPosition(), juce::Point<int> (320, 345));
    EXPECT_EQ (page.yearLabel.getPosition(), juce::Point<int> (320, 370));
    EXPECT_EQ (page.versionsCaption.getPosition(), juce::Point<int> (320, 410));
    EXPECT_EQ (page.previewButton.getPosition(), juce::Point<int> (245, 510));
    EXPECT_EQ (page.presetViewport.getBounds(), juce::Rectangle<int> (570, 345, 260, 250));

    ASSERT_EQ (page.getVersionButtons().size(), 3);
    EXPECT_EQ (page.getVersionButtons()[0]->getButtonText(), "Full");
    EXPECT_EQ (page.getVersionButtons()[0]->getBounds(), juce::Rectangle<int> (320, 440, 100, 30));
    // Measured from the top of the first button to the bottom of the third. At 30 each the buttons
    // take 90 of the 111, which leaves 21 for the two gaps.
    EXPECT_EQ (page.getVersionButtons()[2]->getBottom() - page.getVersionButtons()[0]->getY(), 111);

    // Both rows, the second without a module picture for its unknown type.
    ASSERT_EQ (page.getPresetRows().size(), 2);
    EXPECT_NE (page.getPresetRows()[0]->picture, nullptr);
    // A row without a picture is still built and keeps its name at the usual place, so one unknown
    // type does not cost the pack its preset.
    EXPECT_EQ (page.getPresetRows()[1]->picture, nullptr);
    EXPECT_EQ (page.getPresetRows()[1]->nameLabel.getX(), 90);
    EXPECT_EQ (page.getPresetRows()[0]->previewButton.getPosition(), juce::Point<int> (210, 5));

    // The pictures are painted stretched into their squares.
    const auto painted = paintView (page);
    // JPEG does not keep colours exactly, so the artist's picture needs a wider tolerance than the
    // cover, which is a PNG.
    EXPECT_TRUE (painted.allOf ({ 85.0f, 70.0f, 210.0f, 210.0f }, juce::Colours::blue, 12));
    // Ends at x = 235 and y = 500, clear of the preview button that lies on the cover from (245,
    // 510).
    EXPECT_TRUE (painted.allOf ({ 85.0f, 350.0f, 150.0f, 150.0f }, juce::Colours::red, 2));

    // Hiding deletes the rows; the buttons stay until the next pack.
    page.setVisible (false);
    EXPECT_EQ (page.getPresetRows().size(), 0);
    EXPECT_EQ (page.getVersionButtons().size(), 3);
}

TEST_F (ArtistPackTest, VersionButtonLoadsItsProjectOnlyFromInsideThePack)
{
    writeCatalogue ("[" + auroraPack() + "]");
    auto home = makeHome();
    auto& page = home->getArtistPackPage();
    page.setPack (home->getArtistPackCatalogue().products[0]);

    // The button's index, whether its project is expected to open, and the one alert expected if
    // it does not.
    struct Case
    {
        int button;
        bool loads;
        const char* alert;
    };
    // The two failures come first and leave the workspace at home; the case that loads a project
    // goes last, as it leaves the home page.
    const Case cases[] = {
        { 1, false, "Could not load Aurora Lite.zproj" }, // not in the pack
        { 2, false, "Could not load ../../evil.zproj" },  // would leave the pack's folder
        { 0, true, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        // The alerts are compared as a whole list, so messages from the previous case have to be
        // gone.
        alerts.clear();
        if (! root->getWorkspace()->isHome())
            root->getWorkspace()->toggleHome();
        CapturedOutput output;
        // triggerClick() only posts a message, so nothing has happened until drain() has run the
        // queue.
        page.getVersionButtons()[c.button]->triggerClick();
        drain();
        // Leaving the home page is the sign that a project was opened, so a refused version has to
        // leave the user where they were.
        EXPECT_EQ (! root->getWorkspace()->isHome(), c.loads);
        if (c.loads)
            EXPECT_EQ (root->getProject()->file.getFileName(), "Aurora Full.zproj");
        else
            EXPECT_EQ (alerts, std::vector<std::string> ({ c.alert }));
    }
}

// The demo pack the build writes: each version's caption fits its button,
// which draws its text on one line and cuts what does not fit.
TEST_F (ArtistPackTest, TheDemoPacksVersionCaptionsFitTheirButtons)
{
    // Looks beside the test's own executable, where the demo pack has to be in place before the
    // test starts.
    const auto staged = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("resources").getChildFile ("ArtistPacks");
    ASSERT_TRUE (staged.getChildFile ("ArtistPacksList.json").existsAsFile());
    // Links the fixture's pack folder to the staged one, so the home view reads it through its
    // usual path. From here on anything written below packs() would land in the staged folder, so
    // this test must not call writeCatalogue() or auroraPack().
    ASSERT_TRUE (staged.createSymbolicLink (packs(), true));
    auto home = makeHome();
    ASSERT_EQ (home->getArtistPackCatalogue().products.size(), 1u);
    auto& page = home->getArtistPackPage();
    page.setPack (home->getArtistPackCatalogue().products[0]);
    // Without this check a pack that gave no buttons would pass, as the loop below would have
    // nothing to test.
    ASSERT_GE (page.getVersionButtons().size(), 2);
    for (auto* button : page.getVersionButtons())
    {
        SCOPED_TRACE (button->getButtonText());
        EXPECT_FALSE (button->getButtonText().isEmpty());
        // The rounded corners take a few pixels at either end.
        EXPECT_LE (button->font.getStringWidthFloat (button->getButtonText()), (float) button->getWidth() - 10.0f);
    }
}

TEST_F (ArtistPackTest, VersionsThatAreNoListGiveNoButtonsAndALine)
{
    struct Case
    {
        const char* versions;
        int buttons;
        bool logs;
    };
    // Only the outer value has to be a list. An empty list is valid and logs nothing, an object or
    // a string gives no buttons and one message, and a list entry that is no object still gets its
    // button, so [{...}, 7] makes two.
    const Case cases[] = { { "[]", 0, false }, { R"({"versionName": "x"})", 0, true }, { "\"Full\"", 0, true },
                           { R"([{"versionName": "A"}, 7])", 2, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.versions);
        // Each case needs a new catalogue and a new home view, since a view keeps the products it
        // loaded at the start.
        writeCatalogue ("[" + auroraPack (c.versions) + "]");
        auto home = makeHome();
        auto& page = home->getArtistPackPage();
        // Capturing starts after the home view is built, so the message has to come from setPack()
        // and not from loading the catalogue.
        CapturedOutput output;
        page.setPack (home->getArtistPackCatalogue().products[0]);
        EXPECT_EQ (page.getVersionButtons().size(), c.buttons);
        // The caption stays even when there are no buttons below it.
        EXPECT_TRUE (page.versionsCaption.isVisible());
        EXPECT_EQ (output.out().find ("versions are not a list") != std::string::npos, c.logs);
    }
}

TEST_F (ArtistPackTest, PreviewsPlayThroughTheDataRootsPreviewMixer)
{
    writeCatalogue ("[" + auroraPack() + "]");
    auto home = makeHome();
    auto& page = home->getArtistPackPage();
    page.setPack (home->getArtistPackCatalogue().products[0]);

    auto& mixer = *root->getPreviewPlayProcessing();
    FakeDevice device;
    // The mixer has to learn the rate and the block size before the first callback asks it for
    // samples.
    mixer.audioDeviceAboutToStart (&device);
    // Runs the mixer for a number of blocks and returns the largest absolute sample of both
    // channels. Each call moves playback on, so calls whose result is dropped still have an
    // effect: they skip a transition. A period of 440 Hz is about 109 samples, so even one block
    // of 256 holds a full peak.
    const auto peakOfBlocks = [&mixer] (int blocks) {
        std::vector<float> left (256), right (256);
        float* outputs[] = { left.data(), right.data() };
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            mixer.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 256, {});
            for (int i = 0; i < 256; ++i)
                peak = std::max ({ peak, std::abs (left[(size_t) i]), std::abs (right[(size_t) i]) });
        }
        return peak;
    };
    // Nothing plays yet, so the output must be exactly silent; this is the baseline for the
    // silence expected at the end.
    EXPECT_EQ (peakOfBlocks (4), 0.0f);

    // The pack's preview, then a preset's (written at half the level):
    // starting one stops the other. A stopped transport fades out over one
    // block, which is left out of the measures.
    ::Zelo::Test::clickAt (page, page.previewButton.getBounds().getCentre());
    // 20 blocks are 5120 samples, about a tenth of the one-second file, so no preview in this test
    // reaches its end while it is measured.
    const float packPeak = peakOfBlocks (20);
    // Only a lower limit, because the mixer's gain is not fixed here. The later levels are
    // compared with this measured peak instead of with 0.5.
    EXPECT_GT (packPeak, 0.1f);
    auto& row = *page.getPresetRows()[0];
    // A press without a release is enough to start a preset's preview.
    row.previewButton.mouseDown (mouseEventAt (row.previewButton, { 20.0f, 20.0f }, { 20.0f, 20.0f }));
    drain();
    // Lets the pack's preview fade out; measured along with the next blocks, its tail would hide
    // the quieter tone.
    peakOfBlocks (2);
    EXPECT_FALSE (page.previewButton.getTransport()->isPlaying());
    // The files were written at 0.25 and 0.5, so half the peak means that the preset plays alone.
    // With both running the peak would be higher.
    EXPECT_NEAR (peakOfBlocks (20), packPeak / 2.0f, packPeak * 0.05f);

    // Hiding the page stops its own preview; the rows (and theirs) go.
    ::Zelo::Test::clickAt (page, page.previewButton.getBounds().getCentre());
    peakOfBlocks (2);
    // Back at the full level within 5 percent: the pack's preview plays again and the preset's has
    // stopped.
    EXPECT_NEAR (peakOfBlocks (4), packPeak, packPeak * 0.05f);
    page.setVisible (false);
    drain();
    peakOfBlocks (2);
    EXPECT_FALSE (page.previewButton.getTransport()->isPlaying());
    // Exactly zero, so neither the page's preview nor one from a deleted row is still feeding the
    // mixer.
    EXPECT_EQ (peakOfBlocks (4), 0.0f);
}

TEST_F (ArtistPackTest, CataloguePicturesThatAreCutShortAreNotDecoded)
{
    // A truncated PNG and a truncated JPEG would crash the system's decoder:
    // they must be refused before it sees them.
    auroraPack();
    for (const auto& [name, jpeg] : { std::pair<const char*, bool> { "cut.png", false }, { "cut.jpg", true } })
    {
        const auto file = packs().getChildFile ("song_images").getChildFile (name);
        // The picture is first written whole and then cut, so that its beginning is that of a real
        // file.
        writePicture (file, juce::Colours::green, jpeg);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        // Keeps the first two thirds, 200 of 300 bytes for example. The signature at the start is
        // intact and only the end is missing, so a check of the first bytes alone would let the
        // file through.
        file.replaceWithData (bytes.getData(), bytes.getSize() * 2 / 3);
    }
    writeCatalogue (R"([{"name": "P", "coverImageFile": "cut.png", "artistImageFile": "cut.jpg"},
                        {"name": "Q", "coverImageFile": "../../../../etc/passwd"}])");
    // Unlike in the versions test, capturing starts before makeHome(), because the pictures are
    // read while the home view loads its catalogue.
    CapturedOutput output;
    auto home = makeHome();
    const auto& products = home->getArtistPackCatalogue().products;
    // A refused picture does not remove its pack: both entries stay in the catalogue, just without
    // images.
    ASSERT_EQ (products.size(), 2u);
    EXPECT_FALSE (products[0]->coverImage.isValid());
    EXPECT_FALSE (products[0]->artistImage.isValid());
    // The name climbs out of the picture folder, so it must give no image, whatever lies at the
    // other end.
    EXPECT_FALSE (products[1]->coverImage.isValid());
    EXPECT_NE (output.out().find ("not a complete PNG or JPEG"), std::string::npos);
    paintView (*home->getArtistPackThumbnails()[0]); // draws nothing, crashes nothing
}

} // namespace
