// The tables other code and saved state rely on: every sampler and patch
// parameter (name, range, default, mapping, the key it is stored under), and
// the ids, initial values and combine modes of the voice and global graphs.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Sampler/Patch.h"
#include "Sampler/Sampler.h"
#include "TestSupport.h"

using namespace Zelo::Sampler;
using Data::NodeInput;
using Data::Patch;
using Data::Sampler;
using Data::Voice;

namespace
{
// These are the values getMode() is expected to return. As literals they do not follow a
// renumbering in the parameter classes, which would fail these tests instead.
constexpr int linear = 0;
constexpr int logarithmic = 1;

// For a bool row only the name, the initial value and the key are compared; its min, max and mode
// just fill the columns.
struct SamplerParameterRow
{
    const char* name;
    bool isBool;
    // A bool row reads its initial value as "above zero": 1.0 for ReverbEnable means true, 0.0 for
    // DistoEnable means false.
    float min, max, initial;
    int mode;
    // The key cannot be derived from the name: "DelayLPF" is stored under "delayLPFFreq" and
    // "EQLowGain" under "eqLowGain". Renaming a key here means that state saved under the old one
    // no longer matches.
    const char* key;
};

// In member order.
const std::vector<SamplerParameterRow> samplerParameterTable {
    { "Env1Attack", false, 0.0f, 5.0f, 0.0f, linear, "env1Attack" },
    { "Env1Decay", false, 0.0f, 5.0f, 0.0f, linear, "env1Decay" },
    { "Env1Release", false, 0.0f, 5.0f, 0.1f, linear, "env1Release" },
    { "Env1Sustain", false, 0.0f, 1.0f, 1.0f, linear, "env1Sustain" },
    { "FilterCutoff", false, 20.0f, 19000.0f, 800.0f, logarithmic, "filterCutoff" },
    { "FilterResonance", false, 0.1f, 20.0f, 0.1f, linear, "filterResonance" },
    { "Lfo1Freq", false, 0.01f, 500.0f, 5.0f, logarithmic, "lfo1Freq" },
    { "Lfo2Freq", false, 0.01f, 500.0f, 6.0f, logarithmic, "lfo2Freq" },
    { "Lfo3Freq", false, 0.01f, 500.0f, 7.0f, logarithmic, "lfo3Freq" },
    { "ReverbEnable", true, 0.0f, 1.0f, 1.0f, linear, "reverbEnable" },
    { "ReverbRoomSize", false, 0.0f, 1.0f, 0.5f, linear, "reverbRoomSize" },
    { "ReverbDamping", false, 0.0f, 1.0f, 0.5f, linear, "reverbDamping" },
    { "ReverbWidth", false, 0.0f, 1.0f, 1.0f, linear, "reverbWidth" },
    { "ReverbSend", false, 0.0f, 1.0f, 0.0f, linear, "reverbSend" },
    { "EQLowGain", false, 0.0f, 1.0f, 0.5f, linear, "eqLowGain" },
    { "EQMidGain", false, 0.0f, 1.0f, 0.5f, linear, "eqMidGain" },
    { "EQHighGain", false, 0.0f, 1.0f, 0.5f, linear, "eqHighGain" },
    { "DelayEnable", true, 0.0f, 1.0f, 1.0f, linear, "delayEnable" },
    { "DelayTime", false, 0.05f, 5.0f, 0.5f, linear, "delayTime" },
    { "DelayFeedback", false, 0.0f, 1.0f, 0.3f, linear, "delayFeedback" },
    { "DelaySend", false, 0.0f, 1.0f, 0.0f, linear, "delaySend" },
    { "DelayLPF", false, 20.0f, 22050.0f, 22050.0f, logarithmic, "delayLPFFreq" },
    { "DelayHPF", false, 20.0f, 22050.0f, 20.0f, logarithmic, "delayHPFFreq" },
    { "DelayWidth", false, 0.0f, 1.0f, 0.5f, linear, "delayWidth" },
    { "DistoEnable", true, 0.0f, 1.0f, 0.0f, linear, "distoEnable" },
    { "DistoInputGain", false, 0.0f, 60.0f, 20.0f, linear, "distoInputGain" },
    { "DistoOutputGain", false, -48.0f, 20.0f, -20.0f, linear, "distoOutputGain" },
    { "DistoTone", false, 20.0f, 22050.0f, 22050.0f, logarithmic, "distoTone" },
    { "ConvolutionEnable", true, 0.0f, 1.0f, 0.0f, linear, "convolutionEnable" },
    { "OutputGain", false, -48.0f, 6.0f, 0.0f, linear, "outputGain" },
};
} // namespace

