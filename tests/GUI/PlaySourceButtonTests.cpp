/*
 * Drives preview buttons with a player whose audio the tests pull themselves, so no audio device
 * is involved. A button adds its transport to the player when built. A press changes the state at
 * once to a passing one, and the settled state arrives only while messages are pumped. Rendering
 * blocks is what moves the play position. Small builders write sound files, well formed or with
 * headers that lie, to check that a refused file leaves the loaded preview in place. A last test
 * covers the icon buttons' clicks and recolouring.
 */
#include <gtest/gtest.h>

#include "GUI/IconButtons.h"
#include "GUI/PlaySourceButton.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{

// The preview player: mixes its sources; the tests pull its audio blocks as
// the audio device would.
struct Previews : PreviewSources
{
    std::vector<std::shared_ptr<juce::AudioTransportSource>> sources;
    juce::MixerAudioSource mixer;

    void addSource (std::shared_ptr<juce::AudioTransportSource> s) override
    {
        // The false keeps ownership out of the mixer: it holds a bare pointer, and the shared
        // pointer stored in sources keeps the transport alive. The mixer must get its pointer
        // before the move empties s.
        mixer.addInputSource (s.get(), false);
        sources.push_back (std::move (s));
    }
    void removeSource (const std::shared_ptr<juce::AudioTransportSource>& s) override
    {
        // The mixer lets go of the bare pointer first, because the erase below may drop the last
        // reference this player holds.
        mixer.removeInputSource (s.get());
        sources.erase (std::remove (sources.begin(), sources.end(), s), sources.end());
    }
    void stopAllSources() override
    {
        for (auto& s : sources)
            s->stop();
    }

    // Runs on the calling thread, and each block moves a playing source on by 512 frames. The
    // output is thrown away, since the tests look only at state and position.
    void render (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioSourceChannelInfo info (&buffer, 0, 512);
            mixer.getNextAudioBlock (info);
        }
    }
};

// Writes a mono 16-bit WAV at 48 kHz. The sine steps 0.05 radians a sample, about 382 Hz, at half
// of full scale so that it never clips.
juce::File writeTone (const juce::String& name, int samples)
{
    auto file = Zelo::Test::makeTemporaryFolder ("audio").getChildFile (name);
    juce::AudioBuffer<float> tone (1, samples);
    for (int i = 0; i < samples; ++i)
        tone.setSample (0, i, 0.5f * std::sin (i * 0.05f));
    // The writer takes over the raw stream. Both are destroyed when the function returns, so the
    // file is closed and complete before the caller opens it.
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (tone, 0, samples);
    return file;
}

// A RIFF or FORM file of the given chunks, sizes as written (little-endian
// for RIFF, big-endian for FORM), for headers that lie.
struct Chunk
{
    const char* tag;
    juce::MemoryBlock body;
    // Held in 64 bits so that a claim such as 0xfffffff0 stays positive and is not taken for the
    // negative "not given" mark.
    juce::int64 claimedSize = -1;  // the body's own size unless given
};

// The outer size comes from the real bodies and only a chunk's own size field can lie. For the
// "smpl" case it is 4 for the kind, 8 + 16 for "fmt ", 8 + 36 for "smpl" and 8 + 64 for "data",
// 144 in all, although "smpl" claims nearly 4 GiB.
juce::MemoryBlock container (const char* magic, const char* kind, const std::vector<Chunk>& chunks)
{
    const bool bigEndian = juce::String (magic) == "FORM";
    juce::MemoryOutputStream out;
    auto size = [&] (juce::int64 value) {
        if (bigEndian)
            out.writeIntBigEndian ((int) (juce::uint32) value);
        else
            out.writeInt ((int) (juce::uint32) value);
    };
    juce::int64 total = 4;
    for (const auto& c : chunks)
        total += 8 + (juce::int64) c.body.getSize() + (juce::int64) (c.body.getSize() & 1);
    out.write (magic, 4);
    size (total);
    out.write (kind, 4);
    for (const auto& c : chunks)
    {
        out.write (c.tag, 4);
        size (c.claimedSize >= 0 ? c.claimedSize : (juce::int64) c.body.getSize());
        out << c.body;
        // Chunks start on even offsets, so an odd body gets a pad byte. It counts in the outer
        // total but not in the chunk's own size.
        if ((c.body.getSize() & 1) != 0)
            out.writeByte (0);
    }
    return out.getMemoryBlock();
}

// Builds the 16-byte PCM "fmt " body, little-endian. The 64-bit product matters for the wide case:
// 44100 * 9729 * 24 is about 10.3e9 before the division by 8 brings it down to 1287146700.
juce::MemoryBlock wavFormat (int channels, int rate, int bits)
{
    juce::MemoryOutputStream out;
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    // The byte rate of a hostile header may not fit 32 bits: written as the
    // file would hold it, cut to its field.
    out.writeInt ((int) (juce::uint32) ((juce::int64) rate * channels * bits / 8));
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    return out.getMemoryBlock();
}

juce::MemoryBlock zeros (size_t bytes)
{
    juce::MemoryBlock block (bytes, true);
    return block;
}

