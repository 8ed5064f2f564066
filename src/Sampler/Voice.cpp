#include "Sampler/Voice.h"

#include <cmath>

#include "Sampler/Sample.h"
#include "Sampler/SampleReads.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace Zelo::Sampler::Data
{

namespace
{
void setDestination (Node& node, double value, double previous)
{
    node.inputs[0].setValue (value, true);
    node.inputs[0].previousValue = previous;
}
} // namespace

using namespace SampleReads;

Voice::Voice() : filterParameters (new FilterParameters())
{
    lfos[0].name = "LFO 1";
    lfos[1].name = "LFO 2";
    lfos[2].name = "LFO 3";
    envelope.name = "Env";
    velocity.name = "Velocity";
    pitchBend.name = "PitchBend";
    cc1.name = "CC1";
    cc12.name = "CC12";
    cc13.name = "CC13";
    cutoffTarget.name = "FilterCutoff";
    resonanceTarget.name = "FilterQ";
    pitchTarget.name = "Pitch";
    gainTarget.name = "Gain";

    lfos[0].setRate (8.1);
    lfos[1].setRate (0.3);
    lfos[2].setRate (0.1);
    setDestination (cutoffTarget, 800.0, 0.0);
    setDestination (resonanceTarget, (double) 0.1f, 0.0);
    setDestination (pitchTarget, 0.0, 0.0);
    setDestination (gainTarget, 1.0, 1.0);
    gainTarget.inputs[0].combineMode = NodeInput::multiply;

    graph.addNode (lfos[0], { { lfo1Rate, 0 } }, { { lfo1Source, 0 } });
    graph.addNode (lfos[1], { { lfo2Rate, 0 } }, { { lfo2Source, 0 } });
    graph.addNode (lfos[2], { { lfo3Rate, 0 } }, { { lfo3Source, 0 } });
    graph.addNode (envelope, { { envAttack, 0 }, { envDecay, 1 }, { envSustain, 2 }, { envRelease, 3 } }, { { envelopeSource, 0 } });
    graph.addDestination (pitchTarget, pitchDestination);
    graph.addDestination (gainTarget, gainDestination);
    graph.addDestination (cutoffTarget, filterCutoffDestination);
    graph.addDestination (resonanceTarget, filterQDestination);
    graph.addSource (velocity, velocitySource);
    graph.addSource (pitchBend, pitchBendSource);
    graph.addSource (cc1, cc1Source);
    graph.addSource (cc12, cc12Source);
    graph.addSource (cc13, cc13Source);
    graph.sort();

    filterParameters->type = FilterParameters::Type::lowPass;
    const auto g = std::tan (juce::MathConstants<double>::pi * 200.0 / 44100.0);
    filterParameters->g = (float) g;
    filterParameters->R2 = 1.4142135f;
    filterParameters->h = (float) (1.0 / (1.0 + 1.4142135 * g + g * g));
}

Voice::~Voice()
{
    // The graph's connections refer to these nodes; drop them before the
    // nodes go, in whatever order the members are destroyed.
    graph.clear();
}

//==============================================================================
void Voice::startNote (int note, float noteVelocity, juce::SynthesiserSound* sound, int pitchWheel)
{
    const std::lock_guard<std::mutex> guard (lock);

    auto* patch = dynamic_cast<Patch*> (sound);
    if (patch == nullptr || ! patch->hasSample())
    {
        // Nothing to play: the voice stays free of sound (the framework's
        // record of the note is cleared by its note-off).
        pendingPatch = nullptr;
        dropCurrentPatch();
        transition = none;
        playMode = idle;
        return;
    }

    pendingPatch = patch;
    transition = isSounding() ? waiting : none;

    pendingPitchRatio = patch->pitchMode.getValue() <= 0
                            ? std::pow (2.0f, (float) (note - patch->baseNote.getValue()) / 12.0f)
                            : 1.0f;

    velocity.set (noteVelocity);
    pitchBend.set (pitchWheel / 16383.0);
}

void Voice::stopNote (float, bool allowTailOff)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (pendingPatch != nullptr)
    {
        // The note-off belongs to the waiting note: it never starts. A note it
        // was to replace still fades out and ends at the next slice.
        pendingPatch = nullptr;
        clearCurrentNote();
        return;
    }

    if (! isSounding())
    {
        clearCurrentNote();
        return;
    }

    if (playMode == loop)
        playMode = playThrough;

    if (allowTailOff)
    {
        if (currentPatch->type.getValue() != Patch::oneShot && envelope.envelope.isActive())
            envelope.envelope.noteOff();
        return;
    }

    // Stopped without tail: fade out over one slice, then end. When a new
    // note follows at once on this voice, it starts after that fade.
    if (transition == none)
        transition = waiting;
    clearCurrentNote();
}

