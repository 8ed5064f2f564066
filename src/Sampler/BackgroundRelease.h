#pragma once

// Frees objects on a thread of its own, so that the thread handing them over
// does not wait for a slow destructor. A Sampler replaced by a state load
// stops its convolution's loader thread when it goes, which takes tens of
// milliseconds; the load's caller hands it over here instead.
//
// Any thread but the audio thread may hand over (it takes a mutex and may
// allocate). The objects are freed in the order given; an object still held
// elsewhere is only dropped by one reference here. At the end of the program
// whatever is left is freed before the thread ends.

#include <memory>

namespace Zelo::Sampler::Data
{

void releaseInBackground (std::shared_ptr<void> object);

// Waits until everything handed over before this call has been released.
void waitForBackgroundReleases();

} // namespace Zelo::Sampler::Data
