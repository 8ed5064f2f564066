// Speed of the board link: encoding a firmware image, a FW4 upload against
// the simulated board (inline and on its own thread), the accuracy of an
// exchange time-out, and how quickly the device manager stops.
//
// Goals: FW4 upload under 50 ms inline and under 0.5 s threaded with the
// waiting thread mostly asleep (cpu_per_wall well below 1); a 3000 ms time-out
// fires within 5 ms of its time (overshoot_ms).

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include <juce_events/juce_events.h>

#include "HW/Firmware/FirmwareImages.h"
#include "HW/Midi/VirtualMidiBackend.h"
#include "HW/MidiDevice.h"
#include "HW/MidiDeviceManager.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "HW/SysExCodec.h"
#include "HW/ZeloUpdater.h"

namespace
{
using namespace Zelo::Vemo::HW;
using Clock = std::chrono::steady_clock;

// Counts only the calling thread's CPU time: time spent asleep, or work done by other threads, is
// left out.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

double seconds (Clock::duration d) { return std::chrono::duration<double> (d).count(); }

// Returns the first pair with this name. An unknown name gives a default-constructed pair, not an
// error.
CombinedMidiDeviceInfo pairNamed (MidiBackend& backend, const std::string& name)
{
    for (auto& pair : combineDeviceInfos (backend.getAvailableInputs(), backend.getAvailableOutputs()))
        if (pair.name == name)
            return pair;
    return {};
}

void BM_EncodeFw4Image (benchmark::State& state)
{
    const auto& image = firmwareImageFw4();
    const auto* data = image.data + 16;
    const auto size = image.size - 16; // 57,088 bytes
    std::vector<uint8_t> packet;
    for (auto _ : state)
    {
        size_t sent = 0;
        uint64_t number = 0;
        for (size_t offset = 0; offset < size; offset += SysEx::maxPacketBytes)
        {
            // The last packet carries only what is left, hence the min. The counter is kept in 64
            // bits and cut to its low byte for the packet.
            SysEx::makeDataPacket (static_cast<uint8_t> (number), data + offset, std::min (SysEx::maxPacketBytes, size - offset), packet);
            sent += packet.size();
            number = SysEx::nextPacketNumber (number);
        }
        benchmark::DoNotOptimize (sent);
    }
    // The rate counts image bytes taken in, not the longer encoded packets summed in sent.
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations() * size));
}
BENCHMARK (BM_EncodeFw4Image)->Unit (benchmark::kMillisecond);

// Shared body of both upload benchmarks; the two delivery settings choose how the backend and the
// board pass messages on. The board refers to the backend, so it lives in an inner scope that ends
// before the backend is uninstalled.
void uploadFw4 (benchmark::State& state, VirtualMidiBackend::Delivery backendDelivery, Simulator::SimulatedBoard::Delivery boardDelivery)
{
    auto backend = std::make_shared<VirtualMidiBackend> (backendDelivery);
    setMidiBackend (backend);
    {
        Simulator::SimulatedBoard::Options options;
        options.delivery = boardDelivery;
        options.mode = Simulator::BoardMode::firmwareLoader;
        options.modelByte = Simulator::modelFw4;
        Simulator::SimulatedBoard board (*backend, options);

        double cpu = 0.0, wall = 0.0;
        bool allOk = true;
        for (auto _ : state)
        {
            state.PauseTiming();
            // Each upload starts from a board freshly put into its loader. The pair is looked up
            // after the restart, and both steps stay outside the reported time.
            board.restartInto (Simulator::BoardMode::firmwareLoader);
            const auto pair = pairNamed (*backend, "Zelo Bootloader");
            state.ResumeTiming();

            // The CPU clock is read first here and last below, so its interval encloses the
            // wall-clock one.
            const auto cpuStart = threadCpuSeconds();
            const auto wallStart = Clock::now();
            {
                // The inner scope puts the updater's construction and destruction inside the
                // measured time.
                ZeloUpdater updater (pair);
                updater.uploadFirmwareForModel();
                allOk = allOk && updater.isOk();
            }
            wall += seconds (Clock::now() - wallStart);
            cpu += threadCpuSeconds() - cpuStart;
        }
        // One failed upload keeps allOk false for good. The version is read once after the loop,
        // so it shows the state left by the last upload.
        if (! allOk || board.getFirmwareVersion() != Simulator::BoardVersion { 1, 12, 86 })
            state.SkipWithError ("the upload failed");
        // For example, 0.02 s of CPU over 0.4 s of wall time gives 0.05: the uploading thread
        // slept for most of the upload.
        state.counters["cpu_per_wall"] = wall > 0.0 ? cpu / wall : 0.0;
    }
    setMidiBackend (nullptr);
}