void Voice::pitchWheelMoved (int value)
{
    const std::lock_guard<std::mutex> guard (lock);
    pitchBend.set (value / 16383.0);
}

void Voice::controllerMoved (int controller, int value)
{
    const std::lock_guard<std::mutex> guard (lock);
    switch (controller)
    {
        case 1: cc1.set (value / 127.0); break;
        case 12: cc12.set (value / 127.0); break;
        case 13: cc13.set (value / 127.0); break;
        default: break;
    }
}

void Voice::setCurrentPlaybackSampleRate (double rate)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (! (rate > 0.0))
        return;

    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (rate);
    playbackRate = rate;
    const double evaluationRate = rate * 0.03125;
    catchUpLfos();
    for (auto& lfo : lfos)
        lfo.setSampleRate (evaluationRate);
    envelope.setSampleRate (evaluationRate);

    filterCutoffUsed = -1.0; // recomputed for the new rate at the next slice
    filter.reset();
    hasFilter = true;
}

//==============================================================================
void Voice::setEnvelope (float attack, float decay, float sustain, float release)
{
    const std::lock_guard<std::mutex> guard (lock);
    envelope.setParameters (attack, decay, sustain, release);
}

void Voice::setLfoRate (int index, double rate)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (index >= 0 && index < (int) lfos.size())
    {
        catchUpLfos();
        lfos[(size_t) index].setRate (rate);
    }
}

void Voice::setFilter (double cutoff, double resonance)
{
    const std::lock_guard<std::mutex> guard (lock);
    // The modulation on top of the parameters stays: a controller that holds
    // still keeps counting under the new cutoff.
    cutoffTarget.inputs[0].setBase (cutoff);
    resonanceTarget.inputs[0].setBase (resonance);
}

bool Voice::addModulation (int sourceId, int destinationId, const CurveAndRange& mapping, int subModSourceId)
{
    return graph.connect (sourceId, destinationId, mapping, subModSourceId);
}

void Voice::clearModulations()
{
    graph.clear();
}

int Voice::modulationCount() const
{
    return graph.connectionCount();
}

bool Voice::getModulation (int index, int& sourceId, int& destinationId, CurveAndRange& mapping, int& subModSourceId) const
{
    return graph.getConnection (index, sourceId, destinationId, mapping, subModSourceId);
}

//==============================================================================
void Voice::startPendingNote()
{
    currentPatch = std::move (pendingPatch);
    pendingPatch = nullptr;
    currentSample = currentPatch->acquireSample();
    transition = none;
    position = 0.0;
    crossfading = false;

    envelope.startFromZero();

    playMode = (currentPatch->type.getValue() != Patch::looped || currentPatch->loopLength.getValue() == 0) ? playThrough : loop;
    pitchRatio = pendingPitchRatio;
}

void Voice::endCurrentNote()
{
    playMode = idle;
    envelope.envelope.reset();
    dropCurrentPatch();
    crossfading = false;
    if (transition != none && pendingPatch == nullptr)
        transition = none;

    // The framework's record belongs to a waiting note when there is one.
    if (pendingPatch == nullptr)
        clearCurrentNote();
}

void Voice::dropCurrentPatch() noexcept
{
    if (currentPatch != nullptr)
        currentPatch->releaseSample (currentSample);
    currentSample.reset(); // already empty: a Sample is only ever held with its Patch
    currentPatch = nullptr;
}

void Voice::catchUpLfos() noexcept
{
    if (lfoSlicesOwed == 0)
        return;
    for (auto& lfo : lfos)
        lfo.advanceBy (lfoSlicesOwed);
    lfoSlicesOwed = 0;
}