using State = PlaySourceButton::TransportState;

// The buttons are declared after the player they point to, so they are destroyed first and can
// still take their sources out of it.
struct PreviewFixture : ::testing::Test
{
    Previews previews;
    PlaySourceButton first { &previews, juce::Colours::white }, second { &previews, juce::Colours::white };

    void SetUp() override
    {
        // Both buttons have already added their transports, so preparing the mixer here prepares
        // those too, before a file is loaded into them.
        previews.mixer.prepareToPlay (512, 48000.0);
        for (auto* b : { &first, &second })
        {
            b->setBounds (0, 0, 60, 60);
            b->setVisible (true);
            // 12000 samples at 48 kHz make a quarter of a second, short enough to play to the end
            // in a few blocks.
            b->setSource (writeTone ("tone.wav", 48000 / 4));
        }
    }
    void TearDown() override { previews.mixer.releaseResources(); }

    static void press (PlaySourceButton& b) { Zelo::Test::clickAt (b, { 30, 30 }); }
    static bool settlesAt (PlaySourceButton& b, State s)
    {
        // Transport changes are announced through the message loop, so a settled state has to be
        // waited for, while Starting and Stopping can be read straight after a press.
        return Zelo::Test::pumpMessagesUntil ([&] { return b.getState() == s; });
    }
};

TEST_F (PreviewFixture, OnlyOnePreviewPlaysAtATime)
{
    press (first);
    // Read before any message is pumped, so this sees the passing state.
    EXPECT_EQ (first.getState(), State::Starting);
    ASSERT_TRUE (settlesAt (first, State::Playing));
    press (second);
    ASSERT_TRUE (settlesAt (second, State::Playing));
    ASSERT_TRUE (settlesAt (first, State::Stopped)) << "the first stopped when the second started";
    EXPECT_FALSE (first.getTransport()->isPlaying());

    // The stop square while playing, the triangle once stopped.
    const auto playing = Zelo::Test::paintView (second);
    EXPECT_TRUE (Zelo::Test::coloursNear (playing.at (30, 30), juce::Colours::white, 2));
    // Half a pixel inside the square's left edge, a spot the triangle leaves uncovered. That makes
    // it the point that tells the two icons apart, since both cover the centre.
    EXPECT_TRUE (Zelo::Test::coloursNear (playing.at (21.5f, 30), juce::Colours::white, 2)) << "the square from 21 to 39";
    const auto stopped = Zelo::Test::paintView (first);
    EXPECT_TRUE (Zelo::Test::coloursNear (stopped.at (21.5f, 30), juce::Colour (0xff222222), 2)) << "the triangle begins further in";
    EXPECT_TRUE (Zelo::Test::coloursNear (stopped.at (30, 30), juce::Colours::white, 2));
}

TEST_F (PreviewFixture, APreviewPlayedToItsEndStartsAgainFromTheBeginning)
{
    press (first);
    ASSERT_TRUE (settlesAt (first, State::Playing));
    // 12000 / 512 gives 23 whole blocks and a remainder; with 4 more, 27 blocks pull 13824 frames,
    // which is past the end of the tone.
    previews.render (48000 / 4 / 512 + 4);
    ASSERT_TRUE (settlesAt (first, State::Stopped));
    // The position is back at zero before the next press, so the replay needs no rewind by the
    // user.
    EXPECT_DOUBLE_EQ (first.getTransport()->getCurrentPosition(), 0.0);
    press (first);
    ASSERT_TRUE (settlesAt (first, State::Playing));
    // A second press stops it.
    press (first);
    EXPECT_EQ (first.getState(), State::Stopping);
    ASSERT_TRUE (settlesAt (first, State::Stopped));
}

TEST_F (PreviewFixture, AFileNoFormatReadsKeepsThePreviousPreviewAndColoursDarkenInSteps)
{
    const auto bad = Zelo::Test::makeTemporaryFolder ("bad").getChildFile ("bad.wav");
    ASSERT_TRUE (bad.replaceWithText ("RIFF nonsense"));
    // The transport's length stands for the loaded file: if the bad file had replaced or cleared
    // the source, it would change.
    const auto before = first.getTransport()->getTotalLength();
    first.setSource (bad);
    EXPECT_EQ (first.getTransport()->getTotalLength(), before);

    first.setColour (juce::Colour (0xff222222));
    // 0x22 / 1.15 = 29.6 -> 29 (0x1d), then 29 / 1.15 = 25.2 -> 25 (0x19).
    EXPECT_EQ (first.getOverColour(), juce::Colour (0xff1d1d1d));
    EXPECT_EQ (first.getDownColour(), juce::Colour (0xff191919));
}

