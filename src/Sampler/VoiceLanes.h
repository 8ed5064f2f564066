#pragma once

// The voice filters of several voices at once: each voice's low-pass is a
// chain of dependent steps from one sample to the next, so one voice alone
// keeps the processor waiting; four voices side by side in the lanes of one
// vector register (left and right as two chains of their own) fill that
// time. Every lane computes exactly what the voice's own filter would, in
// the same order of operations, so the result does not depend on how the
// voices are grouped or how wide the registers are. Audio thread.

#include "Sampler/Voice.h"

namespace Zelo::Sampler::Data
{

// Which vector registers the filters may use: the widest the processor has
// (eight lanes where it has AVX), or four lanes whatever it has.
enum class LaneWidth
{
    widest,
    fourLanes
};

// Filters the first n frames of every voice's renderBuffer in place, with
// each voice's coefficients and filter state. Every width gives the same
// result to the bit.
void filterVoices (Voice* const* voices, int count, int n, LaneWidth width = LaneWidth::widest) noexcept;

// Whether this processor runs the eight-lane filters.
bool wideLanesAvailable() noexcept;

} // namespace Zelo::Sampler::Data
