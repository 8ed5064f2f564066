/*
 * Turns parameter changes, patch list changes and MIDI into work for the voices and the effect
 * section, and renders both into the same stereo buffer. The setting side comes in through
 * onParameterChanged, the patch callbacks and the modulation methods. The audio side comes in
 * through render, which first runs the synthesiser (it calls noteOn, handleController and
 * renderVoices) and then the effects over the same samples, with fillEffectSlice called back at
 * slice starts. Both sides share the global target nodes, the voices and the sound list. Nothing
 * is rendered until prepare has accepted a rate.
 */
#include "Sampler/Sampler.h"

#include <cmath>

#include "Sampler/ImpulseFile.h"
#include "Sampler/VoiceLanes.h"
#include "ZeLib/Log.h"
#include "ZeLib/Utilities/Silence.h"

namespace Zelo::Sampler::Data
{

namespace
{
// A NaN compares false with both bounds and would pass through juce::jlimit unchanged, so
// fillEffectSlice filters values here before it limits them.
float finiteOr (double value, float fallback) noexcept
{
    return std::isfinite (value) ? (float) value : fallback;
}
} // namespace

Sampler::Sampler()
{
    // Taken before the callbacks are connected, so that the first change is compared with the real
    // starting state.
    reverbEnableSeen = reverbEnable.getValue();
    delayEnableSeen = delayEnable.getValue();
    for (auto* parameter : parameters())
        parameter->connect ([this] (ZeLib::Parameter* changed) { onParameterChanged (changed); });

    globalCc1.name = "CC1";
    globalCc12.name = "CC12";
    globalCc13.name = "CC13";
    reverbSendTarget.name = "Reverb Send";
    delayTimeTarget.name = "Delay Time";
    delayFeedbackTarget.name = "Delay Feedback";
    delaySendTarget.name = "Delay Send";
    distoInputGainTarget.name = "Disto Input Gain";
    distoOutputGainTarget.name = "Disto Output Gain";

    // A connected controller replaces the parameter's value instead of adding
    // to it, until the parameter is set again.
    const std::array<std::pair<Node*, double>, 6> destinations { { { &reverbSendTarget, 0.0 },
                                                                  { &delayTimeTarget, 0.1 },
                                                                  { &delayFeedbackTarget, 0.3 },
                                                                  { &delaySendTarget, 0.0 },
                                                                  { &distoInputGainTarget, 20.0 },
                                                                  { &distoOutputGainTarget, -20.0 } } };
    // Ids follow the order of the array and have to match GlobalDestinationId: delayFeedbackTarget
    // stands third and gets 2, which is delayFeedbackDestination. Reordering the array would
    // redirect the connections made through addModulation.
    int id = 0;
    for (const auto& [node, initial] : destinations)
    {
        node->inputs[0].neutralStart = true;
        // For five of the targets this value is provisional, as createVoices overwrites it with
        // the parameter's own. reverbSendTarget is not among them and keeps 0.0, which is also the
        // default of reverbSend.
        node->inputs[0].setValue (initial, true);
        globalGraph.addDestination (*node, id++);
    }
    globalGraph.addSource (globalCc1, globalCc1Source);
    globalGraph.addSource (globalCc12, globalCc12Source);
    globalGraph.addSource (globalCc13, globalCc13Source);
    // Comes after all sources and destinations are registered and before the first process call,
    // which fillEffectSlice makes.
    globalGraph.sort();

    // MIDI events take effect at their own sample, not pulled forward to the
    // start of a 32-sample sub-block: where the host cuts its blocks then
    // changes nothing in the output.
    setMinimumRenderingSubdivisionSize (1, false);

    connectPatchList();
    createVoices();
}

// The base class would delete its voices and sounds only after this class's members are gone.
// Clearing them here lets them go while patchList and the nodes still exist.
Sampler::~Sampler()
{
    globalGraph.clear();
    patchConnections[0].disconnect();
    patchConnections[1].disconnect();
    // Voices go before sounds, since a playing voice holds a reference to its Patch.
    clearVoices();
    clearSounds();
}

// The array size has to follow the list. With fewer than 30 entries the rest would be null
// pointers, which the constructor's loop would dereference.
std::array<ZeLib::Parameter*, 30> Sampler::parameters() noexcept
{
    return { &env1Attack, &env1Decay, &env1Release, &env1Sustain, &filterCutoff, &filterResonance,
             &lfo1Freq, &lfo2Freq, &lfo3Freq, &reverbEnable, &reverbRoomSize, &reverbDamping,
             &reverbWidth, &reverbSend, &eqLowGain, &eqMidGain, &eqHighGain, &delayEnable,
             &delayTime, &delayFeedback, &delaySend, &delayLPF, &delayHPF, &delayWidth,
             &distoEnable, &distoInputGain, &distoOutputGain, &distoTone, &convolutionEnable, &outputGain };
}

void Sampler::createVoices()
{
    for (int i = 0; i < voiceCount; ++i)
    {
        // Owned by the synthesiser from addVoice on. It is set up first, so it joins the voice
        // list with its parameters in place.
        auto* voice = new Voice();
        // The order is attack, decay, sustain, release, while the parameters are declared with
        // release before sustain.
        voice->setEnvelope (env1Attack.getValue(), env1Decay.getValue(), env1Sustain.getValue(), env1Release.getValue());
        voice->setLfoRate (0, lfo1Freq.getValue());
        voice->setLfoRate (1, lfo2Freq.getValue());
        voice->setLfoRate (2, lfo3Freq.getValue());
        voice->setFilter (filterCutoff.getValue(), filterResonance.getValue());

        const juce::ScopedLock synthesiserLock (lock);
        // The rate is still 0 while the Sampler is being constructed; prepare later passes the
        // real one to the voices through setCurrentPlaybackSampleRate.
        voice->setCurrentPlaybackSampleRate (getSampleRate());
        addVoice (voice);
    }

    // The envelope is the amplitude envelope through this default modulation.
    forEachVoice ([] (Voice& voice)
    {
        const std::lock_guard<std::mutex> voiceLock (voice.lock);
        voice.addModulation (Voice::envelopeSource, Voice::gainDestination, { CurveAndRange::linear, 0.0, 1.0 }, -1);
    });
    modulationsChanged();

    // Written without globalModulationMutex: this runs inside the constructor, when no render can
    // be under way.
    setGlobalDestination (delayTimeTarget, delayTime.getValue());
    setGlobalDestination (delayFeedbackTarget, delayFeedback.getValue());
    setGlobalDestination (delaySendTarget, delaySend.getValue());
    setGlobalDestination (distoInputGainTarget, distoInputGain.getValue());
    setGlobalDestination (distoOutputGainTarget, distoOutputGain.getValue());
}

// The callbacks capture this, so their connections are kept for the destructor to cut. The
// position reported with an added patch is ignored: sounds are appended, and noteOn searches them
// in that order.
void Sampler::connectPatchList()
{
    patchConnections[0] = patchList.patchAdded.connect ([this] (Patch& patch, std::size_t) { onPatchAdded (patch); });
    patchConnections[1] = patchList.patchRemoved.connect ([this] (Patch& patch) { onPatchRemoved (patch); });
}

void Sampler::onPatchAdded (Patch& patch)
{
    {
        const juce::ScopedLock synthesiserLock (lock);
        addSound (&patch);
    }
    // Retired patches are looked at only when the list changes, so an addition is also a chance to
    // free those whose last voice has finished since.
    freeUnusedRetiredPatches();
}

void Sampler::onPatchRemoved (Patch& patch)
{
    {
        // Stays -1 when the patch is not among the sounds; then nothing is retired or removed.
        int found = -1;
        const juce::ScopedLock synthesiserLock (lock);
        for (int i = 0; i < getNumSounds(); ++i)
            if (getSound (i).get() == &patch)
                found = i;
        if (found >= 0)
        {
            // Voices may still play it; the last of them must not free it
            // (and its Sample) on the audio thread.
            retiredPatches.add (&patch);
            // Has to follow the add above. With one voice playing, the sound list, the voice and
            // the retired list each hold a reference; this drops the first, the end of the note
            // the second, and the count of 1 then marks the patch as free to go.
            removeSound (found);
        }
    }
    // A patch that something else still holds at this moment stays retired until the next addition
    // or removal.
    freeUnusedRetiredPatches();
}

void Sampler::freeUnusedRetiredPatches()
{
    // A removed Patch can gain no new reference: once only this list holds
    // it, no voice does.
    juce::ReferenceCountedArray<Patch> unused;
    {
        const juce::ScopedLock synthesiserLock (lock);
        // Runs backwards because remove shifts the later elements down; going forwards would skip
        // one after each removal.
        for (int i = retiredPatches.size(); --i >= 0;)
        {
            // A raw pointer on purpose: a counted one would add a reference, and the test for a
            // count of 1 could never succeed.
            auto* patch = retiredPatches.getObjectPointer (i);
            if (patch != nullptr && patch->getReferenceCount() == 1)
            {
                // Added before it is removed, so the count goes 1, 2, 1 and never reaches 0 under
                // the lock.
                unused.add (patch);
                retiredPatches.remove (i);
            }
        }
    }
    // Freed here, outside the synthesiser lock.
}

// Null for an index out of range. The lock covers only the lookup, so the caller has to take the
// voice's own lock where its work needs it.
Voice* Sampler::getSamplerVoice (int index)
{
    const juce::ScopedLock synthesiserLock (lock);
    return dynamic_cast<Voice*> (getVoice (index));
}

// Holding the synthesiser lock during the calls would keep the audio thread waiting for all of
// them. Fetching one voice at a time relies on voices not being deleted meanwhile: they are
// created in the constructor and cleared in the destructor.
void Sampler::forEachVoice (const std::function<void (Voice&)>& callable)
{
    for (int i = 0;; ++i)
    {
        Voice* voice = nullptr;
        {
            const juce::ScopedLock synthesiserLock (lock);
            // The count is read again each round under the lock; break leaves the outer loop and
            // releases the lock on the way.
            if (i >= getNumVoices())
                break;
            voice = dynamic_cast<Voice*> (getVoice (i));
        }
        if (voice != nullptr && callable)
            callable (*voice);
    }
}

// Takes no lock itself. Once the Sampler is constructed, the caller has to hold
// globalModulationMutex, because fillEffectSlice reads these inputs during render.
void Sampler::setGlobalDestination (Node& node, double value)
{
    node.inputs[0].setValue (value, true);
}

// Tells the parameters apart by address. Voice settings are pushed to all voices, global targets
// are written under the render's mutex, and the enable switches only leave requests for the effect
// section.
void Sampler::onParameterChanged (ZeLib::Parameter* parameter)
{
    if (parameter == &env1Attack || parameter == &env1Decay || parameter == &env1Release || parameter == &env1Sustain)
    {
        // One changed value sends all four, since setEnvelope takes the whole set. They are read
        // once, so every voice gets the same envelope.
        const auto a = env1Attack.getValue(), d = env1Decay.getValue(), s = env1Sustain.getValue(), r = env1Release.getValue();
        forEachVoice ([=] (Voice& voice) { voice.setEnvelope (a, d, s, r); });
    }
    else if (parameter == &lfo1Freq || parameter == &lfo2Freq || parameter == &lfo3Freq)
    {
        const int index = parameter == &lfo1Freq ? 0 : (parameter == &lfo2Freq ? 1 : 2);
        // The cast holds because the branch admits only the three LFO rates, which are
        // FloatParameters.
        const double rate = static_cast<ZeLib::FloatParameter*> (parameter)->getValue();
        forEachVoice ([=] (Voice& voice) { voice.setLfoRate (index, rate); });
    }
    else if (parameter == &filterCutoff || parameter == &filterResonance)
    {
        const double cutoff = filterCutoff.getValue(), resonance = filterResonance.getValue();
        forEachVoice ([=] (Voice& voice) { voice.setFilter (cutoff, resonance); });
    }
    else if (parameter == &reverbSend || parameter == &delayTime || parameter == &delayFeedback
             || parameter == &delaySend || parameter == &distoInputGain || parameter == &distoOutputGain)
    {
        // The global destinations belong to the render: written under its mutex.
        const std::lock_guard<std::mutex> guard (globalModulationMutex);
        if (parameter == &reverbSend)
            setGlobalDestination (reverbSendTarget, reverbSend.getValue());
        else if (parameter == &delayTime || parameter == &delayFeedback || parameter == &delaySend)
        {
            // A change to one delay parameter writes all three delay targets, so the other two are
            // set from their parameters again as well. The distortion pair below works the same
            // way.
            setGlobalDestination (delayTimeTarget, delayTime.getValue());
            setGlobalDestination (delayFeedbackTarget, delayFeedback.getValue());
            setGlobalDestination (delaySendTarget, delaySend.getValue());
        }
        else
        {
            setGlobalDestination (distoInputGainTarget, distoInputGain.getValue());
            setGlobalDestination (distoOutputGainTarget, distoOutputGain.getValue());
        }
    }
    else if (parameter == &reverbEnable || parameter == &delayEnable)
    {
        // Switched off and on again before the next effect slice, the switch
        // would not show in the settings the section reads: it is asked to
        // drop the old tail and echoes at that slice in any case.
        if (reverbEnable.getValue() != reverbEnableSeen)
        {
            // The values were just found to differ, so flipping the flag makes it equal to the
            // switch. Off and on again gives two callbacks and two requests; setting the same
            // value again gives none.
            reverbEnableSeen = ! reverbEnableSeen;
            effects.requestReverbReset();
        }
        if (delayEnable.getValue() != delayEnableSeen)
        {
            delayEnableSeen = ! delayEnableSeen;
            effects.requestDelayClear();
        }
    }
    // Every other parameter is read by the effect section at its next slice
    // (fillEffectSlice).
}

//==============================================================================
void Sampler::prepare (double rate)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates;
    // isfinite then catches infinity.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return;

