#pragma once

namespace Zelo::Sampler
{

// The sampler parameters the effect section reads, as plain values. The sampler
// fills one of these from its parameters and hands it over at the start of every
// effect slice; the section never looks at the parameters themselves.
struct EffectSettings
{
    bool reverbEnable = true;       // ReverbEnable: reverb send on
    float reverbRoomSize = 0.5f;    // ReverbRoomSize, 0..1
    float reverbDamping = 0.5f;     // ReverbDamping, 0..1
    float reverbWidth = 1.0f;       // ReverbWidth, 0..1

    float eqLowGain = 0.5f;         // EQLowGain, 0..1 (0.5 is flat, (value - 0.5) * 24 dB)
    float eqMidGain = 0.5f;         // EQMidGain, same mapping
    float eqHighGain = 0.5f;        // EQHighGain, same mapping

    bool delayEnable = true;        // DelayEnable: delay send on
    float delayLPF = 22050.0f;      // DelayLPF, Hz
    float delayHPF = 20.0f;         // DelayHPF, Hz
    float delayWidth = 0.5f;        // DelayWidth, 0..1

    bool distoEnable = false;       // DistoEnable: distortion stage in use
    float distoTone = 22050.0f;     // DistoTone, Hz

    bool convolutionEnable = false; // ConvolutionEnable: convolution stage in use

    float outputGain = 0.0f;        // OutputGain, dB (-48..6)
};

// Current values of the six destinations of the sampler's global modulation
// graph (destination ids 0..5). Without a modulation they carry the bases, i.e.
// the parameters ReverbSend, DelayTime, DelayFeedback, DelaySend,
// DistoInputGain and DistoOutputGain.
//
// Modulation ranges come from saved state, so any of these may be out of range
// or not finite: the section keeps the last finite value of a non-finite one and
// clamps each to its parameter's range before use.
struct EffectDestinations
{
    float reverbSend = 0.0f;        // 0 "Reverb Send", 0..1 (send gain = value^0.7)
    float delayTime = 0.5f;         // 1 "Delay Time", seconds, 0.05..5
    float delayFeedback = 0.3f;     // 2 "Delay Feedback", 0..1
    float delaySend = 0.0f;         // 3 "Delay Send", 0..1 (send gain = value^0.7)
    float distoInputGain = 20.0f;   // 4 "Disto Input Gain", dB, 0..60
    float distoOutputGain = -20.0f; // 5 "Disto Output Gain", dB, -48..20
};

} // namespace Zelo::Sampler
