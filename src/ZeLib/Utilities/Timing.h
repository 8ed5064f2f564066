#pragma once

namespace Zelo::ZeLib::Utilities
{

// Seconds of the framework's high-resolution counter.
double hiResSeconds();

// (cos (pi t - pi) + 1) / 2: 0 at 0, 0.5 at 0.5, 1 at 1.
double easeInOutCosine (double t);

} // namespace Zelo::ZeLib::Utilities
