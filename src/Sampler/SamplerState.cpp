/*
 * Turns the live settings of a Sampler and its Patches into juce::var objects and applies such
 * objects back. The write side builds one object per owner, with the modulations and patches
 * nested as arrays. The read side first builds a list of required properties for the given
 * version, checks the payload against it, and only then walks the properties that are present and
 * applies them one by one. Voice modulations are taken from a single voice and copied back into
 * the voices, while global modulations go to the Sampler's own graph.
 */
#include "Sampler/SamplerState.h"

#include <cmath>
#include <functional>
#include <vector>

#include "Sampler/Patch.h"
#include "Sampler/Sample.h"
#include "Sampler/SampleLoader.h"
#include "Sampler/Sampler.h"
#include "Sampler/Voice.h"
#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/Log.h"

namespace Zelo::Sampler::Data
{

using ZeLib::PropertyKind;
using ZeLib::PropertySpec;

namespace
{
namespace Keys
{
    // These strings are the property names inside saved states, so changing one makes existing
    // states unreadable. juce::Identifier pools its text, which keeps the many == tests in the
    // read loops down to pointer comparisons.
    const juce::Identifier env1Attack { "env1Attack" }, env1Decay { "env1Decay" }, env1Release { "env1Release" },
        env1Sustain { "env1Sustain" }, filterCutoff { "filterCutoff" }, filterResonance { "filterResonance" },
        lfo1Freq { "lfo1Freq" }, lfo2Freq { "lfo2Freq" }, lfo3Freq { "lfo3Freq" }, patches { "patches" },
        delayEnable { "delayEnable" }, delayFeedback { "delayFeedback" }, delaySend { "delaySend" },
        delayTime { "delayTime" }, delayLPFFreq { "delayLPFFreq" }, delayHPFFreq { "delayHPFFreq" },
        delayWidth { "delayWidth" }, distoEnable { "distoEnable" }, eqLowGain { "eqLowGain" },
        eqHighGain { "eqHighGain" }, eqMidGain { "eqMidGain" }, globalModulations { "globalModulations" },
        modulations { "modulations" }, reverbDamping { "reverbDamping" }, reverbEnable { "reverbEnable" },
        reverbRoomSize { "reverbRoomSize" }, reverbSend { "reverbSend" }, reverbWidth { "reverbWidth" },
        distoDrive { "distoDrive" }, distoInputGain { "distoInputGain" }, distoOutputGain { "distoOutputGain" },
        distoTone { "distoTone" }, outputGain { "outputGain" }, convolutionEnable { "convolutionEnable" },
        convolutionFilePath { "convolutionFilePath" };

    // Property names of a Patch payload. They are matched only against a patch's own object, never
    // against the Sampler's.
    const juce::Identifier baseNote { "baseNote" }, channelMin { "channelMin" }, channelMax { "channelMax" },
        filepath { "filepath" }, loopCrossfadeDuration { "loopCrossfadeDuration" }, loopLength { "loopLength" },
        loopStart { "loopStart" }, noteMin { "noteMin" }, noteMax { "noteMax" }, type { "type" },
        velocityMin { "velocityMin" }, velocityMax { "velocityMax" }, chokeGroup { "chokeGroup" },
        pitchMode { "pitchMode" };

