// Bouncing the song to a WAV file on its own thread, read back with the
// framework's reader.

#include <csignal>
#include <system_error>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "JucePlayerRig.h"
#include "Player/Metronome.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;
using Zelo::Test::CapturedOutput;
using Zelo::Test::makeTemporaryFolder;

namespace
{
std::string pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

// The clip's 8 beats take 4 s at 120 bpm, and 4 x 44100 gives 176400. A new tempo, clip length or
// sample rate in the rig needs this and the constants below worked out again.
constexpr int musicSamples = 176400;  // 8 beats at 120 bpm, 44.1 kHz
// 176400 + 44100 = 220500 samples is 861.3 blocks of 256, so it rounds up to 862 blocks, which is
// 220672.
constexpr int totalSamples = 220672;  // music plus one second, in whole 256-sample blocks
// 0.2 s at 44.1 kHz, counted back from the end of the file and not from the end of the music.
constexpr int fadeSamples = 8820;
constexpr int kickSample = 44100;     // the kick at beat 2

// Drums with an 8-beat clip: a kick at beat 2.
void makeSong (PlayerRig& rig)
{
    // A failed ASSERT in a helper returns from the helper alone; the calling test then carries on
    // with an incomplete song.
    int32_t status = -1;
    ASSERT_TRUE (rig.player.createTrack ("Drums", "", "VemoPads-HipHop", -1, &status));
    TrackSequence clip;
    // The clip's length, not its last event at beat 2.5, sets where the music ends: 8 beats give
    // musicSamples.
    clip.length = 8;
    clip.events.push_back ({ 2.0, { 0x90, 36, 110 } });
    clip.events.push_back ({ 2.5, { 0x80, 36, 0 } });
    ASSERT_TRUE (rig.player.loadTrackSequence ("Drums", clip));
}

struct Wav
{
    int channels = 0, bits = 0;
    double rate = 0.0;
    juce::int64 length = 0;
    std::vector<float> left, right;
};

// Returns a Wav with zero channels and zero length when no reader can be made, so a caller's
// length check fails instead of the read crashing.
Wav readWav (const juce::File& file)
{
    Wav wav;
    juce::WavAudioFormat format;
    // The reader takes over the released stream; the last argument has the format delete it if the
    // reader cannot be created.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return wav;
    wav.channels = (int) reader->numChannels;
    wav.bits = (int) reader->bitsPerSample;
    wav.rate = reader->sampleRate;
    wav.length = reader->lengthInSamples;
    juce::AudioBuffer<float> audio (2, (int) wav.length);
    reader->read (&audio, 0, (int) wav.length, 0, true, true);
    wav.left.assign (audio.getReadPointer (0), audio.getReadPointer (0) + wav.length);
    wav.right.assign (audio.getReadPointer (1), audio.getReadPointer (1) + wav.length);
    return wav;
}

// Starts a bounce, polls for the delegate's report for up to 60 s, then joins. True means that the
// bounce ended and was joined, not that a file was written: that outcome is in the recorded
// "bounce <path> true" or "false" line.
bool bounceAndWait (PlayerRig& rig, const juce::File& target)
{
    if (! rig.player.startBounce (pathOf (target)))
        return false;
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! rig.reports.bounceEnded.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (2);
    // The join stands first so that it is tried even when the wait ran out of time.
    return rig.player.joinBounce() && rig.reports.bounceEnded.load();
}
} // namespace