    // Keeps render out until voices, patches and effects all have the new rate.
    const std::lock_guard<std::mutex> guard (globalModulationMutex);
    // When the rate differs, JUCE also stops all notes here, before the patches change rate below.
    setCurrentPlaybackSampleRate (rate);
    for (auto* patch : patchList.patches)
        patch->setSampleRate (rate);
    effects.prepare (rate, effectSliceLength, 2);
    // Set last: a positive value is what lets render through.
    preparedRate = rate;
}

void Sampler::render (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numSamples)
{
    // Held for the whole block and not recursive: nothing called from here may lock it again, and
    // a setting thread that holds it makes the audio wait.
    const std::lock_guard<std::mutex> guard (globalModulationMutex);
    const juce::ScopedNoDenormals noDenormals;

    // A request longer than the buffer is shortened to what the buffer holds.
    numSamples = juce::jmin (numSamples, output.getNumSamples());
    // On return the buffer is left as it came in, and the block's MIDI is not handled.
    if (preparedRate <= 0.0 || numSamples <= 0 || output.getNumChannels() < 2)
        return;

    if (restShortcutEnabled && midi.isEmpty() && passSilentBlock (output, numSamples))
        return;

    // Has to run before the effects, which work in place on what the voices have added.
    renderNextBlock (output, midi, 0, numSamples);
    effects.process (output, 0, numSamples, [this] (EffectSettings& settings, EffectDestinations& destinations)
                     { fillEffectSlice (settings, destinations); });
}