// Pairs row i of the table with entry i of parameters(), so inserting or moving a parameter fails
// here even when its own properties are unchanged.
TEST (ParameterTables, SamplerParametersInMemberOrderWithTheirKeys)
{
    Sampler sampler;
    const auto parameters = sampler.parameters();
    // Has to stop the test on a mismatch, because the loop indexes parameters by the length of the
    // table.
    ASSERT_EQ (parameters.size(), samplerParameterTable.size());

    // Written before the loop, which later raises each float parameter to its maximum; the stored
    // values compared below are therefore the initial ones. The reference to the properties points
    // into payload, so payload has to stay alive as long as it is used.
    const auto payload = sampler.writeChunk();
    const auto& written = payload.getDynamicObject()->getProperties();
    // Starts capturing ahead of the loop so that the messages from the refused values can be
    // looked up after it.
    Zelo::Test::CapturedOutput cap;

    for (size_t i = 0; i < samplerParameterTable.size(); ++i)
    {
        const auto& row = samplerParameterTable[i];
        SCOPED_TRACE (row.name);
        auto* parameter = parameters[i];
        EXPECT_EQ (parameter->getName(), row.name);
        ASSERT_TRUE (written.contains (row.key));
        const auto& stored = written[row.key];

        if (row.isBool)
        {
            auto* flag = dynamic_cast<Zelo::ZeLib::BoolParameter*> (parameter);
            ASSERT_NE (flag, nullptr);
            EXPECT_EQ (flag->getValue(), row.initial > 0.0f);
            // The stored type counts as well as the value: a flag written as the number 1 would
            // convert to true but fail here.
            EXPECT_TRUE (stored.isBool());
            EXPECT_EQ ((bool) stored, row.initial > 0.0f);
            continue;
        }

        auto* ranged = dynamic_cast<Zelo::ZeLib::FloatParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getMin(), row.min);
        EXPECT_EQ (ranged->getMax(), row.max);
        EXPECT_EQ (ranged->getValue(), row.initial);
        EXPECT_EQ (ranged->getMode(), row.mode);
        EXPECT_TRUE (stored.isDouble());
        // The float is stored widened, not rounded to its decimal form: 0.1f has to come back as
        // about 0.1000000015, which is not equal to the double 0.1.
        EXPECT_EQ ((double) stored, (double) row.initial);

        // The state reader refuses values just outside the range.
        EXPECT_FALSE (ranged->trySetValue (std::nextafter (row.min, -1.0e9f)));
        // One float step is the tightest probe there is. Above a maximum of 1.0 it gives about
        // 1.00000012, and below a minimum of 0.0 about -1.4e-45, so a range check with some
        // tolerance would fail.
        EXPECT_FALSE (ranged->trySetValue (std::nextafter (row.max, 1.0e9f)));
        // The limit itself belongs to the range. This leaves the parameter at its maximum, which
        // later rows do not notice as they read other parameters and the chunk written earlier.
        EXPECT_TRUE (ranged->trySetValue (row.max));
    }
    // Only the start of the message is matched, so the text after the colon may change freely.
    // DelayTime stands for all the refused parameters.
    EXPECT_NE (cap.out().find ("Param \"DelayTime\" value out of range : "),
               std::string::npos) << cap.out();
}