void Voice::startSlice()
{
    samplesLeftInSlice = sliceLength;

    // Snapped here, at slice boundaries only, so that the output does not
    // depend on how the host cuts its blocks.
    filter.snapToZero();
    if (! isSounding() && filter.isAtRest())
        silent = true; // nothing plays and the filter holds nothing: the output is exactly zero

    // A free voice whose filter tail has died out does not evaluate its graph:
    // nothing of it is heard. Its LFO phases are owed the slices it sleeps
    // through and catch up in one step when it wakes.
    const bool dormant = currentPatch == nullptr && pendingPatch == nullptr && transition == none && silent;
    if (dormant)
    {
        ++lfoSlicesOwed;
        sliceStartGain = sliceEndGain = 0.0;
        return;
    }
    catchUpLfos();

    const bool fadeEnded = transition == fading;
    if (fadeEnded)
        transition = none;

    bool noteStarted = false;
    if (pendingPatch != nullptr)
    {
        if (transition == waiting && isSounding())
            transition = fading;
        else
        {
            if (currentPatch != nullptr)
                endCurrentNote();
            startPendingNote();
            noteStarted = true;
        }
    }
    else if (fadeEnded && currentPatch != nullptr)
    {
        // Faded out with nothing to follow (its successor was cancelled, or
        // it was stopped without tail).
        endCurrentNote();
    }
    else if (transition == waiting)
    {
        transition = isSounding() ? fading : none;
    }

    // The one evaluation of this slice; everything below reads its results.
    graph.process();

    double gain = gainTarget.inputs[0].value;
    gain = juce::jlimit (-maxGain, maxGain, std::isfinite (gain) ? gain : 0.0);
    if (transition == fading)
        gain = 0.0;
    sliceStartGain = sliceEndGain;
    sliceEndGain = gain;

    // The playback speed glides over the slice from the last slice's speed; a
    // new note starts at its own speed.
    const double cents = pitchTarget.inputs[0].value;
    const double limitedCents = juce::jlimit (-maxPitchCents, maxPitchCents, std::isfinite (cents) ? cents : 0.0);
    if (limitedCents != pitchCentsUsed)
    {
        pitchCentsUsed = limitedCents;
        pitchFactor = std::pow (2.0, limitedCents / 1200.0);
    }
    const auto ratio = (float) (pitchFactor * pitchRatio);
    sliceStartRatio = noteStarted ? ratio : sliceEndRatio;
    sliceEndRatio = ratio;

    updateFilter();
}

void Voice::updateFilter()
{
    // Kept below the Nyquist frequency: at half the rate tan() runs off to
    // infinity (or, in single precision, turns negative) and the filter blows up.
    const double cutoff = cutoffTarget.inputs[0].value;
    const double resonance = resonanceTarget.inputs[0].value;
    if (cutoff == filterCutoffUsed && resonance == filterResonanceUsed)
        return;
    filterCutoffUsed = cutoff;
    filterResonanceUsed = resonance;

    const double fc = juce::jlimit (1.0, playbackRate * maxCutoffFraction, std::isfinite (cutoff) ? cutoff : 1.0);
    const double g = std::tan (juce::MathConstants<double>::pi * fc / playbackRate);
    const double q = std::isfinite (resonance) ? juce::jlimit ((double) 0.1f, maxResonance, resonance) : (double) 0.1f;
    const double r2 = 1.0 / q;

    filterParameters->g = (float) g;
    filterParameters->R2 = (float) r2;
    filterParameters->h = (float) (1.0 / (1.0 + r2 * g + g * g));
}