bool Sampler::passSilentBlock (juce::AudioBuffer<float>& output, int numSamples)
{
    // The voices and the effects write the first two channels only.
    const juce::dsp::AudioBlock<float> written (output.getArrayOfWritePointers(), 2, 0, (size_t) numSamples);
    if (! ZeLib::Utilities::isSilent (written) || ! effects.restsOnSilence (2))
        return false;

    {
        const juce::ScopedLock synthesiserLock (lock);
        // The array below has room for voiceCount locks; with more voices the block is rendered
        // the normal way.
        if (voices.size() > voiceCount)
            return false;

        // Held from the check until the voices have been moved on, so that no other thread can
        // change a voice under its lock in between.
        std::array<std::unique_lock<std::mutex>, voiceCount> voiceLocks;
        for (int i = 0; i < voices.size(); ++i)
        {
            auto* voice = static_cast<Voice*> (voices.getUnchecked (i));
            voiceLocks[(size_t) i] = std::unique_lock<std::mutex> (voice->lock);
            if (voice->canRender() && ! voice->isDormant())
                return false;
        }
        // A second loop, entered only once every voice has passed the check. Had voice 0 been
        // moved on by 512 samples before voice 1 refused, the normal render would move it by
        // another 512.
        for (auto* v : voices)
            if (static_cast<Voice*> (v)->canRender())
                static_cast<Voice*> (v)->passSilence (numSamples);
    }

    // A slice that starts in the block may wake the effects (new settings, a
    // request): from there the silence is processed.
    const auto atSliceStart = [this] (EffectSettings& settings, EffectDestinations& destinations)
    { fillEffectSlice (settings, destinations); };
    // Returns how many samples were passed over. If the effects wake at sample 192 of 512, the
    // remaining 320 are processed from there, and the block does not count as passed.
    const auto passed = effects.passSilence (2, numSamples, atSliceStart);
    if (passed < numSamples)
        effects.process (output, passed, numSamples - passed, atSliceStart);
    else
        ++silentBlocksPassed;
    // True even when the effects processed part of the block: the voices have already moved on and
    // must not be rendered again.
    return true;
}

