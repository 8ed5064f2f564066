#include "Sampler/Voice.h"

#include <array>
#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

#include "Sampler/Sample.h"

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

// Linear interpolation of both render channels at x; reads clamp to the
// buffer (the first frame before it, the last frame from the last on).
inline void readFrame (const float* left, const float* right, int lastIndex, double x, float& outLeft, float& outRight) noexcept
{
    if (! (x > 0.0))
    {
        outLeft = left[0];
        outRight = right[0];
        return;
    }
    const auto index = (int) x;
    if (index >= lastIndex)
    {
        outLeft = left[lastIndex];
        outRight = right[lastIndex];
        return;
    }
    const auto fraction = (float) (x - (double) index);
    outLeft = left[index] + (left[index + 1] - left[index]) * fraction;
    outRight = right[index] + (right[index + 1] - right[index]) * fraction;
}

#if JUCE_USE_SSE_INTRINSICS
// Linear interpolation of one channel at four positions whose frames and
// their successors all lie inside the buffer: each frame and its successor
// are read as one pair, then split into the frames and the successors.
inline __m128 interpolateFour (const float* source, const int* index, __m128 fraction) noexcept
{
    const auto pair = [source] (int at) noexcept { return reinterpret_cast<const __m64*> (source + at); };
    const __m128 low = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pair (index[0])), pair (index[1]));
    const __m128 high = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pair (index[2])), pair (index[3]));
    const __m128 a = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction));
}
#endif

// Frames away from the loop's crossfade zones and the sample's ends, four at
// a time for as long as all four lie below `limit`: the arithmetic of the
// frame-by-frame loops, done lane by lane (the positions are still summed
// one frame after the other, in double precision, so that they come out
// exactly the same). Returns whether it read any frame; i and pos move on
// past the frames read.
inline bool readPlainFrames (const float* source0, const float* source1, float* left, float* right, int n,
                             float ratio, float ratioIncrement, int firstIndex, double limit, int& i, double& pos) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    const int first = i;
    const __m128 speed = _mm_set1_ps (ratio);
    const __m128 speedStep = _mm_set1_ps (ratioIncrement);
    const __m128i lanes = _mm_setr_epi32 (0, 1, 2, 3);
    for (; i + 4 <= n; i += 4)
    {
        alignas (16) float steps[4];
        const __m128 frameNumbers = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (firstIndex + i), lanes));
        _mm_store_ps (steps, _mm_add_ps (speed, _mm_mul_ps (speedStep, frameNumbers)));
        const double p1 = pos + (double) steps[0];
        const double p2 = p1 + (double) steps[1];
        const double p3 = p2 + (double) steps[2];
        if (! (pos < limit && p1 < limit && p2 < limit && p3 < limit))
            break;

        const __m128d low = _mm_setr_pd (pos, p1), high = _mm_setr_pd (p2, p3);
        const __m128i lowIndex = _mm_cvttpd_epi32 (low), highIndex = _mm_cvttpd_epi32 (high);
        const __m128 fraction = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (low, _mm_cvtepi32_pd (lowIndex))),
                                               _mm_cvtpd_ps (_mm_sub_pd (high, _mm_cvtepi32_pd (highIndex))));
        alignas (16) int index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), _mm_unpacklo_epi64 (lowIndex, highIndex));

        _mm_storeu_ps (left + i, interpolateFour (source0, index, fraction));
        _mm_storeu_ps (right + i, interpolateFour (source1, index, fraction));
        pos = p3 + (double) steps[3];
    }
    return i > first;
#else
    juce::ignoreUnused (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, limit, i, pos);
    return false;
#endif
}

// The equal-power crossfade's gain curve, sin (fade * pi / 2) for fades from
// 0 to 1, in a table read with linear interpolation: every frame of a
// crossfade needs a sine and a cosine, and the table costs two reads. At
// 4096 steps the interpolation is off the curve by at most
// (pi / 2 / 4096)^2 / 8, about 2e-8: below the rounding of the float gains.
class CrossfadeGainTable
{
public:
    CrossfadeGainTable()
    {
        for (int i = 0; i <= steps; ++i)
            gains[(size_t) i] = (float) std::sin ((double) i / steps * juce::MathConstants<double>::halfPi);
        gains[steps + 1] = gains[steps]; // read (times a zero fraction) at a fade of exactly 1
    }

    // sin (fade * pi / 2); the cosine is the same curve read at 1 - fade.
    float operator() (double fade) const noexcept
    {
        const double x = juce::jlimit (0.0, 1.0, fade) * steps;
        const auto index = (int) x;
        return interpolate (index, (float) (x - (double) index));
    }

