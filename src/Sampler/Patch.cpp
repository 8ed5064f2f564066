#include "Sampler/Patch.h"

#include "Sampler/Sample.h"
#include "Sampler/SampleLoader.h"
#include "ZeLib/Log.h"

namespace Zelo::Sampler::Data
{

Patch::Patch (double rate) : sampleRate (rate) {}

Patch::~Patch() = default;

bool Patch::appliesToNote (int note)
{
    const int low = noteMin.getValue();
    const int high = noteMax.getValue();

    if (pitchMode.getValue() < 2)
        return low <= note && note <= high;

    // The zone repeats in every octave.
    for (int k = low; k <= high; ++k)
        if ((note - k) % 12 == 0)
            return true;
    return false;
}

bool Patch::appliesToChannel (int channel)
{
    return channelMin.getValue() <= channel && channel <= channelMax.getValue();
}

bool Patch::appliesToVelocity (float velocity) const
{
    return velocityMin.getNormalisedValue() <= velocity && velocity <= velocityMax.getNormalisedValue();
}

void Patch::setSample (std::shared_ptr<Sample> newSample)
{
    sample = std::move (newSample);
}

void Patch::setSampleRate (double rate)
{
    if (rate == sampleRate)
        return;

    sampleRate = rate;
    if (auto current = getSample())
        if (current->load (sampleLoader().formatManager, rate) == Sample::LoadResult::tooLarge)
            ZeLib::log ("Sample {} was not loaded", current->file.getFullPathName().toStdString());
}

bool Patch::isEmpty() const
{
    auto current = getSample();
    return current == nullptr || current->isEmpty();
}

} // namespace Zelo::Sampler::Data