void Sampler::renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    // Outside these limits the base class renders the voices one after the other. The last test
    // also keeps voiceLocks and heardVoices from overflowing.
    if (output.getNumChannels() < 2 || numSamples <= 0 || voices.size() > voiceCount)
    {
        juce::Synthesiser::renderVoices (output, startSample, numSamples);
        return;
    }

    // Each voice's lock is held for the whole call, as a voice's own
    // renderNextBlock holds it for its block.
    std::array<std::unique_lock<std::mutex>, voiceCount> voiceLocks;
    // Several voice locks are held at once here and in passSilentBlock; both run under the
    // synthesiser lock, so they cannot block each other.
    for (int i = 0; i < voices.size(); ++i)
        voiceLocks[(size_t) i] = std::unique_lock<std::mutex> (static_cast<Voice*> (voices.getUnchecked (i))->lock);

    // The voices are created together and always render the same chunks, so
    // their slices start on the same samples.
    auto* outLeft = output.getWritePointer (0);
    auto* outRight = output.getWritePointer (1);
    auto* first = static_cast<Voice*> (voices.getFirst());
    while (numSamples > 0 && first != nullptr)
    {
        // The first voice's answer serves for all. With 100 samples wanted and 30 left in the
        // slice, the first chunk is 30 long.
        const int n = first->chunkLength (numSamples);
        // Only the first heard entries of heardVoices belong to this chunk; those behind them are
        // left over from earlier ones.
        int heard = 0;
        for (auto* v : voices)
        {
            auto* voice = static_cast<Voice*> (v);
            if (voice->canRender() && voice->sourceChunk (n))
                heardVoices[(size_t) heard++] = voice;
        }

        filterVoices (heardVoices.data(), heard, n);
        for (int i = 0; i < heard; ++i)
            heardVoices[(size_t) i]->mixChunk (outLeft + startSample, outRight + startSample, n);
        // Voices that were not heard end the chunk too; otherwise their slices would fall out of
        // step and the first voice's chunkLength would no longer fit them.
        for (auto* v : voices)
            if (static_cast<Voice*> (v)->canRender())
                static_cast<Voice*> (v)->endChunk (n);

        startSample += n;
        numSamples -= n;
    }
}