// Previews come from packs: a header the sample loader refuses must not reach
// the framework's readers through a preview either (a division by zero, a
// reader looping for ever or asking for gigabytes, a rate that makes every
// audio block read thousands of frames).
TEST_F (PreviewFixture, FilesTheSampleChecksRefuseKeepThePreviousPreviewWithALine)
{
    juce::MemoryOutputStream common;  // COMM: no channels, 4 frames, 16 bits, 44.1 kHz
    common.writeShortBigEndian (0);
    common.writeIntBigEndian (4);
    common.writeShortBigEndian (16);
    for (const auto byte : { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 })
        common.writeByte ((char) byte);

    // Each row breaks one thing in an otherwise readable file: the channel count at either
    // extreme, a chunk size far beyond the file, and a sample rate too high or too low.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "no-channels.aiff", container ("FORM", "AIFF", { { "COMM", common.getMemoryBlock() }, { "SSND", zeros (24) } }) },
        { "wide.wav", container ("RIFF", "WAVE", { { "fmt ", wavFormat (9729, 44100, 24) }, { "data", zeros (9729 * 3 * 4) } }) },
        { "claims-4GiB-smpl.wav",
          container ("RIFF", "WAVE", { { "fmt ", wavFormat (1, 44100, 16) }, { "smpl", zeros (36), 0xfffffff0 }, { "data", zeros (64) } }) },
        { "rate-173MHz.wav", container ("RIFF", "WAVE", { { "fmt ", wavFormat (1, 173000000, 16) }, { "data", zeros (4800) } }) },
        { "rate-4kHz.wav", container ("RIFF", "WAVE", { { "fmt ", wavFormat (1, 4000, 16) }, { "data", zeros (4800) } }) },
    };

    const auto folder = Zelo::Test::makeTemporaryFolder ("pack");
    const auto before = first.getTransport()->getTotalLength();
    // With nothing loaded, the comparisons below could hold as 0 == 0 and prove nothing.
    ASSERT_GT (before, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Captured afresh for each case, so a line printed for an earlier file can't satisfy this
        // one.
        Zelo::Test::CapturedOutput output;
        first.setSource (file);
        EXPECT_EQ (first.getTransport()->getTotalLength(), before);
        EXPECT_NE (output.out().find ("Couldn't open preview " + file.getFullPathName().toStdString() + " : "), std::string::npos)
            << output.out();
    }

    // The previous preview still plays, at its own rate.
    press (first);
    ASSERT_TRUE (settlesAt (first, State::Playing));
    previews.render (4);
    // Four blocks are 2048 frames, about 42.7 ms at 48 kHz; the tolerance of 1 ms is 48 frames.
    EXPECT_NEAR (first.getTransport()->getCurrentPosition(), 4 * 512 / 48000.0, 1.0e-3);
}

TEST (PlaySourceButton, LeavesThePreviewPlayerWhenDestroyed)
{
    Previews previews;
    {
        // The source is there from construction, before a file is set. The inner scope ends the
        // button while the player is still alive to be looked at.
        PlaySourceButton button (&previews, juce::Colours::white);
        EXPECT_EQ (previews.sources.size(), 1u);
    }
    EXPECT_TRUE (previews.sources.empty());
}

TEST (IconButtons, PressesEmitAndRecolouringFollowsTheCurrentColour)
{
    ClipButton clip;
    UndoButton undo;
    PageButton left (1), right (0);
    // The list type is spelled out because the elements are pointers to different classes, from
    // which no common type could be deduced.
    for (auto* b : std::initializer_list<IconButton*> { &clip, &undo, &left, &right })
    {
        b->setBounds (0, 0, 70, 70);
        b->setVisible (true);
        int clicks = 0;
        auto c = b->clicked.connect ([&] { ++clicks; });
        Zelo::Test::clickAt (*b, { 35, 35 });
        EXPECT_EQ (clicks, 1) << "the icon lets the press through";
        ASSERT_NE (b->icon->drawable, nullptr);
    }
    // The 70 pixel button leaves 10 pixels on each side, so 50 remain for the icon.
    EXPECT_EQ (left.icon->getBounds(), juce::Rectangle<int> (10, 10, 50, 50));

    // White, then red, then green: each step replaces the colour before.
    clip.setColour (juce::Colour (0xffff0000));
    clip.setColour (juce::Colour (0xff00ff00));
    const auto view = Zelo::Test::paintView (clip, 2.0f);
    EXPECT_GT (view.countOf ({ 0, 0, 70, 70 }, juce::Colour (0xff00ff00), 2), 100);
    // The wide tolerance of 60 also catches blended edge pixels that still lean to the old colour.
    // Red left over here would mean that the second call had replaced white instead of the current
    // colour.
    EXPECT_EQ (view.countOf ({ 0, 0, 70, 70 }, juce::Colour (0xffff0000), 60), 0);
    EXPECT_EQ (view.countOf ({ 0, 0, 70, 70 }, juce::Colours::white, 60), 0);

    // The chevrons point opposite ways.
    const auto l = Zelo::Test::paintView (left), r = Zelo::Test::paintView (right);
    // The strip lies left of the centre, where only one of the chevrons should have much ink. The
    // comparison is strict, so two blank icons fail it.
    EXPECT_GT (l.countOf ({ 22, 30, 8, 10 }, juce::Colours::white, 40), 5 * r.countOf ({ 22, 30, 8, 10 }, juce::Colours::white, 40));
}

} // namespace
} // namespace Zelo::Vemo::GUI