void BM_Fw4UploadInline (benchmark::State& state)
{
    uploadFw4 (state, VirtualMidiBackend::Delivery::inlineDelivery, Simulator::SimulatedBoard::Delivery::inlineDelivery);
}
BENCHMARK (BM_Fw4UploadInline)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_Fw4UploadThreaded (benchmark::State& state)
{
    uploadFw4 (state, VirtualMidiBackend::Delivery::deliveryThread, Simulator::SimulatedBoard::Delivery::ownThread);
}
// Real time decides the iteration count and the reported time, because the CPU time of a mostly
// sleeping thread would say little about the upload's length.
BENCHMARK (BM_Fw4UploadThreaded)->Unit (benchmark::kMillisecond)->UseRealTime();

// A silent board: the header waits out its whole time-out.
void BM_TimeoutOf3000ms (benchmark::State& state)
{
    auto backend = std::make_shared<VirtualMidiBackend>();
    setMidiBackend (backend);
    backend->addInput ("MIDIIN2 (Zelo)");
    // The output drops whatever it is sent, so no reply ever reaches the input and the wait can
    // end only by time-out.
    backend->addOutput ("MIDIOUT2 (Zelo)", [] (const juce::MidiMessage&) {});
    {
        auto device = std::make_shared<MidiDevice>();
        device->connect (pairNamed (*backend, "MIDIIN2 (Zelo)"));
        double worst = 0.0, cpu = 0.0;
        for (auto _ : state)
        {
            device->setTimeout (3000.0);
            const auto cpuStart = threadCpuSeconds();
            const auto start = Clock::now();
            const bool answered = device->sendDumpHeader ("cmd09");
            // A return after 3002.4 ms gives 2.4 and one after 2998 ms gives -2. The absolute
            // value is taken below, so returning early counts as an error too.
            const auto overshoot = seconds (Clock::now() - start) * 1000.0 - 3000.0;
            cpu += threadCpuSeconds() - cpuStart;
            worst = std::max (worst, std::abs (overshoot));
            if (answered)
                state.SkipWithError ("a silent board answered");
        }
        state.counters["overshoot_ms"] = worst;
        // CPU time is averaged per exchange, whereas overshoot_ms keeps the single worst one.
        state.counters["cpu_ms"] = 1000.0 * cpu / static_cast<double> (state.iterations());
    }
    setMidiBackend (nullptr);
}
// Each iteration lasts about 3 s, so the count is fixed at three to keep the run near 9 s.
BENCHMARK (BM_TimeoutOf3000ms)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

// Construction and destruction with the usual 1.5 s polling interval.
void BM_ManagerStartAndStop (benchmark::State& state)
{
    auto backend = std::make_shared<VirtualMidiBackend>();
    setMidiBackend (backend);
    for (auto _ : state)
    {
        // The manager is destroyed at the end of each iteration, so the reported time holds its
        // start, the 5 ms sleep and its stop. Read results against that 5 ms floor.
        MidiDeviceManager manager;
        // Let the polling thread reach its sleep.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    // Gives messages still queued 10 ms to be delivered while the backend is installed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    setMidiBackend (nullptr);
}
BENCHMARK (BM_ManagerStartAndStop)->Unit (benchmark::kMillisecond)->Iterations (10)->UseRealTime();

} // namespace

int main (int argc, char** argv)
{
    // JUCE has to be up before any benchmark runs, as they use its message manager, and stays up
    // until main returns.
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
