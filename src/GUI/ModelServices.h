#pragma once

// What the views of this library need from parts of the model that do not
// exist yet, as narrow interfaces the model will implement: views are built
// and tested against these. Message thread only, except where an operation
// says otherwise.

#include <memory>

#include <juce_audio_utils/juce_audio_utils.h>

namespace Zelo::Vemo::GUI
{

// The preview player of the data root: the sources it mixes into the audio
// output (rendered on the audio device thread).
class PreviewSources
{
public:
    virtual ~PreviewSources() = default;
    virtual void addSource (std::shared_ptr<juce::AudioTransportSource> source) = 0;
    virtual void removeSource (const std::shared_ptr<juce::AudioTransportSource>& source) = 0;
    // Stops every preview, so that only one plays at a time.
    virtual void stopAllSources() = 0;
};

} // namespace Zelo::Vemo::GUI