TEST (ParameterTables, PatchParametersInDeclarationOrderWithTheirKeys)
{
    // There is no minimum or mode column because every patch parameter here starts at 0 and is
    // linear; the loop checks both as constants.
    struct Row
    {
        const char* name;
        int max, initial;
        const char* key;
    };
    const Row table[] = {
        { "BaseNote", 127, 60, "baseNote" },
        { "ChannelMin", 15, 0, "channelMin" },
        { "ChannelMax", 15, 15, "channelMax" },
        { "LoopCrossfadeDuration", 150000, 16384, "loopCrossfadeDuration" },
        { "LoopLength", 150000, 70000, "loopLength" },
        { "LoopStart", 150000, 60000, "loopStart" },
        { "NoteMin", 127, 0, "noteMin" },
        { "NoteMax", 127, 127, "noteMax" },
        { "Type", 2, 0, "type" },
        { "VelocityMin", 127, 0, "velocityMin" },
        { "VelocityMax", 127, 127, "velocityMax" },
        { "ChokeGroup", 3, 0, "chokeGroup" },
        { "PitchMode", 2, 0, "pitchMode" },
    };

    Patch patch (0.0);
    // Matched to the table by index, so a new parameter needs an entry at the same position in
    // both lists.
    Zelo::ZeLib::IntParameter* members[] = { &patch.baseNote, &patch.channelMin, &patch.channelMax,
                                             &patch.loopCrossfadeDuration, &patch.loopLength, &patch.loopStart,
                                             &patch.noteMin, &patch.noteMax, &patch.type, &patch.velocityMin,
                                             &patch.velocityMax, &patch.chokeGroup, &patch.pitchMode };
    const auto payload = patch.writeChunk();
    const auto& written = payload.getDynamicObject()->getProperties();
    // The 13 parameters of the table plus "filepath". A property added to the chunk without a row
    // here changes the count and fails.
    EXPECT_EQ (written.size(), 14);
    // The path is written as a string even though this test gave the patch no sample.
    EXPECT_TRUE (written["filepath"].isString());

    for (size_t i = 0; i < std::size (table); ++i)
    {
        const auto& row = table[i];
        SCOPED_TRACE (row.name);
        auto& parameter = *members[i];
        EXPECT_EQ (parameter.getName(), row.name);
        EXPECT_EQ (parameter.getMin(), 0);
        EXPECT_EQ (parameter.getMax(), row.max);
        EXPECT_EQ (parameter.getValue(), row.initial);
        EXPECT_EQ (parameter.getMode(), linear);
        ASSERT_TRUE (written.contains (row.key));
        // Integers have to be stored as integers: 60 written as the double 60.0 would still
        // convert to the right number below, but fails here.
        EXPECT_TRUE (written[row.key].isInt());
        EXPECT_EQ ((int) written[row.key], row.initial);
    }
}

// Follows the parameter values from the Sampler into the graph of voice 0, then checks that ids
// lead to the expected nodes. Voice 0 stands for the others, of which only the number is checked.
TEST (ParameterTables, VoiceGraphIdsStartFromTheSamplersParameters)
{
    Sampler sampler;
    auto* voice = sampler.getSamplerVoice (0);
    ASSERT_NE (voice, nullptr);
    EXPECT_EQ (sampler.getNumVoices(), Sampler::voiceCount);

    struct Destination
    {
        int id;
        const char* node;
        int mode;
        double base;
    };
    // The Sampler has put its parameter values over the voice's own starting
    // values (LFO rates 8.1, 0.3, 0.1 Hz) by the time it is made.
    const Destination destinations[] = {
        { Voice::lfo1Rate, "LFO 1", NodeInput::add, 5.0 },
        { Voice::lfo2Rate, "LFO 2", NodeInput::add, 6.0 },
        { Voice::lfo3Rate, "LFO 3", NodeInput::add, 7.0 },
        { Voice::filterCutoffDestination, "FilterCutoff", NodeInput::add, 800.0 },
        { Voice::filterQDestination, "FilterQ", NodeInput::add, (double) 0.1f },
        { Voice::pitchDestination, "Pitch", NodeInput::add, 0.0 },
        { Voice::gainDestination, "Gain", NodeInput::multiply, 1.0 },
        { Voice::envAttack, "Env", NodeInput::add, 0.0 },
        { Voice::envDecay, "Env", NodeInput::add, 0.0 },
        { Voice::envSustain, "Env", NodeInput::multiply, 1.0 },
        { Voice::envRelease, "Env", NodeInput::add, (double) 0.1f },
    };
    for (const auto& d : destinations)
    {
        // Traced by id because the node name is ambiguous: four destinations belong to "Env".
        SCOPED_TRACE (d.id);
        auto* input = voice->graph.findDestination (d.id);
        ASSERT_NE (input, nullptr);
        EXPECT_EQ (input->owner->name, d.node);
        // In this table gain and envelope sustain multiply and start at 1.0; the other
        // destinations add.
        EXPECT_EQ (input->combineMode, d.mode);
        EXPECT_FALSE (input->neutralStart);
        // This comparison allows only a few units in the last place, so the resonance and release
        // rows need (double) 0.1f. A plain 0.1 is about 1.5e-9 away, far outside that.
        EXPECT_DOUBLE_EQ (input->baseValue, d.base);
        // The current value still equals the base, so no modulation has been mixed in at this
        // point.
        EXPECT_DOUBLE_EQ (input->value, d.base);
    }
    // The count itself is not a valid id, and looking it up has to give null.
    EXPECT_EQ (voice->graph.findDestination (Voice::destinationCount), nullptr);

    // The LFOs swing both ways, from -1 to 1. The remaining sources, pitch bend among them, run
    // from 0 to 1.
    struct Source
    {
        int id;
        const char* node;
        double minimum, maximum;
    };
    const Source sources[] = {
        { Voice::lfo1Source, "LFO 1", -1.0, 1.0 }, { Voice::lfo2Source, "LFO 2", -1.0, 1.0 },
        { Voice::lfo3Source, "LFO 3", -1.0, 1.0 }, { Voice::envelopeSource, "Env", 0.0, 1.0 },
        { Voice::velocitySource, "Velocity", 0.0, 1.0 }, { Voice::pitchBendSource, "PitchBend", 0.0, 1.0 },
        { Voice::cc1Source, "CC1", 0.0, 1.0 }, { Voice::cc12Source, "CC12", 0.0, 1.0 },
        { Voice::cc13Source, "CC13", 0.0, 1.0 },
    };
    for (const auto& s : sources)
    {
        SCOPED_TRACE (s.id);
        auto* output = voice->graph.findSource (s.id);
        ASSERT_NE (output, nullptr);
        EXPECT_EQ (output->owner->name, s.node);
        EXPECT_EQ (output->minimum, s.minimum);
        EXPECT_EQ (output->maximum, s.maximum);
    }
    EXPECT_EQ (voice->graph.findSource (Voice::sourceCount), nullptr);
}