    // The curve between step `index` (0 to stepCount) and the next.
    float interpolate (int index, float fraction) const noexcept
    {
        return gains[(size_t) index] + (gains[(size_t) index + 1] - gains[(size_t) index]) * fraction;
    }

    static constexpr double stepCount() noexcept { return steps; }

private:
    static constexpr int steps = 4096;
    std::array<float, steps + 2> gains {};
};

// Filled before main, so that the audio thread never builds it.
const CrossfadeGainTable crossfadeGain;

// The equal-power crossfade: the frame and its partner across the loop.
inline void mixPartner (double fade, float& left, float& right, float partnerLeft, float partnerRight) noexcept
{
    const float mainGain = crossfadeGain (1.0 - fade);
    const float partnerGain = crossfadeGain (fade);
    left = mainGain * left + partnerGain * partnerLeft;
    right = mainGain * right + partnerGain * partnerRight;
}

#if JUCE_USE_SSE_INTRINSICS
// Four lanes of the crossfade's gain curve: the arithmetic of
// CrossfadeGainTable::operator(), lane by lane, on fades from 0 to 1.
inline __m128 crossfadeGains (__m128d lowFades, __m128d highFades) noexcept
{
    const __m128d steps = _mm_set1_pd (crossfadeGain.stepCount());
    const auto lookUp = [&] (__m128d fade, float* out) noexcept
    {
        const __m128d x = _mm_mul_pd (_mm_min_pd (_mm_max_pd (fade, _mm_setzero_pd()), _mm_set1_pd (1.0)), steps);
        const __m128i index = _mm_cvttpd_epi32 (x);
        alignas (16) float fraction[4];
        alignas (16) int at[4];
        _mm_store_ps (fraction, _mm_cvtpd_ps (_mm_sub_pd (x, _mm_cvtepi32_pd (index))));
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), index);
        for (int k = 0; k < 2; ++k)
            out[k] = crossfadeGain.interpolate (at[k], fraction[k]);
    };
    alignas (16) float gains[4];
    lookUp (lowFades, gains);
    lookUp (highFades, gains + 2);
    return _mm_load_ps (gains);
}
#endif

// Frames inside a crossfade under way, four at a time for as long as all
// four lie inside the zone (the head zone from the loop start, or the tail
// zone before the loop end) and every read, the frame's and its partner's,
// lies inside the buffer: the arithmetic of the frame-by-frame loops, lane
// by lane, as in readPlainFrames. i and pos move on past the frames read; a
// position that reaches the loop end is wrapped as those loops wrap it.
template <bool headZone>
inline void readCrossfadeFrames (const float* source0, const float* source1, float* left, float* right, int n,
                                 float ratio, float ratioIncrement, int firstIndex, int lastIndex, double loopStart,
                                 double loopEnd, double zoneEdge, double crossfade, int& i, double& pos) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    const __m128 speed = _mm_set1_ps (ratio);
    const __m128 speedStep = _mm_set1_ps (ratioIncrement);
    const __m128i lanes = _mm_setr_epi32 (0, 1, 2, 3);
    const __m128d length = _mm_set1_pd (crossfade);
    const __m128d edge = _mm_set1_pd (zoneEdge);
    const __m128d start = _mm_set1_pd (loopStart), end = _mm_set1_pd (loopEnd);
    const double lastRead = (double) lastIndex;
    const auto inZone = [&] (double p) noexcept
    {
        return headZone ? (p >= loopStart && p < zoneEdge) : (p > zoneEdge && p < loopEnd);
    };
    for (; i + 4 <= n; i += 4)
    {
        alignas (16) float steps[4];
        const __m128 frameNumbers = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (firstIndex + i), lanes));
        _mm_store_ps (steps, _mm_add_ps (speed, _mm_mul_ps (speedStep, frameNumbers)));
        const double p1 = pos + (double) steps[0];
        const double p2 = p1 + (double) steps[1];
        const double p3 = p2 + (double) steps[2];
        if (! (inZone (pos) && inZone (p1) && inZone (p2) && inZone (p3)))
            break;

        const __m128d low = _mm_setr_pd (pos, p1), high = _mm_setr_pd (p2, p3);
        // head: partner pos - loopStart + loopEnd, fade (edge - pos) / length;
        // tail: partner loopStart - (loopEnd - pos), fade (pos - edge) / length.
        const __m128d partnerLow = headZone ? _mm_add_pd (_mm_sub_pd (low, start), end) : _mm_sub_pd (start, _mm_sub_pd (end, low));
        const __m128d partnerHigh = headZone ? _mm_add_pd (_mm_sub_pd (high, start), end) : _mm_sub_pd (start, _mm_sub_pd (end, high));
        alignas (16) double partners[4];
        _mm_store_pd (partners, partnerLow);
        _mm_store_pd (partners + 2, partnerHigh);
        // The reads the frame-by-frame loop would clamp are left to it.
        if (! (pos > 0.0 && p3 < lastRead && partners[0] > 0.0 && partners[1] > 0.0 && partners[2] > 0.0 && partners[3] > 0.0
               && partners[0] < lastRead && partners[1] < lastRead && partners[2] < lastRead && partners[3] < lastRead))
            break;

        const __m128d fadeLow = _mm_div_pd (headZone ? _mm_sub_pd (edge, low) : _mm_sub_pd (low, edge), length);
        const __m128d fadeHigh = _mm_div_pd (headZone ? _mm_sub_pd (edge, high) : _mm_sub_pd (high, edge), length);
        const __m128d one = _mm_set1_pd (1.0);
        const __m128 mainGain = crossfadeGains (_mm_sub_pd (one, fadeLow), _mm_sub_pd (one, fadeHigh));
        const __m128 partnerGain = crossfadeGains (fadeLow, fadeHigh);

        // Both channels of the frames, then of their partners.
        const auto interpolate = [source0, source1] (__m128d at0, __m128d at1, __m128& outLeft, __m128& outRight) noexcept
        {
            const __m128i index0 = _mm_cvttpd_epi32 (at0), index1 = _mm_cvttpd_epi32 (at1);
            const __m128 fraction = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (at0, _mm_cvtepi32_pd (index0))),
                                                   _mm_cvtpd_ps (_mm_sub_pd (at1, _mm_cvtepi32_pd (index1))));
            alignas (16) int index[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), _mm_unpacklo_epi64 (index0, index1));
            outLeft = interpolateFour (source0, index, fraction);
            outRight = interpolateFour (source1, index, fraction);
        };
        __m128 mainLeft, mainRight, partnerLeft, partnerRight;
        interpolate (low, high, mainLeft, mainRight);
        interpolate (partnerLow, partnerHigh, partnerLeft, partnerRight);
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_mul_ps (mainGain, mainLeft), _mm_mul_ps (partnerGain, partnerLeft)));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_mul_ps (mainGain, mainRight), _mm_mul_ps (partnerGain, partnerRight)));

        pos = p3 + (double) steps[3];
        if (pos >= loopEnd)
            pos = pos - loopEnd + loopStart;
    }