bool Voice::renderSample (const Sample* sample, int n, float ratio, float ratioIncrement, int firstIndex)
{
    auto* left = renderBuffer.getWritePointer (0);
    auto* right = renderBuffer.getWritePointer (1);

    const int frames = sample != nullptr ? sample->buffer.getNumSamples() : 0;
    if (sample == nullptr || sample->fileSampleRate <= 0.0 || frames <= 0)
    {
        juce::FloatVectorOperations::clear (left, n);
        juce::FloatVectorOperations::clear (right, n);
        position = std::max (position, (double) frames);
        return true;
    }

    const auto& patch = *currentPatch;
    const double scale = playbackRate / sample->fileSampleRate;
    const double loopLength = patch.loopLength.getValue() * scale;
    const double loopStart = patch.loopStart.getValue() * scale;
    const double loopEnd = loopStart + loopLength;

    // The crossfade reads half its length before the loop start and after the
    // loop end: it is shortened so that it fits inside the loop and inside
    // the sample, and the reads themselves are clamped to the buffer.
    double crossfade = patch.loopCrossfadeDuration.getValue();
    crossfade = std::min ({ crossfade, loopLength, 2.0 * loopStart, 2.0 * ((double) (frames - 1) - loopEnd) });
    crossfade = std::max (crossfade, 0.0);
    const double half = crossfade * 0.5;
    const double fadeScale = crossfade > 0.0 ? 1.0 / crossfade : 0.0; // fades are distances into a zone times it

    const float* source0 = sample->buffer.getReadPointer (0);
    const float* source1 = sample->buffer.getReadPointer (sample->buffer.getNumChannels() > 1 ? 1 : 0);
    const bool looping = playMode == loop;
    const int lastIndex = frames - 1;
    const double headEnd = loopStart + half;
    const double tailStart = loopEnd - half;
    const bool hasZones = half > 0.0;

    double pos = position;
    int i = 0;
    const double lastFrame = (double) lastIndex;
    const bool wraps = looping && loopLength > 0.0;
    const bool wideReads = wideReadsAvailable();

    while (i < n && pos < (double) frames)
    {
        // Most frames lie outside both crossfade zones, away from the ends:
        // they are read in a tight loop, with exactly the arithmetic of the
        // frame-by-frame loop below.
        double plainUntil = lastFrame;
        bool plain = pos > 0.0;
        if (hasZones)
        {
            if (pos < loopStart)
                plainUntil = std::min (plainUntil, loopStart);
            else if (pos >= headEnd && pos <= tailStart)
                plainUntil = std::min (plainUntil, std::nextafter (tailStart, loopEnd)); // the tail zone starts above tailStart
            else if (pos < loopEnd)
                plain = false;
        }
        if (plain && pos < plainUntil)
        {
            crossfading = false;
            if (readPlainFrames (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex,
                                 wraps ? std::min (plainUntil, loopEnd) : plainUntil, i, pos)
                && wraps && pos >= loopEnd)
            {
                pos = pos - loopEnd + loopStart;
                continue;
            }
            while (i < n && pos < plainUntil)
            {
                const auto index = (int) pos;
                const auto fraction = (float) (pos - (double) index);
                left[i] = source0[index] + (source0[index + 1] - source0[index]) * fraction;
                right[i] = source1[index] + (source1[index + 1] - source1[index]) * fraction;
                pos += ratio + ratioIncrement * (float) (firstIndex + i);
                ++i;
                if (wraps && pos >= loopEnd)
                {
                    pos = pos - loopEnd + loopStart;
                    break;
                }
            }
            continue;
        }

        // Inside a crossfade that is under way, every frame is read with its
        // partner on the other side of the loop: in loops of their own, with
        // exactly the arithmetic of the frame-by-frame loop below.
        if (hasZones && crossfading && pos >= loopStart && pos < headEnd)
        {
            const auto readFrames = wideReads ? readCrossfadeFramesWide<true> : readCrossfadeFrames<true>;
            readFrames (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, lastIndex, loopStart, loopEnd,
                        headEnd, fadeScale, i, pos);
            while (i < n && pos >= loopStart && pos < headEnd)
            {
                float l, rr, pl, pr;
                readFrame (source0, source1, lastIndex, pos, l, rr);
                readFrame (source0, source1, lastIndex, pos - loopStart + loopEnd, pl, pr);
                mixPartner ((headEnd - pos) * fadeScale, l, rr, pl, pr);
                left[i] = l;
                right[i] = rr;
                pos += ratio + ratioIncrement * (float) (firstIndex + i);
                if (pos >= loopEnd)
                    pos = pos - loopEnd + loopStart;
                ++i;
            }
            continue;
        }
        if (hasZones && (crossfading || looping) && pos > tailStart && pos < loopEnd)
        {
            crossfading = true;
            const auto readFrames = wideReads ? readCrossfadeFramesWide<false> : readCrossfadeFrames<false>;
            readFrames (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, lastIndex, loopStart, loopEnd,
                        tailStart, fadeScale, i, pos);
            while (i < n && pos > tailStart && pos < loopEnd)
            {
                float l, rr, pl, pr;
                readFrame (source0, source1, lastIndex, pos, l, rr);
                readFrame (source0, source1, lastIndex, loopStart - (loopEnd - pos), pl, pr);
                mixPartner ((pos - tailStart) * fadeScale, l, rr, pl, pr);
                left[i] = l;
                right[i] = rr;
                pos += ratio + ratioIncrement * (float) (firstIndex + i);
                if (pos >= loopEnd)
                    pos = pos - loopEnd + loopStart;
                ++i;
            }
            continue;
        }

        double fade = 0.0;
        double partner = 0.0;

        if (hasZones && pos >= loopStart && pos < headEnd)
        {
            if (crossfading)
            {
                fade = (headEnd - pos) * fadeScale;
                partner = pos - loopStart + loopEnd;
            }
        }
        else if (hasZones && pos > tailStart && pos < loopEnd)
        {
            if (looping)
                crossfading = true;
            if (crossfading)
            {
                fade = (pos - tailStart) * fadeScale;
                partner = loopStart - (loopEnd - pos);
            }
        }
        else
        {
            crossfading = false;
        }

        float l, rr;
        readFrame (source0, source1, lastIndex, pos, l, rr);
        if (fade > 0.0)
        {
            float pl, pr;
            readFrame (source0, source1, lastIndex, partner, pl, pr);
            mixPartner (fade, l, rr, pl, pr);
        }
        left[i] = l;
        right[i] = rr;

        pos += ratio + ratioIncrement * (float) (firstIndex + i);
        if ((crossfading || looping) && pos >= loopEnd && loopLength > 0.0)
            pos = pos - loopEnd + loopStart;
        ++i;
    }

    for (int k = i; k < n; ++k)
        left[k] = right[k] = 0.0f;

    position = pos;
    return pos >= (double) frames;
}

