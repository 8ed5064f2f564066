// The offline bounce: the song rendered on a thread of its own, faster than
// real time, into a 16-bit stereo WAV file, while the live output is silent.

#include "Player/JucePlayer.h"

#include <cmath>
#include <system_error>

#include "Player/BounceWriter.h"
#include "Player/Metronome.h"
#include "Player/MidiFilter.h"
#include "ZeLib/Log.h"

namespace Zelo::Player
{

bool JucePlayer::isBouncing()
{
    const std::lock_guard<std::mutex> guard (graphMutex);
    return bouncing;
}

double JucePlayer::longestSequenceBeats() const
{
    double beats = 0.0;
    for (const auto& entry : tracks)
    {
        TrackSequenceState state;
        entry.second->getMidiFilter()->getSequenceState (state);
        if (! state.empty)
            beats = std::max (beats, state.length);
    }
    return beats;
}

bool JucePlayer::startBounce (const std::string& path)
{
    if (bounceThread.joinable() || metronome == nullptr)
        return false;

    {
        const std::lock_guard<std::mutex> guard (graphMutex);
        bouncing = true;
    }

    // Prepared again at its own rate and size: every node starts the song clean.
    prepareGraph ({ graph->getSampleRate(), graph->getBlockSize() });

    // The track table belongs to the message thread: the song's length is
    // taken here, not on the bounce thread.
    const double beats = longestSequenceBeats();
    try
    {
        bounceThread = makeBounceThread ([this, path, beats] { bounce (path, beats); });
    }
    catch (const std::system_error& error)
    {
        // Left set, the flag would silence the live output for good.
        ZeLib::log ("Couldn't start the bounce thread : {}", error.what());
        const std::lock_guard<std::mutex> guard (graphMutex);
        bouncing = false;
        if (deferredSetup.has_value())
        {
            prepareGraph (*deferredSetup);
            deferredSetup.reset();
        }
        return false;
    }
    return true;
}

std::thread JucePlayer::makeBounceThread (std::function<void()> body)
{
    return std::thread (std::move (body));
}

bool JucePlayer::joinBounce()
{
    if (! bounceThread.joinable())
        return false;
    if (bounceThread.get_id() == std::this_thread::get_id())
    {
        ZeLib::logLine ("joinBounce called on the bounce thread : join it from another thread");
        return false;
    }

    bounceThread.join();
    bounceThread = std::thread();

    const std::lock_guard<std::mutex> guard (graphMutex);
    bouncing = false;
    if (deferredSetup.has_value())
    {
        prepareGraph (*deferredSetup);
        deferredSetup.reset();
    }
    return true;
}

void JucePlayer::bounce (std::string path, double beats)
{
    const bool rendered = beats > 0.0 && renderToFile (path, beats);
    if (delegate != nullptr)
        delegate->bounceDidEnd (rendered, path);
}

bool JucePlayer::renderToFile (const std::string& path, double beats)
{
    const double rate = graph->getSampleRate();
    const int blockSize = juce::jmax (1, graph->getBlockSize());
    const double tempo = metronome->getTempo();
    const auto musicSamples = (int64_t) (beats / tempo * 60.0 * rate);
    const auto minimumTotal = (int64_t) ((double) musicSamples + rate);
    const auto totalSamples = ((minimumTotal + blockSize - 1) / blockSize) * blockSize;
    const int fadeSamples = (int) (rate * 0.2);

    const juce::File target (juce::File::isAbsolutePath (juce::String::fromUTF8 (path.c_str()))
                                 ? juce::File (juce::String::fromUTF8 (path.c_str()))
                                 : juce::File());
    BounceWriter writer (target, rate, fadeSamples, blockSize);

    // The click is off in the bounce and back as it was afterwards: a bounce
    // should not change what the user hears next.
    const bool clickWasEnabled = metronome->isClickEnabled();
    setMetronomeEnabled (false);
    setPlaying (false);
    setPlaying (true);
    ZeLib::logLine ("Start render");

    juce::AudioBuffer<float> scratch (2, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    bool ok = writer.isOpen();
    bool stopped = false;
    for (int64_t start = 0; start < totalSamples; start += blockSize)
    {
        {
            const juce::ScopedNoDenormals noDenormals;
            metronome->beginBlock (blockSize);
            processGraphBlock (scratch, block.getWritePointer (0), block.getWritePointer (1));
        }
        if (! stopped && start + blockSize >= musicSamples)
        {
            stopped = true;
            setPlaying (false);
            ZeLib::logLine ("Stop playing");
        }
        if (ok)
            ok = writer.write (block, blockSize);
    }

    ZeLib::logLine ("End render");
    ZeLib::log ("Start write to disk : {}", path);
    if (ok)
        ok = writer.finish();
    if (! ok)
        ZeLib::logLine ("Error writing");
    ZeLib::logLine ("End write to disk");

    setMetronomeEnabled (clickWasEnabled);
    return ok;
}

} // namespace Zelo::Player
