// Convolution impulse files named by saved state: checked and cut to length
// before the framework's convolution sees them, and a refused file never
// stops a later one from loading.

#include <chrono>
#include <thread>

#include "SamplerFixture.h"
#include "Sampler/ImpulseFile.h"
#include "TestSupport.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;
using Data::ImpulseFile;

namespace
{
// A 16-bit mono PCM WAV file whose data chunk claims `claimedFrames` but holds
// only `heldFrames`.
juce::File writeLyingWav (const juce::File& file, juce::uint32 claimedFrames, int heldFrames)
{
    // The header takes 44 bytes, so with 32 held frames the file is 108 bytes long, whatever the
    // header claims.
    juce::MemoryOutputStream out;
    // 1 << 30 frames make 2^31 bytes, which still fits 32 unsigned bits. The casts to int below
    // turn that negative but write the same four bytes.
    const juce::uint32 dataBytes = claimedFrames * 2u;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36u + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);     // PCM
    out.writeShort (1);     // mono
    out.writeInt (44100);
    out.writeInt (88200);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    // 16384 is half of 16-bit full scale, so the first frame reads as 0.5 and the others as
    // silence.
    for (int i = 0; i < heldFrames; ++i)
        out.writeShort ((short) (i == 0 ? 16384 : 0));
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

class ImpulseFileTest : public SamplerFixture
{
protected:
    ImpulseFileTest() { sampler->convolutionEnable.setIntValue (1); }

    // Renders silence until the convolution uses a response of this size and
    // its cross-fade from the previous one is over.
    bool settle (int expectedSize)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            render (256);
            // A size that already matches passes at the first look, so this shows a change only
            // when the caller expects a size other than the one in use before.
            if (sampler->effects.getCurrentImpulseResponseSize() == expectedSize)
            {
                // 10240 frames last longer than 50 ms at any rate below 204800 Hz.
                render (256 * 40); // the framework cross-fades over 50 ms
                return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return false;
    }

    // An impulse at frame 10 through the sampler's effects.
    juce::AudioBuffer<float> renderClick()
    {
        juce::AudioBuffer<float> out (2, 2048);
        out.clear();
        out.setSample (0, 10, 1.0f);
        out.setSample (1, 10, 1.0f);
        sampler->render (out, {}, 2048);
        return out;
    }
};
} // namespace

TEST_F (ImpulseFileTest, FilesAreCheckedAndCutBeforeTheConvolutionSeesThem)
{
    struct Case
    {
        const char* name;
        // Gets a path, puts there what the case needs and returns the file to read; it may also
        // leave the path unused, as "nothing there" does.
        std::function<juce::File (const juce::File&)> make;
        ImpulseFile::Result result;
        int frames;
        bool cut;
    };
    // 96000 frames at 8000 Hz are 12 s, so a cut to 10 s leaves 80000. The stereo file holds 0.5
    // and -0.5, so the check for a positive last sample fails for the second channel and for an
    // even mix of both.
    const std::vector<Case> cases {
        { "10 M frames claimed in 108 bytes", [] (const juce::File& f) { return writeLyingWav (f, 10000000u, 32); }, ImpulseFile::Result::refused, 0, false },
        { "1 G frames claimed", [] (const juce::File& f) { return writeLyingWav (f, 1u << 30, 32); }, ImpulseFile::Result::refused, 0, false },
        { "not audio", [] (const juce::File& f) { f.replaceWithText ("no sound here"); return f; }, ImpulseFile::Result::unreadable, 0, false },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); return f; }, ImpulseFile::Result::missing, 0, false },
        { "nothing there", [] (const juce::File& f) { return f; }, ImpulseFile::Result::missing, 0, false },
        { "12 s at 8 kHz, cut to 10 s", [] (const juce::File& f) { return writeWav (f, 1, 8000.0, 96000, constant (0.25f)); }, ImpulseFile::Result::loaded, 80000, true },
        { "at 2 kHz, a rate no sound file has", [] (const juce::File& f) { return writeWav (f, 1, 2000.0, 400, constant (0.25f)); }, ImpulseFile::Result::refused, 0, false },
        { "stereo, its first channel", [] (const juce::File& f) { return writeWav (f, 2, 44100.0, 400, [] (int c, int) { return c == 0 ? 0.5f : -0.5f; }); }, ImpulseFile::Result::loaded, 400, false },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own number in the name, so nothing made for an earlier case lies at
        // its path.
        const auto file = c.make (samples.folder.getChildFile ("impulse" + juce::String (n++) + ".wav"));
        const auto read = Data::readImpulseFile (file);
        EXPECT_EQ (read.result, c.result);
        EXPECT_EQ (read.wasCut, c.cut);
        if (c.result == ImpulseFile::Result::loaded)
        {
            ASSERT_EQ (read.impulse.getNumChannels(), 1);
            EXPECT_EQ (read.impulse.getNumSamples(), c.frames);
            // The last frame must still hold signal: a buffer of the right length padded with
            // zeros would not pass.
            EXPECT_GT (read.impulse.getSample (0, c.frames - 1), 0.0f);
        }
        else
        {
            EXPECT_EQ (read.impulse.getNumSamples(), 0);
        }
    }
}

TEST_F (ImpulseFileTest, RefusedFilesLeaveTheUnitImpulseAndAValidFileStillLoads)
{
    const auto valid = writeWav (samples.folder.getChildFile ("room.wav"), 1, 44100.0, 400, [] (int, int i) { return i == 100 ? 0.5f : 0.0f; });

    for (auto claimed : { 10000000u, 1u << 30 })
    {
        SCOPED_TRACE (claimed);
        const auto lying = writeLyingWav (samples.folder.getChildFile ("lying.wav"), claimed, 32);
        {
            // The capture ends with this block, so the second round cannot find the message of the
            // first.
            Zelo::Test::CapturedOutput output;
            sampler->setConvolutionFile (lying);
            EXPECT_NE (output.out().find ("Impulse response " + lying.getFullPathName().toStdString() + " was not loaded"), std::string::npos);
        }
        EXPECT_EQ (sampler->convolutionFile, juce::File());
        // In the second round the 400-frame response was in use before, so this passes only once
        // the refused file has brought the unit impulse back.
        ASSERT_TRUE (settle (1));

        sampler->setConvolutionFile (valid);
        EXPECT_EQ (sampler->convolutionFile, valid);
        ASSERT_TRUE (settle (400)) << "the convolution still loads";
        const auto out = renderClick();
        for (int c = 0; c < 2; ++c)
        {
            // The click at frame 10 comes out at 10 + 100 = 110 with a level of 1.0 * 0.5 = 0.5,
            // so the response is not rescaled. With the unit impulse still in use it would stay at
            // frame 10.
            EXPECT_NEAR (out.getSample (c, 110), 0.5f, 1.0e-3f);
            EXPECT_NEAR (out.getSample (c, 10), 0.0f, 1.0e-3f);
        }
    }
}