// The effect destinations start from the same defaults as the parameter table above, for example
// 0.5 for the delay time and -20 for the distortion output gain.
TEST (ParameterTables, GlobalGraphDestinationsCarryTheirParameters)
{
    Sampler sampler;
    struct Destination
    {
        int id;
        const char* node;
        double base;
    };
    const Destination destinations[] = {
        { Sampler::reverbSendDestination, "Reverb Send", 0.0 },
        { Sampler::delayTimeDestination, "Delay Time", (double) 0.5f },
        { Sampler::delayFeedbackDestination, "Delay Feedback", (double) 0.3f },
        { Sampler::delaySendDestination, "Delay Send", 0.0 },
        { Sampler::distoInputGainDestination, "Disto Input Gain", 20.0 },
        { Sampler::distoOutputGainDestination, "Disto Output Gain", -20.0 },
    };
    for (const auto& d : destinations)
    {
        SCOPED_TRACE (d.node);
        auto* input = sampler.globalGraph.findDestination (d.id);
        ASSERT_NE (input, nullptr);
        EXPECT_EQ (input->owner->name, d.node);
        EXPECT_EQ (input->combineMode, NodeInput::add);
        // True for each destination listed here, while the listed voice destinations have it
        // false.
        EXPECT_TRUE (input->neutralStart);
        EXPECT_DOUBLE_EQ (input->baseValue, d.base);
        EXPECT_DOUBLE_EQ (input->value, d.base);
    }
    EXPECT_EQ (sampler.globalGraph.findDestination (Sampler::globalDestinationCount), nullptr);

    // Indexed by source id, so 0 is CC1, 1 is CC12 and 2 is CC13. A new global source needs its
    // name added here at the position of its id.
    const char* sourceNames[] = { "CC1", "CC12", "CC13" };
    for (int id = 0; id < Sampler::globalSourceCount; ++id)
    {
        auto* output = sampler.globalGraph.findSource (id);
        ASSERT_NE (output, nullptr);
        EXPECT_EQ (output->owner->name, sourceNames[id]);
    }
    EXPECT_EQ (sampler.globalGraph.findSource (Sampler::globalSourceCount), nullptr);
    // A new Sampler starts without global connections, in line with each value above still being
    // equal to its base.
    EXPECT_EQ (sampler.globalGraph.connectionCount(), 0);
}