void Voice::StereoFilter::process (float* left, float* right, int n, const FilterParameters& parameters) noexcept
{
    const float g = parameters.g;
    const float damping = parameters.R2 + parameters.g; // s1 * R2 + s1 * g in one product: a shorter chain per sample
    const float h = parameters.h;
    float a1 = s1[0], a2 = s2[0], b1 = s1[1], b2 = s2[1];

    for (int i = 0; i < n; ++i)
    {
        const float highL = (left[i] - a2 - a1 * damping) * h;
        const float highR = (right[i] - b2 - b1 * damping) * h;
        const float bandL = highL * g + a1;
        const float bandR = highR * g + b1;
        a1 = highL * g + bandL;
        b1 = highR * g + bandR;
        const float lowL = bandL * g + a2;
        const float lowR = bandR * g + b2;
        a2 = bandL * g + lowL;
        b2 = bandR * g + lowR;
        left[i] = lowL;
        right[i] = lowR;
    }

    s1[0] = a1;
    s2[0] = a2;
    s1[1] = b1;
    s2[1] = b2;
}

bool Voice::StereoFilter::isAtRest() const noexcept
{
    return s1[0] == 0.0f && s1[1] == 0.0f && s2[0] == 0.0f && s2[1] == 0.0f;
}

void Voice::StereoFilter::snapToZero() noexcept
{
    const auto snap = [] (float x) noexcept { return (x < -1.0e-8f || x > 1.0e-8f) ? x : 0.0f; };
    s1[0] = snap (s1[0]);
    s1[1] = snap (s1[1]);
    s2[0] = snap (s2[0]);
    s2[1] = snap (s2[1]);
}

int Voice::chunkLength (int wanted) const noexcept
{
    return std::min (wanted, samplesLeftInSlice > 0 ? samplesLeftInSlice : sliceLength);
}

bool Voice::sourceChunk (int n)
{
    if (samplesLeftInSlice <= 0)
        startSlice();

    const int k0 = sliceLength - samplesLeftInSlice; // position of this chunk in its slice
    chunkWasPlaying = isSounding();

    if (chunkWasPlaying)
    {
        // The speed at slice position k is start + step * k, computed from
        // k rather than summed, so that it does not depend on where a
        // block boundary cuts the slice.
        const float ratioStep = (sliceEndRatio - sliceStartRatio) * (1.0f / (float) sliceLength);
        const bool reachedEnd = renderSample (currentSample.get(), n, sliceStartRatio, ratioStep, k0);
        renderBufferClear = false;
        silent = false;

        // An envelope that ended at this slice's evaluation still sounds
        // the slice out (its gain ramps to the end value), in one piece or
        // cut by blocks.
        if (reachedEnd || (n == samplesLeftInSlice && ! envelope.envelope.isActive()))
            endCurrentNote();
        return true;
    }

    if (! renderBufferClear)
    {
        renderBuffer.clear();
        renderBufferClear = true;
    }
    if (silent)
        return false;

    renderBufferClear = false; // the filter's tail is about to be written into it
    return true;
}