TEST (PlayerBounce, TheSongIsWrittenAsTheBlockByBlockRenderGivesIt)
{
    const auto target = makeTemporaryFolder().getChildFile ("Song.wav");
    PlayerRig rig;
    makeSong (rig);
    CapturedOutput output;
    ASSERT_TRUE (bounceAndWait (rig, target));
    EXPECT_TRUE (rig.reports.has ("bounce " + pathOf (target) + " true"));

    const auto wav = readWav (target);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.bits, 16);
    EXPECT_EQ (wav.rate, 44100.0);
    ASSERT_EQ (wav.length, totalSamples);

    // The same song rendered live, block by block, the whole of it held, then
    // faded: what the file must hold.
    PlayerRig reference;
    makeSong (reference);
    reference.player.setPlaying (true);
    std::vector<float> expected, expectedRight;
    bool stoppedAfter = false;
    // Runs 862 times, once for each block of the file.
    for (int start = 0; start < totalSamples; start += reference.blockSize)
    {
        reference.render();
        expected.insert (expected.end(), reference.left.begin(), reference.left.end());
        expectedRight.insert (expectedRight.end(), reference.right.begin(), reference.right.end());
        // Block 689 ends at 176384, just short of the music's end, and block 690 at 176640.
        // Stopping after the render lets the block in which the song ends play to its full length,
        // and the remaining 172 blocks hold the tail.
        if (! stoppedAfter && start + reference.blockSize >= musicSamples)
        {
            stoppedAfter = true;
            EXPECT_EQ (start + reference.blockSize, 176640);
            reference.player.setPlaying (false);
        }
    }
    // The ramp covers the last 8820 samples of each channel, from sample 211852 on. It is made on
    // the float data, before the conversion to 16 bits, since fading after rounding could give
    // other bytes.
    for (auto* channel : { &expected, &expectedRight })
    {
        juce::AudioBuffer<float> fade (1, fadeSamples);
        fade.copyFrom (0, 0, channel->data() + totalSamples - fadeSamples, fadeSamples);
        fade.applyGainRamp (0, fadeSamples, 1.0f, 0.0f);
        std::copy (fade.getReadPointer (0), fade.getReadPointer (0) + fadeSamples, channel->end() - fadeSamples);
    }

    // Written the same way in one piece, the whole song gives the file's bytes.
    juce::AudioBuffer<float> whole (2, totalSamples);
    whole.copyFrom (0, 0, expected.data(), totalSamples);
    juce::MemoryBlock expectedBytes;
    {
        // The writer owns this stream once it is created. Both go at the end of the inner scope,
        // which completes the header and the block; expectedBytes must not be compared before
        // that.
        auto* memory = new juce::MemoryOutputStream (expectedBytes, false);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (memory, 44100.0, juce::AudioChannelSet::stereo(), 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        whole.copyFrom (1, 0, expectedRight.data(), totalSamples);
        writer->writeFromAudioSampleBuffer (whole, 0, totalSamples);
    }
    juce::MemoryBlock fileBytes;
    ASSERT_TRUE (target.loadFileAsData (fileBytes));
    // Comparing bytes covers the header as well as the samples, so a rounding difference of one
    // 16-bit step already fails.
    EXPECT_TRUE (fileBytes == expectedBytes) << fileBytes.getSize() << " bytes against " << expectedBytes.getSize();

    // The kick starts at its beat, not before; the end fades to nothing.
    EXPECT_EQ (peakOf (wav.left, 0, kickSample), 0.0f);
    EXPECT_GT (peakOf (wav.left, kickSample, kickSample + 64), 0.0f);
    // The ramp approaches zero without quite reaching it on its last sample, so one 16-bit step is
    // allowed.
    EXPECT_LE (std::abs (wav.left.back()), 1.0f / 32768.0f);
    EXPECT_LE (std::abs (wav.right.back()), 1.0f / 32768.0f);

    const auto text = output.out();
    EXPECT_LT (text.find ("Start render\n"), text.find ("Stop playing\n"));
    EXPECT_LT (text.find ("Stop playing\n"), text.find ("End write to disk\n"));
}

// The track exists but has no clip. The bounce still starts, ends and joins as usual; the failure
// shows in the delegate's report alone.
TEST (PlayerBounce, NothingRecordedMeansNoFile)
{
    const auto target = makeTemporaryFolder().getChildFile ("Empty.wav");
    PlayerRig rig;
    int32_t status = -1;
    rig.player.createTrack ("Drums", "", "VemoPads-HipHop", -1, &status);
    ASSERT_TRUE (bounceAndWait (rig, target));
    EXPECT_TRUE (rig.reports.has ("bounce " + pathOf (target) + " false"));
    EXPECT_FALSE (target.exists());
}

TEST (PlayerBounce, AFailedWriteReportsFailureAndLeavesTheOldFile)
{
    const auto folder = makeTemporaryFolder ("out");
    const auto existing = folder.getChildFile ("Old.wav");
    writeText (existing, "the old bounce");

    struct Case
    {
        const char* what;
        juce::File target;
        bool limitFileSize;
    };
    // The first target cannot be opened because its folder does not exist. The second opens, fails
    // part of the way through, and already exists, so a writer working directly on the target
    // would destroy the old file.
    const Case cases[] = {
        { "missing folder", folder.getChildFile ("missing").getChildFile ("Song.wav"), false },
        { "disk full", existing, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlayerRig rig;
        makeSong (rig);

        rlimit saved {};
        // By default this signal ends the process when a file grows past the limit. Ignored, it
        // turns the oversized write into an ordinary write error that the player can report.
        auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        if (c.limitFileSize)
        {
            getrlimit (RLIMIT_FSIZE, &saved);
            // Only the soft limit is lowered. The hard limit stays, so the process may raise the
            // soft one again afterwards. The song needs 220672 x 2 channels x 2 bytes, about 880
            // KB, well past 64 KB.
            rlimit small = saved;
            small.rlim_cur = 64 * 1024;  // writes past this fail as on a full disk
            setrlimit (RLIMIT_FSIZE, &small);
        }
        // Kept outside the capture's scope and asserted after the limit and the handler are
        // restored: an ASSERT before that would return early and leave the whole process with the
        // small file limit.
        bool joined = false;
        {
            CapturedOutput output;
            joined = bounceAndWait (rig, c.target);
            EXPECT_NE (output.out().find ("Error writing\n"), std::string::npos);
        }
        if (c.limitFileSize)
            setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);

        ASSERT_TRUE (joined);
        EXPECT_TRUE (rig.reports.has ("bounce " + pathOf (c.target) + " false"));
        EXPECT_EQ (existing.loadFileAsString(), "the old bounce");
        // No temporary file is left behind.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
    }
}