    const juce::Identifier source { "source" }, destination { "destination" }, curve { "curve" },
        rangeMin { "rangeMin" }, rangeMax { "rangeMax" }, subModSource { "subModSource" };
} // namespace Keys

// The layout that ModulationEntry::read demands of each list element; modulationEntry writes the
// same six names, so the two must change together.
const std::initializer_list<PropertySpec> modulationEntryKeys {
    { Keys::source, PropertyKind::Int },      { Keys::destination, PropertyKind::Int },
    { Keys::curve, PropertyKind::Int },       { Keys::rangeMin, PropertyKind::Double },
    { Keys::rangeMax, PropertyKind::Double }, { Keys::subModSource, PropertyKind::Int },
};

// Builds an object through a callback, so that callers write only the properties. The unique_ptr
// owns the object while fill runs, so an exception there does not leak it.
juce::var makeObject (const std::function<void (juce::DynamicObject&)>& fill)
{
    auto object = std::make_unique<juce::DynamicObject>();
    fill (*object);
    // DynamicObject is reference counted: the var takes a reference to the released pointer and
    // deletes the object when the last reference goes.
    return juce::var (object.release());
}

juce::var modulationEntry (int source, int destination, const CurveAndRange& mapping, int subModSource)
{
    return makeObject ([&] (juce::DynamicObject& o)
    {
        o.setProperty (Keys::source, source);
        o.setProperty (Keys::destination, destination);
        o.setProperty (Keys::curve, mapping.curve);
        o.setProperty (Keys::rangeMin, mapping.rangeMin);
        o.setProperty (Keys::rangeMax, mapping.rangeMax);
        o.setProperty (Keys::subModSource, subModSource);
    });
}

// Works on anything that has connectionCount() and getConnection(), which lets a Voice and a
// ModulationGraph share it. With no connections the result is still an array, just an empty one.
template <typename Graph>
juce::var writeModulations (const Graph& graph)
{
    juce::Array<juce::var> list;
    const int count = graph.connectionCount();
    for (int i = 0; i < count; ++i)
    {
        // Declared inside the loop so that each connection starts from the defaults and nothing
        // carries over from the one before.
        int source = 0, destination = 0, subModSource = -1;
        CurveAndRange mapping;
        // An index for which getConnection returns false is left out, so the list can be shorter
        // than count.
        if (graph.getConnection (i, source, destination, mapping, subModSource))
            list.add (modulationEntry (source, destination, mapping, subModSource));
    }
    return juce::var (list);
}

// One modulation entry as read from state; false when the entry is malformed
// (which fails the whole read).
struct ModulationEntry
{
    // read() assigns these only after its checks have passed, so a rejected element leaves the
    // defaults in place.
    int source = 0, destination = 0, curve = 0, subModSource = -1;
    float rangeMin = 0.0f, rangeMax = 0.0f;

    bool read (const juce::var& element)
    {
        // getDynamicObject() returns null when the element is a number, a string or anything else
        // that is not an object.
        auto* object = element.getDynamicObject();
        if (object == nullptr || ! ZeLib::checkProperties (modulationEntryKeys, object->getProperties()))
            return false;

        const auto& p = object->getProperties();
        source = (int) p[Keys::source];
        destination = (int) p[Keys::destination];
        curve = (int) p[Keys::curve];
        // State holds doubles and the entry holds floats. A stored 1e39 lies above the largest
        // float, about 3.4e38, and becomes infinite here; hasFiniteRange then turns the entry
        // away.
        rangeMin = (float) (double) p[Keys::rangeMin];
        rangeMax = (float) (double) p[Keys::rangeMax];
        subModSource = (int) p[Keys::subModSource];
        return true;
    }

    // The counts are exclusive upper bounds: with a sourceCount of 10, source 9 passes and 10 does
    // not. They are parameters because the voice graph and the global graph have different sets of
    // sources and destinations. An entry that fails is skipped by the callers without failing the
    // read.
    bool inRange (int sourceCount, int destinationCount) const
    {
        return destination >= 0 && destination < destinationCount && source >= 0 && source < sourceCount
               && curve >= 0 && curve <= 3;
    }

