// The message thread's load while the work page shows four tracks and the
// transport plays: an audio thread renders the player at real-time pace (256
// samples at 48 kHz), the page follows the player's reports, and a 30 ms
// timer plays the root view's part (the beat flash's decay with the
// timeline's moving parts, and the tracks' levels). Prints the message
// thread's CPU time over 10 s as a share of one core. Run under a display
// server:
//   xvfb-run -a -s "-screen 0 1024x768x24" build/bench/GUI/zelo_bench_gui_work_idle [seconds]
// With NO_TIMELINE=1 or NO_LEVELS=1 in the environment the timer leaves out
// the timeline's repaint or the tracks' levels, to see what each costs.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Data/ModuleNames.h"
#include "Data/Zelo.h"
#include "GUI/Work/Work.h"

namespace
{
using namespace Zelo::Vemo;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1e-9;
}

class IdleApp : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "WorkIdleCpu"; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise (const juce::String& arguments) override
    {
        seconds = arguments.trim().isEmpty() ? 10.0 : arguments.trim().getDoubleValue();
        HW::MidiDeviceManager::Options options;
        options.startPolling = false;
        root = std::make_shared<Data::Zelo> (options);
        root->initPlayer();
        auto& project = *root->getProject();
        project.getPlayer()->prepare ({ 48000.0, 256 });
        const Data::Module types[] = { Data::Module::VemoPads, Data::Module::VemoKeys, Data::Module::VemoTonvex,
                                       Data::Module::VemoLirado };
        int colour = 1;
        for (auto type : types)
            project.addTrack (-1, project.makeUniqueTrackName (type), nullptr, {},
                              Data::defaultPresetForModule (project.getPresetGroups(), type), {}, {}, type,
                              static_cast<Data::ModuleColor> (colour += 3), nullptr, {}, -1, 1.0f);
        for (auto& track : project.tracks)
        {
            auto clip = std::make_shared<Data::Clip> (16);
            for (int i = 0; i < 32; ++i)
            {
                clip->addEvent (i * 0.5, { 0x90, (uint8_t) (36 + i % 12), 100 });
                clip->addEvent (i * 0.5 + 0.25, { 0x80, (uint8_t) (36 + i % 12), 0 });
            }
            track->setClip (clip);
            Data::loadClipIntoPlayer (*project.getPlayer(), *track);
        }
        page = std::make_unique<GUI::Work> (root.get());
        page->setBounds (0, 0, 1024, 768);
        page->addToDesktop (0);
        page->setVisible (true);
        page->onPlayerInitialised();
        root->getWorkspace()->reset();
        project.tracksChanged();
        project.togglePlay();

        audio = std::thread ([this] {
            std::vector<float> left (256), right (256);
            float* outputs[] = { left.data(), right.data() };
            juce::AudioIODeviceCallbackContext context;
            auto next = std::chrono::steady_clock::now();
            const auto block = std::chrono::microseconds (5333);
            while (! stopping.load())
            {
                root->getPlayProcessing()->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 256, context);
                next += block;
                std::this_thread::sleep_until (next);
            }
        });
        // Let the page settle before measuring.
        juce::Timer::callAfterDelay (1000, [this] {
            startCpu = threadCpuSeconds();
            startWall = juce::Time::getMillisecondCounterHiRes() / 1000.0;
            juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [this] { finish(); });
        });
        startTimer (30);
    }

    void shutdown() override
    {
        stopping = true;
        if (audio.joinable())
            audio.join();
        page.reset();
        root.reset();
    }

private:
    void timerCallback() override
    {
        if (std::getenv ("NO_TIMELINE") == nullptr)
        {
            page->timeline->decayBeat();
            page->timeline->repaintMovingParts();
        }
        if (std::getenv ("NO_LEVELS") == nullptr)
            page->tracksPie->updateLevels();
    }

    void finish()
    {
        const double cpu = threadCpuSeconds() - startCpu;
        const double wall = juce::Time::getMillisecondCounterHiRes() / 1000.0 - startWall;
        std::printf ("message thread: %.3f s of CPU over %.1f s = %.2f %% of one core (playing: %s)\n", cpu, wall,
                     100.0 * cpu / wall, root->getProject()->isPlaying() ? "yes" : "no");
        std::fflush (stdout);
        quit();
    }

    double seconds = 10.0, startCpu = 0.0, startWall = 0.0;
    std::shared_ptr<Data::Zelo> root;
    std::unique_ptr<GUI::Work> page;
    std::thread audio;
    std::atomic<bool> stopping { false };
};
} // namespace

START_JUCE_APPLICATION (IdleApp)
