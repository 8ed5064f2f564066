/*
 * Writes a stereo saw sample to a temporary folder and builds samplers that play it. The folder
 * object must come first, since its constructor registers the folder in which makeSampler then
 * finds the sample by name. That registration is shared by the whole process, so two such objects
 * would replace each other's folder.
 */
#include "HeldNotesSampler.h"

#include <cmath>
#include <cstdio>

#include <juce_audio_formats/juce_audio_formats.h>

#include "Sampler/SampleLoader.h"

namespace Zelo::Sampler::Bench
{

HeldNotesSampleFolder::HeldNotesSampleFolder (double rate) : folder (juce::File::createTempFile ("zelo-held-notes"))
{
    folder.createDirectory();
    Data::setSampleFolders ({ folder });

    const int frames = (int) (4 * rate);
    juce::AudioBuffer<float> buffer (2, frames);
    // Left is a 220 Hz saw and right a 440 Hz one, both between -0.2 and 0.2.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, 0.2f * (float) (std::fmod (220.0 * (c + 1) * i / rate, 1.0) * 2.0 - 1.0));
    juce::WavAudioFormat wav;
    auto stream = folder.getChildFile ("held.wav").createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0) : nullptr);
    // Released only on success: if no writer was made, the stream still belongs to its unique_ptr
    // and is freed there.
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, frames))
        std::fprintf (stderr, "could not write the held notes' sample in %s\n", folder.getFullPathName().toRawUTF8());
}

HeldNotesSampleFolder::~HeldNotesSampleFolder()
{
    // Unregisters the folder before deleting it, so that no later lookup is sent to a missing
    // directory.
    Data::setSampleFolders ({});
    folder.deleteRecursively();
}

std::shared_ptr<Data::Sampler> HeldNotesSampleFolder::makeSampler (double rate, bool effects) const
{
    auto sampler = std::make_shared<Data::Sampler>();
    Data::Patch::Ptr patch (new Data::Patch (0.0));
    patch->setSample (Data::loadSample ("held.wav", 0.0));
    sampler->patchList.add (patch);
    sampler->filterCutoff.setFloatValue (4000.0f);
    sampler->filterResonance.setFloatValue (1.0f);
    sampler->reverbEnable.setIntValue (effects ? 1 : 0);
    sampler->delayEnable.setIntValue (effects ? 1 : 0);
    if (effects)
    {
        sampler->eqLowGain.setFloatValue (0.7f);
        sampler->eqHighGain.setFloatValue (0.6f);
        sampler->reverbSend.setFloatValue (0.3f);
        sampler->delaySend.setFloatValue (0.3f);
    }
    // Comes after the patch and all the settings are in place.
    sampler->prepare (rate);
    return sampler;
}

juce::MidiBuffer heldNoteOns()
{
    juce::MidiBuffer notes;
    for (int i = 0; i < heldNoteCount; ++i)
        notes.addEvent (juce::MidiMessage::noteOn (1, heldNote (i), (juce::uint8) 100), 0);
    return notes;
}

} // namespace Zelo::Sampler::Bench
