// The kiosk video overlay with libmpv on real files: a short video made by
// ffmpeg at test time shows its picture; a file that does not decode leaves
// the overlay black with one line.

#include <gtest/gtest.h>

#include "GUI/Root/KioskVideo.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

namespace
{
using Zelo::Vemo::GUI::KioskVideo;

// A one-second video of one colour, or an invalid file when ffmpeg fails.
juce::File makeVideo (const juce::String& colour)
{
    auto file = Zelo::Test::makeTemporaryFolder ("video").getChildFile (colour + ".mp4");
    juce::ChildProcess ffmpeg;
    juce::StringArray command { "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "color=c=" + colour + ":s=160x120:r=25:d=1", "-c:v", "mpeg4", file.getFullPathName() };
    if (! ffmpeg.start (command) || ! ffmpeg.waitForProcessToFinish (30000) || ffmpeg.getExitCode() != 0)
        return {};
    return file;
}

TEST (KioskVideo, PlaysTheFileIntoItsPicture)
{
    struct Case
    {
        const char* colour;
        juce::Colour expected;
    };
    const Case cases[] = { { "red", juce::Colours::red }, { "blue", juce::Colours::blue } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.colour);
        const auto file = makeVideo (c.colour);
        ASSERT_TRUE (file.existsAsFile()) << "ffmpeg could not make the test video";

        KioskVideo video;
        video.setSize (320, 240);
        ASSERT_TRUE (video.open (file));
        video.setPosition (0.0);
        video.play();
        ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return video.getFramesRendered() >= 3; }, 15000));
        EXPECT_FALSE (video.hasFailed());

        auto painted = Zelo::Test::paintView (video);
        EXPECT_TRUE (Zelo::Test::coloursNear (painted.at (160, 120), c.expected, 40));
        // A 4:3 picture fills a 4:3 overlay to its corners.
        EXPECT_TRUE (Zelo::Test::coloursNear (painted.at (4, 4), c.expected, 40));
    }
}

TEST (KioskVideo, LoopsPastTheEndOfTheFile)
{
    const auto file = makeVideo ("green");
    ASSERT_TRUE (file.existsAsFile());
    KioskVideo video;
    video.setSize (160, 120);
    ASSERT_TRUE (video.open (file));
    video.play();
    // 25 frames a second for one second: more than 40 frames means it went round.
    EXPECT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return video.getFramesRendered() > 40; }, 20000));
    EXPECT_FALSE (video.hasFailed());
}

TEST (KioskVideo, FileThatDoesNotPlayLeavesItBlackWithOneLine)
{
    struct Case
    {
        const char* name;
        const char* content;  // null: no file at all
        bool opens;
    };
    const Case cases[] = {
        { "kiosk.mp4", "this is not a video, only words", true },
        { "kiosk", "", true },
        { "missing.mp4", nullptr, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto file = Zelo::Test::makeTemporaryFolder ("bad").getChildFile (c.name);
        if (c.content != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (c.content));
        }

        Zelo::Test::CapturedOutput output;
        KioskVideo video;
        video.setSize (160, 120);
        EXPECT_EQ (video.open (file), c.opens);
        video.play();
        ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return video.hasFailed(); }, 15000));
        Zelo::Test::pumpMessagesFor (200);

        const auto out = juce::String (output.out());
        EXPECT_EQ (juce::StringArray::fromLines (out.trim()).size(), 1) << out;
        EXPECT_TRUE (out.contains ("Kiosk video cannot be played: " + file.getFullPathName()));
        EXPECT_EQ (video.getFramesRendered(), 0);
        auto painted = Zelo::Test::paintView (video);
        EXPECT_TRUE (painted.allOf ({ 0, 0, 160, 120 }, juce::Colours::black));
    }
}

TEST (KioskVideo, GoesWhilePlayingWithoutLateCalls)
{
    const auto file = makeVideo ("white");
    ASSERT_TRUE (file.existsAsFile());
    for (int round = 0; round < 3; ++round)
    {
        auto video = std::make_unique<KioskVideo>();
        video->setSize (160, 120);
        ASSERT_TRUE (video->open (file));
        video->play();
        Zelo::Test::pumpMessagesUntil ([&] { return video->getFramesRendered() >= 1; }, 15000);
        video.reset();
        // Whatever libmpv posted before it went runs now, against no overlay.
        Zelo::Test::pumpMessagesFor (100);
    }
}

} // namespace
