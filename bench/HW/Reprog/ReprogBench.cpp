// Building module configurations: patch texts are parsed anew and applied to
// a copy of the base image on every build, as the pads do.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "HW/Reprog/Data/ReprogData.h"
#include "HW/Reprog/Patch_/ReprogPatch.h"

namespace
{
using namespace Zelo::Vemo::HW;

// Writes a patch text: the mode word, then for each change a deletion and an insertion of one
// line. Position 11 with value 0xc4 becomes "d11 1", "a11 1", "C4". Positions count from 1.
std::string replacements (const char* modeWord, const std::vector<std::pair<size_t, int>>& changes)
{
    std::string text = std::string (modeWord) + "\n";
    for (const auto& [position, value] : changes)
    {
        char hex[8];
        // The mask keeps the value to two digits: 255 + 5 = 260 is written as 04.
        std::snprintf (hex, sizeof (hex), "%02X", value & 0xff);
        text += "d" + std::to_string (position) + " 1\na" + std::to_string (position) + " 1\n" + hex + "\n";
    }
    return text;
}

// A repeatable pattern: 3, 40, 77 and so on, modulo 256. As 37 is odd, all 256 values occur before
// it repeats.
std::vector<uint8_t> baseImage (size_t size)
{
    std::vector<uint8_t> bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t> (i * 37 + 3);
    return bytes;
}

// The shape of the keys module's configuration: one flag, a glissando patch
// with removals, then scale and root patches that add up on 17 note bytes.
std::vector<std::string> keysLikePatches (const std::vector<uint8_t>& base)
{
    std::vector<std::pair<size_t, int>> flags { { 11, 0xc4 } }, scale, root;
    for (size_t k = 0; k < 17; ++k)
    {
        flags.push_back ({ 27 + 28 * k, 0xa1 });
        const auto note = 29 + 28 * k;
        // Scale leaves out the first note, root does not. Both values are worked out from the
        // base, not from each other: at k = 1, position 57 holds 27, scale writes 28 and root 32.
        if (k > 0)
            scale.push_back ({ note, base[note - 1] + static_cast<int> (k % 3) });
        root.push_back ({ note, base[note - 1] + 5 });
    }
    flags.push_back ({ 687, 0x14 });
    // The appended lines must follow position 687 to keep the positions ascending. They remove 7 +
    // 1 bytes and replace byte 712, so 716 bytes shrink to 708.
    return { replacements ("conflict_ignore", { { 10, 0x01 } }),
             replacements ("conflict_ignore", flags) + "d699 7\nd712 1\na712 1\n31\nd714 1\n",
             replacements ("conflict_sum", scale),
             replacements ("conflict_sum", root) };
}

void buildKeysLikeConfiguration (benchmark::State& state)
{
    const auto baseBytes = baseImage (716);
    const auto texts = keysLikePatches (baseBytes);
    bool built = true;
    for (auto _ : state)
    {
        // Built inside the loop, so copying the base image is part of the measured cost.
        const ReprogData base (baseBytes.data(), baseBytes.size());
        ReprogData working = base;
        for (const auto& text : texts)
            working.applyPatch (base, ReprogPatch (text.data(), text.size()));
        // Checks the end result after all four patches; one bad build keeps built false.
        built = built && working.isValid() && working.getBytes().size() == 716 - 8;
        benchmark::DoNotOptimize (working.getBytes().data());
    }
    if (! built)
        state.SkipWithError ("the configuration was not built");
}
BENCHMARK (buildKeysLikeConfiguration);

// The worst case of a whole image rewritten byte by byte.
void parseAndApplyWholeImageReplacement (benchmark::State& state)
{
    const auto size = static_cast<size_t> (state.range (0));
    const auto baseBytes = baseImage (size);
    std::vector<std::pair<size_t, int>> all;
    // Position p changes byte p - 1. A byte of 255 becomes 256, which is written as 00.
    for (size_t p = 1; p <= size; ++p)
        all.push_back ({ p, baseBytes[p - 1] + 1 });
    const auto text = replacements ("conflict_sum", all);
    const ReprogData base (baseBytes.data(), baseBytes.size());
    bool built = true;
    for (auto _ : state)
    {
        ReprogData working = base;
        // The call stands before built so that the patch is still applied, and timed, after an
        // earlier failure.
        built = working.applyPatch (base, ReprogPatch (text.data(), text.size())) && built;
        benchmark::DoNotOptimize (working.getBytes().data());
    }
    if (! built)
        state.SkipWithError ("the patch did not apply");
    // The rate is in bytes of patch text, which is many times the image's size.
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (text.size()));
}
BENCHMARK (parseAndApplyWholeImageReplacement)->Arg (768)->Arg (57088);

} // namespace

BENCHMARK_MAIN();
