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
    retiredSamples.reserve (retiredSamples.size() + 1);
    {
        const juce::SpinLock::ScopedLockType guard (sampleLock);
        std::swap (sample, newSample);
        if (newSample != nullptr)
            retiredSamples.push_back (std::move (newSample));
    }
    freeUnusedRetiredSamples();
}

void Patch::freeUnusedRetiredSamples()
{
    if (retiredSamples.empty())
        return;

    std::vector<std::shared_ptr<Sample>> unused;
    unused.reserve (retiredSamples.size());
    {
        // Voices copy and drop their references under this lock: a count of
        // one seen here stays one, and the voices' last reads of the audio
        // happen before it is freed.
        const juce::SpinLock::ScopedLockType guard (sampleLock);
        for (auto i = retiredSamples.size(); i-- > 0;)
            if (retiredSamples[i].use_count() == 1)
            {
                unused.push_back (std::move (retiredSamples[i]));
                retiredSamples.erase (retiredSamples.begin() + (std::ptrdiff_t) i);
            }
    }
    // Freed here, outside the lock.
}

std::shared_ptr<Sample> Patch::getSample() const
{
    const juce::SpinLock::ScopedLockType guard (sampleLock);
    return sample;
}

std::shared_ptr<Sample> Patch::acquireSample() const noexcept
{
    const juce::SpinLock::ScopedLockType guard (sampleLock);
    return sample;
}

void Patch::releaseSample (std::shared_ptr<Sample>& held) const noexcept
{
    // The Patch or its retired list still holds the Sample: this drops a
    // count, it frees nothing.
    const juce::SpinLock::ScopedLockType guard (sampleLock);
    held.reset();
}

bool Patch::hasSample() const noexcept
{
    const juce::SpinLock::ScopedLockType guard (sampleLock);
    return sample != nullptr;
}

void Patch::setSampleRate (double rate)
{
    if (rate == sampleRate)
        return;

    sampleRate = rate;
    const auto current = getSample();
    if (current == nullptr)
        return;
    if (current->fileSampleRate > 0.0 && current->storedAtFileRate && (rate <= 0.0 || rate == current->fileSampleRate))
        return;  // already what the new rate plays

    // The Sample may be shared with other patches: it is replaced, never
    // changed. A file that can no longer be read keeps the audio that plays.
    auto replacement = loadSampleFile (current->file, rate);
    if (replacement == nullptr || replacement->isEmpty())
    {
        ZeLib::log ("Sample {} was not loaded", current->file.getFullPathName().toStdString());
        return;
    }
    setSample (std::move (replacement));
}

bool Patch::isEmpty() const
{
    auto current = getSample();
    return current == nullptr || current->isEmpty();
}

} // namespace Zelo::Sampler::Data
