// The project's speed over the real player and files: loading a large song
// to its tracks-loaded report, reading its JSON alone, saving it, and a
// module plugged on the simulated board until its track sounds.
//
// Goals: load of 16 tracks of 2,000 events under 50 ms (JSON read under
// 5 ms), save under 10 ms, module plugged to track sounding under 20 ms;
// the resident size of repeated loads bounded. The figures are reported
// from 1,000 to 64,000 events, to show how they grow.

#include <algorithm>
#include <cstdio>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Data/Clip.h"
#include "Data/Zelo.h"
#include "HW/Midi/VirtualMidiBackend.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonReader.h"
#include "ZeLib/Utilities/Utf8.h"

namespace
{
using namespace Zelo::Vemo;
using DataRoot = Zelo::Vemo::Data::Zelo;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

void pump (int rounds = 6)
{
    for (int i = 0; i < rounds; ++i)
    {
        bool done = false;
        juce::MessageManager::callAsync ([&done] { done = true; });
        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
}

struct Framework
{
    Framework()
    {
        backend = std::make_shared<HW::VirtualMidiBackend>();
        HW::setMidiBackend (backend);
        home = juce::File::createTempFile ("zelo-bench");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }
    ~Framework()
    {
        HW::setMidiBackend (nullptr);
        home.deleteRecursively();
    }
    juce::ScopedJuceInitialiser_GUI framework;
    std::shared_ptr<HW::VirtualMidiBackend> backend;
    juce::File home;
};

// Made by main and gone before the framework's own statics are.
Framework* running = nullptr;

Framework& framework() { return *running; }

std::shared_ptr<DataRoot> makeRoot()
{
    HW::MidiDeviceManager::Options options;
    options.startPolling = false;
    auto root = std::make_shared<DataRoot> (options);
    root->initPlayer();
    root->getProject()->getPlayer()->prepare ({ sampleRate, blockSize });
    pump();
    return root;
}

// 16 tracks of 2,000 events each (1,000 note-on and note-off pairs over 64
// bars, or as many bars as more events need), written by the project's own
// writer.
juce::File bigProject (DataRoot& root, int eventsPerTrack = 2000)
{
    auto& project = *root.getProject();
    root.newProject();
    const Data::Module types[] = { Data::Module::VemoPads, Data::Module::VemoKeys, Data::Module::VemoTonvex, Data::Module::VemoLirado };
    const char* instruments[] = { "Hip Hop", "Synth Pluck", "Synth Wave", "Guitar Clean" };
    for (int t = 0; t < 16; ++t)
    {
        auto track = project.addTrack (-1, project.makeUniqueTrackName (types[t % 4]), nullptr, {}, instruments[t % 4], {}, {},
                                       types[t % 4], {}, nullptr, {}, -1, 0.8f);
        // A note every quarter beat: the clip is as long as its notes need.
        auto clip = std::make_shared<Data::Clip> (std::max (256, 4 * (eventsPerTrack / 32 + 1)));
        for (int n = 0; n < eventsPerTrack / 2; ++n)
        {
            clip->addEvent (0.25 * n, { 0x90, (uint8_t) (48 + n % 24), 100 });
            clip->addEvent (0.25 * n + 0.2, { 0x80, (uint8_t) (48 + n % 24), 0 });
        }
        track->setClip (clip);
    }
    const auto file = framework().home.getChildFile ("Big.zproj");
    if (! root.writeProject (file))
        std::abort();
    return file;
}

// Loads the file and waits for its tracks-loaded report; false when the
// file is refused (a refused file never reports, so waiting would hang).
bool loadAndWait (DataRoot& root, const juce::File& file)
{
    bool loaded = false;
    if (! root.loadProject (file, true, [&loaded] (bool) { loaded = true; }))
        return false;
    while (! loaded)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    return true;
}

// The process's resident size, from the kernel's own count.
double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void BM_ProjectLoadToTracksLoaded (benchmark::State& state)
{
    auto root = makeRoot();
    const auto file = bigProject (*root, (int) state.range (0));
    for (auto _ : state)
    {
        if (! loadAndWait (*root, file))
        {
            state.SkipWithError ("the project was refused");
            break;
        }
        benchmark::DoNotOptimize (root->getProject()->getTrackCount());
    }
    state.counters["tracks"] = (double) root->getProject()->getTrackCount();
    state.counters["events"] = (double) (16 * state.range (0));
}
// 16 tracks of 1,000 to 64,000 events each (0: the player's part alone,
// making 16 instrument chains and loading their sounds).
BENCHMARK (BM_ProjectLoadToTracksLoaded)->Arg (0)->Arg (1000 / 16)->Arg (2000)->Arg (64000 / 16)->Unit (benchmark::kMillisecond);

// The resident size after twenty loads of the big song, against the size
// after the first: what repeated loads keep.
void BM_ProjectResidentSizeAfterRepeatedLoads (benchmark::State& state)
{
    auto root = makeRoot();
    const auto file = bigProject (*root);
    for (auto _ : state)
    {
        if (! loadAndWait (*root, file))
        {
            state.SkipWithError ("the project was refused");
            break;
        }
        const auto first = residentMegabytes();
        for (int i = 1; i < 20; ++i)
            if (! loadAndWait (*root, file))
                state.SkipWithError ("the project was refused");
        state.counters["MB after 1 load"] = first;
        state.counters["MB after 20 loads"] = residentMegabytes();
    }
}
BENCHMARK (BM_ProjectResidentSizeAfterRepeatedLoads)->Iterations (1)->Unit (benchmark::kMillisecond);

void BM_ProjectJsonRead (benchmark::State& state)
{
    auto root = makeRoot();
    const auto text = bigProject (*root, (int) state.range (0)).loadFileAsString();
    for (auto _ : state)
    {
        juce::var document;
        if (! Zelo::ZeLib::parseJson (text, document))
        {
            state.SkipWithError ("the text was refused");
            break;
        }
    }
    state.counters["MB"] = (double) text.getNumBytesAsUTF8() / (1024.0 * 1024.0);
    state.counters["events"] = (double) (16 * state.range (0));
}
BENCHMARK (BM_ProjectJsonRead)->Arg (1000 / 16)->Arg (2000)->Arg (64000 / 16)->Unit (benchmark::kMillisecond);

// The JSON read as a load does it: the text checked whole as UTF-8, the
// clips' events straight into clip events, the rest into the framework's values.
void BM_ProjectDocumentJsonRead (benchmark::State& state)
{
    auto root = makeRoot();
    const auto written = bigProject (*root, (int) state.range (0)).loadFileAsString().toStdString();
    // With room to spare past its end, as the load reads a file.
    std::string text;
    text.reserve (written.size() + 65536);
    text = written;
    for (auto _ : state)
    {
        juce::var document;
        Data::ClipEventsReader clipEvents;
        if (! Zelo::ZeLib::Utilities::isValidUtf8 (text)
            || ! Zelo::ZeLib::parseJson (text, document, nullptr, { Data::ClipEventsReader::arrayKey(), &clipEvents, true }))
        {
            state.SkipWithError ("the text was refused");
            break;
        }
    }
    state.counters["MB"] = (double) text.size() / (1024.0 * 1024.0);
    state.counters["events"] = (double) (16 * state.range (0));
}
BENCHMARK (BM_ProjectDocumentJsonRead)->Arg (1000 / 16)->Arg (2000)->Arg (64000 / 16)->Unit (benchmark::kMillisecond);

void BM_ProjectSave (benchmark::State& state)
{
    auto root = makeRoot();
    const auto file = bigProject (*root, (int) state.range (0));
    for (auto _ : state)
        if (! root->writeProject (file))
        {
            state.SkipWithError ("the save failed");
            break;
        }
    state.counters["events"] = (double) (16 * state.range (0));
}
BENCHMARK (BM_ProjectSave)->Arg (1000 / 16)->Arg (2000)->Arg (64000 / 16)->Unit (benchmark::kMillisecond);

// The save's text alone, to tell it from the file system's part.
void BM_ProjectJsonWrite (benchmark::State& state)
{
    auto root = makeRoot();
    bigProject (*root, (int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (root->getProject()->writeDocumentText());
    state.counters["events"] = (double) (16 * state.range (0));
}
BENCHMARK (BM_ProjectJsonWrite)->Arg (1000 / 16)->Arg (2000)->Arg (64000 / 16)->Unit (benchmark::kMillisecond);

void BM_ModulePluggedToTrackSounding (benchmark::State& state)
{
    auto root = makeRoot();
    auto& project = *root->getProject();
    HW::Simulator::SimulatedBoard board (*framework().backend);
    project.getDeviceManager().scanDevices();
    pump();

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    float* outputs[] = { left.data(), right.data() };
    juce::AudioIODeviceCallbackContext context;
    uint8_t identity = 0;
    for (auto _ : state)
    {
        HW::Simulator::ModuleInfo module;
        module.type = static_cast<int> (Data::Module::VemoPads);
        module.data = { 1, 2, 3, ++identity };
        board.plugModule (1, module);
        pump();
        board.sendPlayMessage (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110));
        float peak = 0.0f;
        for (int block = 0; block < 100 && peak < 0.01f; ++block)
        {
            root->getPlayProcessing()->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, blockSize, context);
            for (float sample : left)
                peak = std::max (peak, std::abs (sample));
        }
        if (peak < 0.01f)
            state.SkipWithError ("the track did not sound");

        state.PauseTiming();
        board.sendPlayMessage (juce::MidiMessage::noteOff (1, 36));
        board.pullModule (1);
        pump();
        project.eraseTrack (0);
        state.ResumeTiming();
    }
}
BENCHMARK (BM_ModulePluggedToTrackSounding)->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    {
        Framework framework;
        running = &framework;
        benchmark::RunSpecifiedBenchmarks();
        running = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
