// Impulse responses handed over from the setting thread while the audio
// thread renders: the hand-over takes no lock the audio thread waits on, and
// the last response set is the one that ends up playing.

#include "EffectTestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Zelo::Sampler::Test
{
namespace
{

TEST (EffectSectionThreads, ImpulseResponsesChangeWhileRendering)
{
    const double rate = 48000.0;
    EffectSection section;
    ASSERT_TRUE (section.prepare (rate));

    EffectSettings settings;
    settings.convolutionEnable = true;
    settings.distoEnable = true;
    EffectDestinations destinations;
    destinations.reverbSend = 0.3f;
    destinations.delaySend = 0.3f;

    // The renderer sets finite to false and nothing sets it back, so one bad block is remembered
    // to the end.
    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        auto block = makeNoise (2, 256, 0.25f);
        const auto source = block;
        while (running.load())
        {
            // process works in place, so the noise is restored each round; otherwise the effects
            // would be fed their own output.
            block.makeCopyOf (source, true);
            section.process (block, 0, 256, settings, destinations);
            if (! allFinite (block))
                finite = false;
            ++blocks;
        }
    });

    for (int i = 0; i < 40; ++i)
    {
        // Lengths run from 64 to 1312 in steps of 32 and miss 1000 (992, then 1024), so a size of
        // 1000 can only mean the last response.
        juce::AudioBuffer<float> impulse (1, 64 + 32 * i);
        impulse.clear();
        impulse.setSample (0, i, 0.5f);
        section.setImpulseResponse (std::move (impulse), rate);
        // Every fifth response is followed by the unit impulse without a pause, so two hand-overs
        // come right after each other.
        if (i % 5 == 4)
            section.setUnitImpulse();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    juce::AudioBuffer<float> last (1, 1000);
    last.clear();
    last.setSample (0, 0, 1.0f);
    section.setImpulseResponse (std::move (last), rate);

    // Let the renderer pick it up, then stop it before looking.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    const auto blocksBefore = blocks.load();
    // Waits for 400 more blocks; the deadline keeps a stalled renderer from hanging the test.
    while (blocks.load() < blocksBefore + 400 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    running = false;
    // After the join this thread alone calls process, so the rendering below cannot overlap with
    // the loop above.
    audio.join();

    EXPECT_TRUE (finite.load());
    auto silence = makeSilence (2, 256);
    // The last response may still not be in use, so rendering goes on here for up to 5000 blocks,
    // 1 ms apart, until its size shows up.
    for (int i = 0; i < 5000 && section.getCurrentImpulseResponseSize() != 1000; ++i)
    {
        section.process (silence, 0, 256, settings, destinations);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (section.getCurrentImpulseResponseSize(), 1000);
}

// Sections rendering on one thread while others are made, prepared, given
// responses and reset on another: they all push onto the one loader queue,
// and each still ends up with the response it was given last.
TEST (EffectSectionThreads, SectionsShareTheLoaderWhileOthersArePrepared)
{
    const double rate = 48000.0;
    EffectSettings settings;
    settings.convolutionEnable = true;

    std::vector<std::unique_ptr<EffectSection>> playing;
    for (int i = 0; i < 8; ++i)
    {
        playing.push_back (std::make_unique<EffectSection>());
        ASSERT_TRUE (playing.back()->prepare (rate));
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // The vector is filled before this thread starts and is not resized while it runs, so both
    // threads can walk it without a lock.
    std::thread audio ([&]
    {
        auto block = makeNoise (2, 256, 0.25f);
        const auto source = block;
        while (running.load())
        {
            for (auto& section : playing)
            {
                block.makeCopyOf (source, true);
                section->process (block, 0, 256, settings, {});
            }
            ++blocks;
        }
    });

    // Twice this number has to stay a multiple of the number of sections, because the sizes
    // expected at the end are worked out from it: 120 responses over 8 sections give each one 15.
    const int rounds = 60;
    for (int round = 0; round < rounds; ++round)
    {
        for (int k = 0; k < 2; ++k)
        {
            // Response number j = 2 * round + k goes to section j % 8 and is 100 + j samples long.
            // No two lengths are alike, so a size tells which response a section uses.
            const auto index = static_cast<size_t> (2 * round + k) % playing.size();
            juce::AudioBuffer<float> impulse (1, 100 + 2 * round + k);
            impulse.clear();
            impulse.setSample (0, 0, 0.5f);
            playing[index]->setImpulseResponse (std::move (impulse), rate);
        }

        EffectSection added;
        juce::AudioBuffer<float> own (1, 50);
        own.clear();
        own.setSample (0, 3, 1.0f);
        // Handed over before prepare and expected in use once prepare returns, with no block
        // rendered in between. Its 50 samples are fewer than those of any response given to the
        // playing sections.
        added.setImpulseResponse (std::move (own), rate);
        ASSERT_TRUE (added.prepare (rate));
        EXPECT_EQ (added.getCurrentImpulseResponseSize(), 50);
        added.reset();
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    const auto blocksBefore = blocks.load();
    while (blocks.load() < blocksBefore + 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    running = false;
    audio.join();

    auto silence = makeSilence (2, 256);
    // The last eight responses are numbers 112 to 119, and 112 % 8 is 0, so section i ends on 212
    // + i samples: 212 for the first, 219 for the last.
    for (size_t i = 0; i < playing.size(); ++i)
    {
        // The last response each one was given.
        const auto expected = 100 + 2 * rounds - static_cast<int> (playing.size()) + static_cast<int> (i);
        for (int attempt = 0; attempt < 5000 && playing[i]->getCurrentImpulseResponseSize() != expected; ++attempt)
        {
            playing[i]->process (silence, 0, 256, settings, {});
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        EXPECT_EQ (playing[i]->getCurrentImpulseResponseSize(), expected) << "section " << i;
    }
}

} // namespace
} // namespace Zelo::Sampler::Test