void Sampler::fillEffectSlice (EffectSettings& settings, EffectDestinations& destinations) noexcept
{
    // Runs first, so that the target inputs read below carry the controllers' current values.
    globalGraph.process();

    settings.reverbEnable = reverbEnable.getValue();
    settings.reverbRoomSize = reverbRoomSize.getValue();
    settings.reverbDamping = reverbDamping.getValue();
    settings.reverbWidth = reverbWidth.getValue();
    settings.eqLowGain = eqLowGain.getValue();
    settings.eqMidGain = eqMidGain.getValue();
    settings.eqHighGain = eqHighGain.getValue();
    settings.delayEnable = delayEnable.getValue();
    settings.delayLPF = delayLPF.getValue();
    settings.delayHPF = delayHPF.getValue();
    settings.delayWidth = delayWidth.getValue();
    settings.distoEnable = distoEnable.getValue();
    settings.distoTone = distoTone.getValue();
    settings.convolutionEnable = convolutionEnable.getValue();
    settings.outputGain = outputGain.getValue();

    // Modulation ranges come from saved state: every value handed on is
    // finite and inside its parameter's range, whatever the ranges were.
    const auto limited = [] (const Node& node, const ZeLib::FloatParameter& range, float fallback)
    {
        // With the delay time range of 0.05 to 5, a modulated 7.2 becomes 5 and -1 becomes 0.05,
        // while NaN or infinity is replaced by the fallback before limiting.
        return juce::jlimit (range.getMin(), range.getMax(), finiteOr (node.inputs[0].value, fallback));
    };
    // The fallback is the value destinations came in with, so a target that is not finite keeps
    // its setting and leaves the other five alone.
    destinations.reverbSend = limited (reverbSendTarget, reverbSend, destinations.reverbSend);
    destinations.delayTime = limited (delayTimeTarget, delayTime, destinations.delayTime);
    destinations.delayFeedback = limited (delayFeedbackTarget, delayFeedback, destinations.delayFeedback);
    destinations.delaySend = limited (delaySendTarget, delaySend, destinations.delaySend);
    destinations.distoInputGain = limited (distoInputGainTarget, distoInputGain, destinations.distoInputGain);
    destinations.distoOutputGain = limited (distoOutputGainTarget, distoOutputGain, destinations.distoOutputGain);
}