bool Voice::isDormant() const noexcept
{
    return ! isSounding() && currentPatch == nullptr && pendingPatch == nullptr && transition == none
           && silent && renderBufferClear && filter.isAtRest();
}

void Voice::passSilence (int numSamples)
{
    // The rest of the slice under way, then the slices that start in the
    // block: a dormant voice's slice start only counts the slice it sleeps
    // through, the same each time, so they are all counted.
    if (samplesLeftInSlice > 0)
    {
        const int rest = std::min (numSamples, samplesLeftInSlice);
        endChunk (rest);
        numSamples -= rest;
    }
    if (numSamples <= 0)
        return;

    // What startSlice does to a dormant voice, for each slice at once: its
    // filter holds exact zeros (snapping them changes nothing) and it stays
    // silent, so only the owed LFO slices and the slice position move.
    jassert (isDormant());
    const int slices = (numSamples + sliceLength - 1) / sliceLength;
    lfoSlicesOwed += (std::uint64_t) slices;
    sliceStartGain = sliceEndGain = 0.0;
    samplesLeftInSlice = slices * sliceLength - numSamples;
}

void Voice::mixChunk (float* outLeft, float* outRight, int n) noexcept
{
    const int k0 = sliceLength - samplesLeftInSlice;
    const auto* left = renderBuffer.getReadPointer (0);
    const auto* right = renderBuffer.getReadPointer (1);

    // The gain at slice position k is start + step * (k + 1): it reaches the
    // slice's target at its last sample, whatever the block boundaries.
    const auto startGain = (float) sliceStartGain;
    const auto gainStep = (float) ((sliceEndGain - sliceStartGain) / (double) sliceLength);
    if (gainStep == 0.0f && startGain == 0.0f)
        return;

    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    // Both channels in one pass, four frames at a time, with the arithmetic
    // of the frame-by-frame loop below lane by lane (the frame numbers are
    // whole numbers, exact in single precision).
    const __m128 start = _mm_set1_ps (startGain), step = _mm_set1_ps (gainStep);
    __m128 frameNumber = _mm_add_ps (_mm_set1_ps ((float) (k0 + 1)), _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f));
    const __m128 four = _mm_set1_ps (4.0f);
    const auto mixFour = [&] (__m128 gain) noexcept
    {
        _mm_storeu_ps (outLeft + i, _mm_add_ps (_mm_loadu_ps (outLeft + i), _mm_mul_ps (_mm_loadu_ps (left + i), gain)));
        _mm_storeu_ps (outRight + i, _mm_add_ps (_mm_loadu_ps (outRight + i), _mm_mul_ps (_mm_loadu_ps (right + i), gain)));
    };
    if (gainStep == 0.0f)
        for (; i + 4 <= n; i += 4)
            mixFour (start);
    else
        for (; i + 4 <= n; i += 4, frameNumber = _mm_add_ps (frameNumber, four))
            mixFour (_mm_add_ps (start, _mm_mul_ps (step, frameNumber)));
#endif
    for (; i < n; ++i)
    {
        const float gain = gainStep == 0.0f ? startGain : startGain + gainStep * (float) (k0 + i + 1);
        outLeft[i] += left[i] * gain;
        outRight[i] += right[i] * gain;
    }
}

void Voice::renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (numSamples < 1)
        return;

    const std::lock_guard<std::mutex> guard (lock);
    if (! canRender() || output.getNumChannels() < 2)
        return;

    auto* outLeft = output.getWritePointer (0);
    auto* outRight = output.getWritePointer (1);

    while (numSamples > 0)
    {
        const int n = chunkLength (numSamples);
        if (sourceChunk (n))
        {
            filter.process (renderBuffer.getWritePointer (0), renderBuffer.getWritePointer (1), n, *filterParameters);
            mixChunk (outLeft + startSample, outRight + startSample, n);
        }
        endChunk (n);
        startSample += n;
        numSamples -= n;
    }
}

} // namespace Zelo::Sampler::Data

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