TEST (PlayerBounce, TheLiveOutputIsSilentAndTheDeviceSetupWaitsUntilTheJoin)
{
    const auto target = makeTemporaryFolder().getChildFile ("Song.wav");
    PlayerRig rig;
    makeSong (rig);
    rig.player.setMetronomeEnabled (true);

    ASSERT_TRUE (rig.player.startBounce (pathOf (target)));
    // One bounce at a time: the second start is refused and the first goes on undisturbed, as the
    // full file length below shows.
    EXPECT_FALSE (rig.player.startBounce (pathOf (target)));
    // The new setup is held back until joinBounce, so the graph keeps the rate that the bounce
    // renders at.
    rig.player.prepare ({ 48000.0, 512 });  // a device restart in the middle of the bounce
    EXPECT_EQ (rig.player.getGraph().getSampleRate(), 44100.0);

    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return rig.reports.bounceEnded.load(); }, 60000));
    // Filled with ones, so the zeros found below must have been written by render. The bounce has
    // ended here but is not joined, and the output stays silent until it is.
    std::fill (rig.left.begin(), rig.left.end(), 1.0f);
    std::fill (rig.right.begin(), rig.right.end(), 1.0f);
    rig.player.render (rig.left.data(), rig.right.data(), rig.blockSize);
    EXPECT_EQ (peakOf (rig.left), 0.0f);
    EXPECT_EQ (peakOf (rig.right), 0.0f);

    EXPECT_TRUE (rig.player.joinBounce());
    // The first join used up the bounce, so there is nothing left to join.
    EXPECT_FALSE (rig.player.joinBounce());
    EXPECT_EQ (rig.player.getGraph().getSampleRate(), 48000.0);
    EXPECT_EQ (readWav (target).length, totalSamples);

    // Live again, at the new size, with the click switched back on.
    rig.player.setPlaying (true);
    std::vector<float> left (512), right (512);
    rig.player.render (left.data(), right.data(), 512);
    // The song's first kick comes at beat 2, far beyond these 512 samples, so the peak is the
    // metronome's alone.
    EXPECT_NEAR (peakOf (left), Metronome::clickAmplitude, 0.01f);
}

TEST (PlayerBounce, JoiningFromTheBounceThreadIsRefused)
{
    struct JoiningDelegate : DelegateRecorder
    {
        void bounceDidEnd (bool rendered, const std::string& path) override
        {
            joinedThere = player->joinBounce();
            // joinedThere is stored before the base class records the end, because the test reads
            // it as soon as it sees bounceEnded.
            DelegateRecorder::bounceDidEnd (rendered, path);
        }
        IJucePlayer* player = nullptr;
        // Starts as true so that the check for false passes only if the callback ran and its join
        // was refused.
        std::atomic<bool> joinedThere { true };
    };

    JoiningDelegate reports;
    JucePlayer player (&reports, factoryConfig());
    reports.player = &player;
    player.init();
    player.prepare ({ 44100.0, 256 });
    int32_t status = -1;
    player.createTrack ("Drums", "", "VemoPads-HipHop", -1, &status);
    player.loadTrackSequence ("Drums", { 4, { { 0.0, { 0x90, 36, 100 } } } });

    CapturedOutput output;
    ASSERT_TRUE (player.startBounce (pathOf (makeTemporaryFolder().getChildFile ("S.wav"))));
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return reports.bounceEnded.load(); }, 60000));
    EXPECT_FALSE (reports.joinedThere.load());
    EXPECT_TRUE (player.joinBounce());
    EXPECT_NE (output.out().find ("joinBounce called on the bounce thread"), std::string::npos);
}

TEST (PlayerBounce, ABounceThreadThatCannotStartLeavesTheLiveOutputPlaying)
{
    struct NoThreadsPlayer : JucePlayer
    {
        using JucePlayer::JucePlayer;
        // Throws what std::thread's constructor throws when the system has no thread to give.
        // startBounce must catch it and return false.
        std::thread makeBounceThread (std::function<void()>) override
        {
            throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
        }
    };

    DelegateRecorder reports;
    NoThreadsPlayer player (&reports, factoryConfig());
    player.init();
    player.prepare ({ 44100.0, 256 });
    int32_t status = -1;
    player.createTrack ("Drums", "", "VemoPads-HipHop", -1, &status);
    player.loadTrackSequence ("Drums", { 4, { { 0.0, { 0x90, 36, 100 } } } });

    CapturedOutput output;
    EXPECT_FALSE (player.startBounce (pathOf (makeTemporaryFolder().getChildFile ("S.wav"))));
    EXPECT_NE (output.out().find ("Couldn't start the bounce thread"), std::string::npos);
    // The failed start leaves no bounce behind: nothing is running and nothing waits to be joined.
    EXPECT_FALSE (player.isBouncing());
    EXPECT_FALSE (player.joinBounce());

    player.setMetronomeEnabled (true);
    player.setPlaying (true);
    std::vector<float> left (256), right (256);
    player.render (left.data(), right.data(), 256);
    // Output still muted for a bounce would peak at zero; the click and the note at beat 0 must
    // both be free to sound.
    EXPECT_GT (peakOf (left), 0.1f);
}