//==============================================================================
void Sampler::noteOn (int channel, int note, float velocity)
{
    // During render the synthesiser already holds this lock; it is re-entrant, so taking it again
    // is harmless and covers direct calls as well.
    const juce::ScopedLock synthesiserLock (lock);

    Patch* chosen = nullptr;
    // The first match wins. Where patches overlap in note, channel and velocity, just one of them
    // sounds, unlike in the base class, which starts a voice for each matching sound.
    for (auto* sound : sounds)
    {
        auto* patch = dynamic_cast<Patch*> (sound);
        if (patch != nullptr && patch->appliesToNote (note) && patch->appliesToChannel (channel) && patch->appliesToVelocity (velocity))
        {
            chosen = patch;
            break;
        }
    }
    if (chosen == nullptr)
        return;

    // Groups count from 1; a patch with 0 or less chokes no other note.
    const int group = chosen->chokeGroup.getValue();
    for (auto* voice : voices)
    {
        auto* playing = dynamic_cast<Patch*> (voice->getCurrentlyPlayingSound().get());
        if (playing == nullptr)
            continue;

        // A voice on the same note, or in the same group, is reused for the new note. If a patch
        // of group 2 plays note 46 and note 42 picks another patch of group 2, that voice stops 46
        // and starts 42. The channel is not compared.
        if (voice->getCurrentlyPlayingNote() == note || (group >= 1 && playing->chokeGroup.getValue() == group))
        {
            voice->stopNote (1.0f, true);
            startVoice (voice, chosen, channel, note, velocity);
            return;
        }
    }

    // With stealing off and no voice free, findFreeVoice gives null, which startVoice ignores: the
    // note is dropped.
    startVoice (findFreeVoice (chosen, channel, note, isNoteStealingEnabled()), chosen, channel, note, velocity);
}