#else
    juce::ignoreUnused (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, lastIndex, loopStart, loopEnd,
                        zoneEdge, crossfade, i, pos);
#endif
}
} // namespace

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
            readCrossfadeFrames<true> (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, lastIndex,
                                       loopStart, loopEnd, headEnd, crossfade, i, pos);
            while (i < n && pos >= loopStart && pos < headEnd)
            {
                float l, rr, pl, pr;
                readFrame (source0, source1, lastIndex, pos, l, rr);
                readFrame (source0, source1, lastIndex, pos - loopStart + loopEnd, pl, pr);
                mixPartner ((headEnd - pos) / crossfade, l, rr, pl, pr);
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
            readCrossfadeFrames<false> (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, lastIndex,
                                        loopStart, loopEnd, tailStart, crossfade, i, pos);
            while (i < n && pos > tailStart && pos < loopEnd)
            {
                float l, rr, pl, pr;
                readFrame (source0, source1, lastIndex, pos, l, rr);
                readFrame (source0, source1, lastIndex, loopStart - (loopEnd - pos), pl, pr);
                mixPartner ((pos - tailStart) / crossfade, l, rr, pl, pr);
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
                fade = (headEnd - pos) / crossfade;
                partner = pos - loopStart + loopEnd;
            }
        }
        else if (hasZones && pos > tailStart && pos < loopEnd)
        {
            if (looping)
                crossfading = true;
            if (crossfading)
            {
                fade = (pos - tailStart) / crossfade;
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

void Voice::mixChunk (float* outLeft, float* outRight, int n) noexcept
{
    const int k0 = sliceLength - samplesLeftInSlice;
    const auto* left = renderBuffer.getReadPointer (0);
    const auto* right = renderBuffer.getReadPointer (1);

    // The gain at slice position k is start + step * (k + 1): it reaches the
    // slice's target at its last sample, whatever the block boundaries.
    const auto startGain = (float) sliceStartGain;
    const auto gainStep = (float) ((sliceEndGain - sliceStartGain) / (double) sliceLength);
    if (gainStep == 0.0f)
    {
        if (startGain != 0.0f)
        {
            juce::FloatVectorOperations::addWithMultiply (outLeft, left, startGain, n);
            juce::FloatVectorOperations::addWithMultiply (outRight, right, startGain, n);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float gain = startGain + gainStep * (float) (k0 + i + 1);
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
