#include "Sampler/ModulationNode.h"

#include <array>
#include <cmath>
#include <limits>

namespace Zelo::Sampler::Data
{

double mapCurve (const CurveAndRange& mapping, double x)
{
    const double a = mapping.rangeMin;
    const double b = mapping.rangeMax;

    switch (mapping.curve)
    {
        case CurveAndRange::exponential:
        {
            // A geometric interpolation, shifted away from zero when the range
            // touches or crosses it.
            double shift;
            if ((a < 0.0) != (b < 0.0))
                shift = 1.0 - std::min (a, b);
            else if (std::min (std::abs (a), std::abs (b)) >= std::numeric_limits<double>::epsilon())
                shift = 0.0;
            else if (a < 0.0)
                shift = -1.0 - std::max (a, b);
            else
                shift = 1.0 - std::min (a, b);

            return (a + shift) * std::pow ((b + shift) / (a + shift), x) - shift;
        }
        case CurveAndRange::power13:
            return a + (b - a) * std::pow (x, 1.3);
        case CurveAndRange::power07:
            return a + (b - a) * std::pow (x, 0.7);
        default:
            return a + (b - a) * x;
    }
}

//==============================================================================
void NodeInput::update() noexcept
{
    if (connections.empty())
        return;

    previousValue = value;

    // Recomputed whenever one source (or the base, or the set of connections)
    // is new; the others contribute their current values, so that a constant
    // (velocity, a controller) keeps counting while an envelope or LFO moves
    // the same input or the parameter under it is set.
    bool anyUpdated = baseChanged;
    baseChanged = false;
    for (const auto& connection : connections)
        anyUpdated = anyUpdated || connection->source->updated
                     || (connection->subModSource != nullptr && connection->subModSource->updated);

    if (! anyUpdated)
        return;

    const bool multiplying = combineMode == multiply;
    double accumulator = neutralStart ? (multiplying ? 1.0 : 0.0) : baseValue;

    for (const auto& connection : connections)
    {
        // A source that did not move gives what it gave last time (its
        // curve can cost a power).
        const bool moved = connection->source->updated
                           || (connection->subModSource != nullptr && connection->subModSource->updated);
        if (moved || ! connection->hasContribution)
        {
            double c = mapCurve ({ connection->curve, connection->rangeMin, connection->rangeMax },
                                 connection->source->normalisedValue());
            if (connection->subModSource != nullptr)
                c *= connection->subModSource->normalisedValue();
            connection->contribution = c;
            connection->hasContribution = true;
        }

        const double c = connection->contribution;
        accumulator = multiplying ? accumulator * c : accumulator + c;
    }

    if (std::isfinite (accumulator))
        value = accumulator;
}

//==============================================================================
Node::Node (int inputCount, int outputCount)
{
    inputs.reserve ((size_t) inputCount);
    for (int i = 0; i < inputCount; ++i)
        inputs.emplace_back (*this);

    outputs.reserve ((size_t) outputCount);
    for (int i = 0; i < outputCount; ++i)
        outputs.emplace_back (*this);
}

Node::~Node()
{
    for (auto& input : inputs)
        while (! input.connections.empty())
            removeConnection (input, input.connections.size() - 1);

    // Connections elsewhere that read this node's outputs would dangle.
    const auto feedsFromHere = [this] (const NodeOutput* output) { return output != nullptr && output->owner == this; };

    const auto consumersCopy = consumers;
    for (const auto& [consumer, count] : consumersCopy)
    {
        if (consumer == this)
            continue;
        for (auto& input : consumer->inputs)
            for (size_t i = input.connections.size(); i-- > 0;)
                if (feedsFromHere (input.connections[i]->source) || feedsFromHere (input.connections[i]->subModSource))
                    consumer->removeConnection (input, i);
    }
    consumers.clear();
}

void Node::setSampleRate (double) {}
void Node::process() {}

void Node::addConsumer (Node& consumer)
{
    ++consumerAdditions;
    for (auto& entry : consumers)
        if (entry.first == &consumer)
        {
            ++entry.second;
            return;
        }
    consumers.emplace_back (&consumer, 1);
}

void Node::removeConsumer (Node& consumer)
{
    for (size_t i = 0; i < consumers.size(); ++i)
        if (consumers[i].first == &consumer)
        {
            if (--consumers[i].second <= 0)
                consumers.erase (consumers.begin() + (std::ptrdiff_t) i);
            return;
        }
}

void Node::removeConnection (NodeInput& input, size_t index)
{
    auto& connection = input.connections[index];
    if (connection->source != nullptr)
        connection->source->owner->removeConsumer (*this);
    if (connection->subModSource != nullptr)
        connection->subModSource->owner->removeConsumer (*this);
    input.connections.erase (input.connections.begin() + (std::ptrdiff_t) index);
}

//==============================================================================
ConstantNode::ConstantNode() : Node (0, 1) {}

void ConstantNode::set (double x) noexcept
{
    pendingValue = x;
    changed = true;
}

void ConstantNode::process()
{
    auto& output = outputs[0];
    output.updated = changed;
    outputMarkedNew = changed;
    if (changed)
    {
        output.value = pendingValue;
        changed = false;
    }
}

//==============================================================================
EnvNode::EnvNode() : Node (4, 1)
{
    inputsCompared.fill (std::numeric_limits<double>::quiet_NaN()); // compared at the first evaluation
    inputs[sustainInput].combineMode = NodeInput::multiply;
    inputs[sustainInput].setValue (1.0, true);
    envelope.setSampleRate (44100.0);
    applied = envelope.getParameters();
}

void EnvNode::setParameters (float attack, float decay, float sustain, float release)
{
    inputs[attackInput].setValue (attack, true);
    inputs[decayInput].setValue (decay, true);
    inputs[sustainInput].setValue (sustain, true);
    inputs[releaseInput].setValue (release, true);
}

juce::ADSR::Parameters EnvNode::parametersFromInputs() const
{
    const auto time = [this] (int index) { return juce::jlimit (0.0f, 1.0e6f, (float) inputs[(size_t) index].value); };
    return { time (attackInput), time (decayInput),
             juce::jlimit (0.0f, 1.0f, (float) inputs[sustainInput].value),
             time (releaseInput) };
}

std::array<double, 4> EnvNode::inputValues() const noexcept
{
    return { inputs[attackInput].value, inputs[decayInput].value, inputs[sustainInput].value, inputs[releaseInput].value };
}

void EnvNode::takeParametersFromInputs()
{
    inputsCompared = inputValues();
    applied = parametersFromInputs();
    envelope.setParameters (applied);
}

void EnvNode::setSampleRate (double rate)
{
    envelope.setSampleRate (rate);
    takeParametersFromInputs();
}

void EnvNode::startFromZero()
{
    // A setting changed since the last evaluation would otherwise only be
    // seen after the note started (and a new attack skipped).
    takeParametersFromInputs();
    envelope.reset();
    envelope.noteOn();
}

void EnvNode::process()
{
    // The rates are recomputed only when a setting moved: recomputing them
    // would replace the release rate taken from the level at note-off. The
    // applied parameters are always those of inputsCompared (every path
    // that applies them records the inputs it took them from), so inputs
    // that hold still need no comparison.
    const auto values = inputValues();
    if (values != inputsCompared)
    {
        inputsCompared = values;
        const auto wanted = parametersFromInputs();
        if (wanted.attack != applied.attack || wanted.decay != applied.decay
            || wanted.sustain != applied.sustain || wanted.release != applied.release)
            takeParametersFromInputs();
    }

    // A level that holds (the sustain, the silence after the release) is not
    // new, and the inputs it feeds keep their values; it is new again for a
    // consumer connected since, as a moving level would be.
    const double level = envelope.getNextSample();
    outputs[0].updated = level != outputs[0].value || consumerAdditions != consumerAdditionsSeen;
    consumerAdditionsSeen = consumerAdditions;
    outputs[0].value = level;
}

//==============================================================================
const float* sineTable()
{
    static const auto table = []
    {
        std::array<float, LFONode::tableSize> values {};
        for (int n = 0; n < LFONode::tableSize; ++n)
            values[(size_t) n] = std::sin (2.0f * juce::MathConstants<float>::pi * (float) n / (float) LFONode::tableSize);
        return values;
    }();
    return table.data();
}

LFONode::LFONode() : Node (1, 1), table (sineTable())
{
    inputs[0].setValue (2.0, true);
    outputs[0].minimum = -1.0;
    outputs[0].maximum = 1.0;
}

void LFONode::setIncrement (double rate)
{
    incrementRate = rate;
    increment = rate / evaluationRate;
    if (! std::isfinite (increment))
        increment = 0.0;
}

void LFONode::setRate (double x)
{
    inputs[0].setValue (x, true);
    setIncrement (x);
}

void LFONode::setSampleRate (double rate)
{
    if (rate <= 0.0)
        return;
    evaluationRate = rate;
    setIncrement (inputs[0].value);
}

void LFONode::process()
{
    const double rate = inputs[0].value;
    if (rate != incrementRate)
        setIncrement (rate);

    // Nothing reads an LFO without consumers: only its phase moves on (its
    // output is brought up to date at its first evaluation with a consumer).
    if (consumers.empty())
    {
        advance();
        return;
    }

    const double p = (double) tableSize * phase;
    const auto i = (std::uint32_t) p;
    const auto f = (float) (p - (double) i);
    outputs[0].value = table[i & (tableSize - 1)] * (1.0f - f) + table[(i + 1) & (tableSize - 1)] * f;

    advance();
}

void LFONode::advanceBy (std::uint64_t evaluations) noexcept
{
    if (evaluations == 0)
        return;
    const double distance = increment * static_cast<double> (evaluations);
    phase += distance - std::floor (distance);
    phase -= std::floor (phase);
    if (! (phase >= 0.0 && phase < 1.0))
        phase = 0.0;
}

void LFONode::advance() noexcept
{
    // Wrapped with floor rather than fmod so that a negative rate runs the
    // phase backwards and it never leaves [0, 1).
    phase += increment;
    // One step past either end is the usual case: the same wrap as floor's,
    // without its cost.
    if (phase >= 1.0 && phase < 2.0)
        phase -= 1.0;
    else if (phase < 0.0 && phase >= -1.0)
        phase += 1.0;
    else if (! (phase >= 0.0 && phase < 1.0))
        phase -= std::floor (phase);
    if (! (phase >= 0.0 && phase < 1.0))
        phase = 0.0;
}

} // namespace Zelo::Sampler::Data