// The channel is ignored, so a controller acts on the whole instrument. The global nodes are
// written without locking globalModulationMutex, because render already holds it when MIDI brings
// the call here.
void Sampler::handleController (int, int controller, int value)
{
    switch (controller)
    {
        // Maps 0..127 to 0..1, so 64 gives about 0.504. Dividing by an integer 127 would give 0
        // for everything below 127.
        case 1: globalCc1.set (value / 127.0); break;
        case 12: globalCc12.set (value / 127.0); break;
        case 13: globalCc13.set (value / 127.0); break;
        // 64 and above means pressed. The pedal handlers work per channel, so each of the 16 is
        // told.
        case 64:
            for (int channel = 1; channel <= 16; ++channel)
                handleSustainPedal (channel, value >= 64);
            break;
        case 66:
            for (int channel = 1; channel <= 16; ++channel)
                handleSostenutoPedal (channel, value >= 64);
            break;
        case 67:
            for (int channel = 1; channel <= 16; ++channel)
                handleSoftPedal (channel, value >= 64);
            break;
        default: break;
    }

    // Idle voices are told too, whereas the base class tells only those playing on the channel.
    const juce::ScopedLock synthesiserLock (lock);
    for (auto* voice : voices)
        voice->controllerMoved (controller, value);
}

//==============================================================================
void Sampler::clearModulations (bool global)
{
    if (global)
    {
        {
            const std::lock_guard<std::mutex> guard (globalModulationMutex);
            globalGraph.clear();
        }
        // Signalled after the mutex is released: a listener that calls addModulation or
        // clearModulations would otherwise deadlock on it.
        globalModulationsChanged();
        return;
    }

    forEachVoice ([] (Voice& voice)
    {
        const std::lock_guard<std::mutex> voiceLock (voice.lock);
        voice.clearModulations();
    });
    modulationsChanged();
}

// With global set, the ids are those of GlobalSourceId and GlobalDestinationId; otherwise they are
// passed to each voice. Listeners are signalled only when the connection was accepted.
bool Sampler::addModulation (bool global, int source, int destination, const CurveAndRange& mapping, int subModSource)
{
    if (global)
    {
        bool accepted;
        {
            const std::lock_guard<std::mutex> guard (globalModulationMutex);
            accepted = globalGraph.connect (source, destination, mapping, subModSource);
        }
        if (accepted)
            globalModulationsChanged();
        return accepted;
    }

    bool allAccepted = true;
    forEachVoice ([&] (Voice& voice)
    {
        // forEachVoice cannot be broken off, so after a refusal the remaining voices are skipped
        // here.
        if (! allAccepted)
            return;
        const std::lock_guard<std::mutex> voiceLock (voice.lock);
        allAccepted = voice.addModulation (source, destination, mapping, subModSource);
    });
    if (allAccepted)
        modulationsChanged();
    return allAccepted;
}

void Sampler::setConvolutionFile (const juce::File& file)
{
    // Read completely before anything is changed, so the effects keep their present impulse
    // response while the file is being read.
    auto read = readImpulseFile (file);
    const auto path = file.getFullPathName().toStdString();
    switch (read.result)
    {
        case ImpulseFile::Result::loaded:
            if (read.wasCut)
                ZeLib::log ("Impulse response {} is cut to its first {} s", path, ImpulseFile::maxSeconds);
            convolutionFile = file;
            // The impulse is moved out, so read.impulse must not be used after this.
            effects.setImpulseResponse (std::move (read.impulse), read.sampleRate);
            break;
        // Both failures are logged and then share the reset below; a missing file gets the same
        // reset without a log line.
        case ImpulseFile::Result::unreadable:
        case ImpulseFile::Result::refused:
            ZeLib::log ("Impulse response {} was not loaded", path);
            [[fallthrough]];
        case ImpulseFile::Result::missing:
            convolutionFile = juce::File();
            // Convolving with a unit impulse gives back the input, so the convolution can stay
            // enabled without a file.
            effects.setUnitImpulse();
            break;
    }
    // Sent after failures too, as convolutionFile has then been emptied.
    convolutionChanged();
}

} // namespace Zelo::Sampler::Data