    // A range that does not fit in single precision (or was not finite)
    // would make every value it reaches infinite or NaN.
    bool hasFiniteRange() const
    {
        // Both callers test inRange first, so the message below is logged only for entries that
        // would otherwise have been connected.
        if (std::isfinite (rangeMin) && std::isfinite (rangeMax))
            return true;
        ZeLib::log ("Modulation from {} to {} skipped: its range is not finite", source, destination);
        return false;
    }
};

// Hands back the parameter's own verdict; on false, Sampler::readChunk gives up the whole read.
bool setFloat (ZeLib::FloatParameter& parameter, const juce::var& value)
{
    return parameter.trySetValue ((float) (double) value);
}
} // namespace

//==============================================================================
void VoiceModulationSetter::operator() (Voice& voice) const
{
    // Voice::renderNextBlock holds the same mutex while it evaluates the graph, so a connection is
    // never added in the middle of a block. std::mutex is not recursive: the calling thread must
    // not already hold this voice's lock.
    const std::lock_guard<std::mutex> voiceLock (voice.lock);
    // connect takes the source first, whereas the struct declares destination first; swapping the
    // two would compile, since both are int.
    voice.graph.connect (source, destination, { curve, rangeMin, rangeMax }, subModSource);
}

juce::var writeVoiceModulations (const Voice& voice)
{
    // Gives the voice the method names that writeModulations expects. It holds only a reference
    // and lives no longer than the call.
    struct VoiceGraph
    {
        const Voice& voice;
        int connectionCount() const { return voice.modulationCount(); }
        bool getConnection (int i, int& s, int& d, CurveAndRange& m, int& sub) const { return voice.getModulation (i, s, d, m, sub); }
    };
    return writeModulations (VoiceGraph { voice });
}

juce::var writeGlobalModulations (const ModulationGraph& graph)
{
    return writeModulations (graph);
}

//==============================================================================
juce::var Patch::writeChunk() const
{
    // Fetched once, so that the null test and the path below speak of the same sample.
    const auto current = getSample();
    const auto path = current != nullptr ? relativeSamplePath (current->file) : std::string();

    // Every key that readChunk can require is written, filepath included when the patch has no
    // sample, because a payload without it would be refused.
    return makeObject ([&] (juce::DynamicObject& o)
    {
        o.setProperty (Keys::baseNote, baseNote.getValue());
        o.setProperty (Keys::channelMin, channelMin.getValue());
        o.setProperty (Keys::channelMax, channelMax.getValue());
        // The path bytes are UTF-8. Building the String directly from the char pointer would
        // mishandle non-ASCII file names; readChunk gets the same bytes back through
        // toStdString().
        o.setProperty (Keys::filepath, juce::String::fromUTF8 (path.c_str()));
        o.setProperty (Keys::loopCrossfadeDuration, loopCrossfadeDuration.getValue());
        o.setProperty (Keys::loopLength, loopLength.getValue());
        o.setProperty (Keys::loopStart, loopStart.getValue());
        o.setProperty (Keys::noteMin, noteMin.getValue());
        o.setProperty (Keys::noteMax, noteMax.getValue());
        o.setProperty (Keys::type, type.getValue());
        o.setProperty (Keys::velocityMin, velocityMin.getValue());
        o.setProperty (Keys::velocityMax, velocityMax.getValue());
        o.setProperty (Keys::chokeGroup, chokeGroup.getValue());
        o.setProperty (Keys::pitchMode, pitchMode.getValue());
    });
}

// Returns false for a payload that is no object, fails the property check or holds a value that a
// parameter refuses. The first two leave the patch untouched; in the last case the properties
// applied earlier in the loop stay applied.
bool Patch::readChunk (const juce::var& payload, int version)
{
    auto* object = payload.getDynamicObject();
    if (object == nullptr)
        return false;

    // Links each integer property to its parameter. filepath is absent because it needs a file
    // load. A new integer setting needs a line here, one in the required list under its version,
    // and one in writeChunk.
    const std::pair<const juce::Identifier*, ZeLib::IntParameter*> intKeys[] = {
        { &Keys::baseNote, &baseNote },       { &Keys::channelMin, &channelMin },
        { &Keys::channelMax, &channelMax },   { &Keys::loopCrossfadeDuration, &loopCrossfadeDuration },
        { &Keys::loopLength, &loopLength },   { &Keys::loopStart, &loopStart },
        { &Keys::noteMin, &noteMin },         { &Keys::noteMax, &noteMax },
        { &Keys::type, &type },               { &Keys::velocityMin, &velocityMin },
        { &Keys::velocityMax, &velocityMax }, { &Keys::chokeGroup, &chokeGroup },
        { &Keys::pitchMode, &pitchMode },
    };

    // The base list holds twelve properties and serves versions 0 and 1. Version 2 asks for
    // thirteen and version 3 for fourteen, since the conditions below add up.
    std::vector<PropertySpec> required {
        { Keys::baseNote, PropertyKind::Int },    { Keys::channelMin, PropertyKind::Int },
        { Keys::channelMax, PropertyKind::Int },  { Keys::filepath, PropertyKind::String },
        { Keys::loopCrossfadeDuration, PropertyKind::Int }, { Keys::loopLength, PropertyKind::Int },
        { Keys::loopStart, PropertyKind::Int },   { Keys::noteMin, PropertyKind::Int },
        { Keys::noteMax, PropertyKind::Int },     { Keys::type, PropertyKind::Int },
        { Keys::velocityMin, PropertyKind::Int }, { Keys::velocityMax, PropertyKind::Int },
    };
    if (version >= 2)
        required.push_back ({ Keys::chokeGroup, PropertyKind::Int });
    if (version >= 3)
        required.push_back ({ Keys::pitchMode, PropertyKind::Int });

    const auto& properties = object->getProperties();
    // Comes before the first change to the patch, so the loop below can convert the required
    // values without testing their kinds.
    if (! ZeLib::checkProperties (required, properties))
        return false;

    // Walks what the payload contains, not what is required: an older payload without chokeGroup
    // leaves that parameter at its present value, and a name that matches nothing is passed over.
    for (const auto& property : properties)
    {
        if (property.name == Keys::filepath)
        {
            const auto path = property.value.toString().toStdString();
            // A sample that cannot be loaded is logged and does not fail the read, so the patch
            // keeps its other settings. Voice::startNote plays nothing for a patch without a
            // sample.
            if (auto loaded = loadSample (path, sampleRate))
                setSample (std::move (loaded));
            else
                ZeLib::log ("Sample {} was not loaded", path);
            continue;
        }

        for (const auto& [key, parameter] : intKeys)
            if (property.name == *key)
            {
                // A refused value ends the read at once and the caller sees the whole patch as
                // unreadable.
                if (! parameter->trySetValue ((int) property.value))
                    return false;
                break;
            }
    }
    return true;
}

//==============================================================================
juce::var Sampler::writeChunk()
{
    // Declared outside the block so that the list outlives the lock, which is then held only while
    // the voice is being read.
    juce::var voiceModulations;
    {
        const juce::ScopedLock synthesiserLock (lock);
        // The first voice can speak for the others because readChunk sends each voice modulation
        // through forEachVoice. Without a voice the cast yields null, and an empty array is stored
        // so that the property keeps the kind the reader requires.
        if (auto* first = dynamic_cast<Voice*> (getVoice (0)))
            voiceModulations = writeVoiceModulations (*first);
        else
            voiceModulations = juce::Array<juce::var>();
    }
    const auto globalList = writeGlobalModulations (globalGraph);

    juce::Array<juce::var> patchChunks;
    // Each patch is wrapped with its own version number, so the patch layout can change
    // independently of the Sampler's.
    for (auto* patch : patchList.patches)
        patchChunks.add (ZeLib::makeChunk (patch->writeChunk(), Patch::chunkVersion));

    return makeObject ([&] (juce::DynamicObject& o)
    {
        // The cast stores the value as a double, the kind that readChunk requires for these
        // properties.
        const auto number = [&] (const juce::Identifier& key, const ZeLib::FloatParameter& p) { o.setProperty (key, (double) p.getValue()); };
        const auto flag = [&] (const juce::Identifier& key, const ZeLib::BoolParameter& p) { o.setProperty (key, p.getValue()); };

        number (Keys::env1Attack, env1Attack);
        number (Keys::env1Decay, env1Decay);
        number (Keys::env1Sustain, env1Sustain);
        number (Keys::env1Release, env1Release);
        number (Keys::filterCutoff, filterCutoff);
        number (Keys::filterResonance, filterResonance);
        number (Keys::lfo1Freq, lfo1Freq);
        number (Keys::lfo2Freq, lfo2Freq);
        number (Keys::lfo3Freq, lfo3Freq);
        number (Keys::eqLowGain, eqLowGain);
        number (Keys::eqMidGain, eqMidGain);
        number (Keys::eqHighGain, eqHighGain);
        flag (Keys::reverbEnable, reverbEnable);
        number (Keys::reverbRoomSize, reverbRoomSize);
        number (Keys::reverbDamping, reverbDamping);
        number (Keys::reverbWidth, reverbWidth);
        number (Keys::reverbSend, reverbSend);
        flag (Keys::delayEnable, delayEnable);
        number (Keys::delayTime, delayTime);
        number (Keys::delayFeedback, delayFeedback);
        number (Keys::delaySend, delaySend);
        number (Keys::delayWidth, delayWidth);
        number (Keys::delayLPFFreq, delayLPF);
        number (Keys::delayHPFFreq, delayHPF);
        flag (Keys::distoEnable, distoEnable);
        number (Keys::distoInputGain, distoInputGain);
        number (Keys::distoOutputGain, distoOutputGain);
        number (Keys::distoTone, distoTone);
        flag (Keys::convolutionEnable, convolutionEnable);
        // The relative form is stored; on reading, findSampleFile turns it back into a file.
        o.setProperty (Keys::convolutionFilePath, juce::String::fromUTF8 (relativeSamplePath (convolutionFile).c_str()));
        number (Keys::outputGain, outputGain);
        o.setProperty (Keys::modulations, voiceModulations);
        o.setProperty (Keys::globalModulations, globalList);
        o.setProperty (Keys::patches, patchChunks);
    });
}

// Nothing changes until the property check has passed. After that, values are applied as they are
// met, so a false return from inside the loop leaves the Sampler partly updated.
bool Sampler::readChunk (const juce::var& payload, int version)
{
    auto* object = payload.getDynamicObject();
    if (object == nullptr)
        return false;

    // Version 0 needs only these ten properties. The blocks below bring the total to 29 for
    // version 1, 32 for version 2 and 34 for version 3.
    std::vector<PropertySpec> required {
        { Keys::env1Attack, PropertyKind::Double },  { Keys::env1Decay, PropertyKind::Double },
        { Keys::env1Release, PropertyKind::Double }, { Keys::env1Sustain, PropertyKind::Double },
        { Keys::filterCutoff, PropertyKind::Double }, { Keys::filterResonance, PropertyKind::Double },
        { Keys::lfo1Freq, PropertyKind::Double },    { Keys::lfo2Freq, PropertyKind::Double },
        { Keys::lfo3Freq, PropertyKind::Double },    { Keys::patches, PropertyKind::Array },
    };
    if (version >= 1)
        required.insert (required.end(), {
            { Keys::delayEnable, PropertyKind::Bool },     { Keys::delayFeedback, PropertyKind::Double },
            { Keys::delaySend, PropertyKind::Double },     { Keys::delayTime, PropertyKind::Double },
            { Keys::delayLPFFreq, PropertyKind::Double },  { Keys::delayHPFFreq, PropertyKind::Double },
            { Keys::delayWidth, PropertyKind::Double },    { Keys::distoEnable, PropertyKind::Bool },
            { Keys::eqLowGain, PropertyKind::Double },     { Keys::eqHighGain, PropertyKind::Double },
            { Keys::eqMidGain, PropertyKind::Double },     { Keys::globalModulations, PropertyKind::Array },
            { Keys::modulations, PropertyKind::Array },    { Keys::reverbDamping, PropertyKind::Double },
            { Keys::reverbEnable, PropertyKind::Bool },    { Keys::reverbRoomSize, PropertyKind::Double },
            { Keys::reverbSend, PropertyKind::Double },    { Keys::reverbWidth, PropertyKind::Double },
        });
    // An exact match, unlike its neighbours: distoDrive is required at version 1 alone, and later
    // versions require the input gain, output gain and tone instead. writeChunk does not write it.
    if (version == 1)
        required.push_back ({ Keys::distoDrive, PropertyKind::Double });
    if (version >= 2)
        required.insert (required.end(), {
            { Keys::distoInputGain, PropertyKind::Double }, { Keys::distoOutputGain, PropertyKind::Double },
            { Keys::distoTone, PropertyKind::Double },      { Keys::outputGain, PropertyKind::Double },
        });
    if (version >= 3)
        required.insert (required.end(), {
            { Keys::convolutionEnable, PropertyKind::Bool }, { Keys::convolutionFilePath, PropertyKind::String },
        });

    const auto& properties = object->getProperties();
    if (! ZeLib::checkProperties (required, properties))
        return false;

    // Links the numeric properties to their parameters. The names need not agree: delayLPFFreq
    // fills delayLPF and delayHPFFreq fills delayHPF, the same pairing that writeChunk uses.
    const std::pair<const juce::Identifier*, ZeLib::FloatParameter*> floatKeys[] = {
        { &Keys::env1Attack, &env1Attack },       { &Keys::env1Decay, &env1Decay },
        { &Keys::env1Release, &env1Release },     { &Keys::env1Sustain, &env1Sustain },
        { &Keys::filterCutoff, &filterCutoff },   { &Keys::filterResonance, &filterResonance },
        { &Keys::lfo1Freq, &lfo1Freq },           { &Keys::lfo2Freq, &lfo2Freq },
        { &Keys::lfo3Freq, &lfo3Freq },           { &Keys::delayFeedback, &delayFeedback },
        { &Keys::delaySend, &delaySend },         { &Keys::delayTime, &delayTime },
        { &Keys::delayLPFFreq, &delayLPF },       { &Keys::delayHPFFreq, &delayHPF },
        { &Keys::delayWidth, &delayWidth },       { &Keys::eqLowGain, &eqLowGain },
        { &Keys::eqHighGain, &eqHighGain },       { &Keys::eqMidGain, &eqMidGain },
        { &Keys::reverbDamping, &reverbDamping }, { &Keys::reverbRoomSize, &reverbRoomSize },
        { &Keys::reverbSend, &reverbSend },       { &Keys::reverbWidth, &reverbWidth },
        { &Keys::distoInputGain, &distoInputGain }, { &Keys::distoOutputGain, &distoOutputGain },
        { &Keys::distoTone, &distoTone },         { &Keys::outputGain, &outputGain },
    };
    const std::pair<const juce::Identifier*, ZeLib::BoolParameter*> boolKeys[] = {
        { &Keys::delayEnable, &delayEnable },   { &Keys::distoEnable, &distoEnable },
        { &Keys::reverbEnable, &reverbEnable }, { &Keys::convolutionEnable, &convolutionEnable },
    };

    // Properties are handled in the order in which the payload stores them, so no branch may count
    // on another having run first.
    for (const auto& property : properties)
    {
        const auto& name = property.name;
        const auto& value = property.value;

        if (name == Keys::modulations)
        {
            // Cleared first, so that the stored list replaces the current voice connections
            // instead of adding to them; an empty list leaves none. The argument false selects the
            // voices, true the global graph.
            clearModulations (false);
            for (const auto& element : *value.getArray())
            {
                ModulationEntry entry;
                // A malformed element fails the read, whereas a well-formed one with an unknown
                // source, destination or curve is merely skipped just below.
                if (! entry.read (element))
                    return false;
                // The setter is filled by position in its declared order, destination before
                // source. It then runs on the voices, taking each voice's lock in turn.
                if (entry.inRange (Voice::sourceCount, Voice::destinationCount) && entry.hasFiniteRange())
                    forEachVoice (VoiceModulationSetter { entry.destination, entry.source, entry.curve,
                                                          entry.rangeMin, entry.rangeMax, entry.subModSource });
            }
            // Called once after the whole list rather than per connection, and also when the list
            // was empty or every entry was skipped.
            modulationsChanged();
        }
        else if (name == Keys::globalModulations)
        {
            clearModulations (true);
            for (const auto& element : *value.getArray())
            {
                ModulationEntry entry;
                if (! entry.read (element))
                    return false;
                // The same test as for the voices, but against the global counts, since the same
                // number can be valid in one graph and not in the other.
                if (entry.inRange (globalSourceCount, globalDestinationCount) && entry.hasFiniteRange())
                    addModulation (true, entry.source, entry.destination,
                                   { entry.curve, entry.rangeMin, entry.rangeMax }, entry.subModSource);
                globalModulationsChanged();
            }
        }
        else if (name == Keys::patches)
        {
            // patches is in the required list for every version, with kind Array, which is what
            // allows the pointer to be used without a null test.
            for (const auto& element : *value.getArray())
            {
                // Falls back to the synthesiser's current rate while sampleLoadRate is still zero.
                // The rate is passed at construction, ahead of readChunk, which loads the patch's
                // sample.
                Patch::Ptr patch (new Patch (sampleLoadRate > 0.0 ? sampleLoadRate : getSampleRate()));
                // Tries the element as a versioned chunk first, then as a bare payload of version
                // 0. If both fail the read ends; the Ptr frees this patch, while those already
                // added stay in the list.
                if (! ZeLib::loadChunk (element, *patch) && ! patch->readChunk (element, 0))
                    return false;
                patchList.add (patch);
            }
        }
        else if (name == Keys::convolutionFilePath)
        {
            setConvolutionFile (findSampleFile (value.toString().toStdString()));
        }
        else if (name == Keys::distoDrive)
        {
            // Stored by an older version; nothing reads it any more.
        }
        else
        {
            // The switch table is searched only when no numeric parameter matched. A name found in
            // neither table is ignored and does not fail the read.
            bool handled = false;
            for (const auto& [key, parameter] : floatKeys)
                if (name == *key)
                {
                    if (! setFloat (*parameter, value))
                        return false;
                    handled = true;
                    break;
                }
            if (! handled)
                for (const auto& [key, parameter] : boolKeys)
                    if (name == *key)
                    {
                        // Any stored value becomes exactly 0 or 1, and no result is checked, so a
                        // switch cannot fail the read the way a refused number does.
                        parameter->setIntValue ((bool) value ? 1 : 0);
                        break;
                    }
        }
    }
    // Also reached when modulations were skipped or sample files could not be loaded: true means
    // that the payload was well formed and its values were accepted.
    return true;
}

} // namespace Zelo::Sampler::Data
