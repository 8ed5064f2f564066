#pragma once

// Nodes of the modulation graphs: numbered inputs that sum or multiply the
// contributions of modulation connections, and outputs with a value range.
// Nodes take no lock; their owner serialises every access.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace Zelo::Sampler::Data
{

class Node;
struct NodeOutput;

// How one connection maps its source's normalised value onto its range.
struct CurveAndRange
{
    enum Curve
    {
        linear = 0,
        exponential = 1,
        power13 = 2,
        power07 = 3
    };

    int curve = linear;
    double rangeMin = 0.0;
    double rangeMax = 1.0;
};

// The contribution of a connection with this curve and range for a source at
// normalised value x.
double mapCurve (const CurveAndRange& mapping, double x);

struct ModulationConnection
{
    NodeOutput* source = nullptr;
    int curve = 0;
    double rangeMin = 0.0;
    double rangeMax = 1.0;
    NodeOutput* subModSource = nullptr;

    // The contribution last computed, reused while neither source moved.
    double contribution = 0.0;
    bool hasContribution = false;
};

struct NodeOutput
{
    explicit NodeOutput (Node& ownerNode) : owner (&ownerNode) {}

    double normalisedValue() const noexcept
    {
        const double span = maximum - minimum;
        return span != 0.0 ? (value - minimum) / span : 0.0;
    }

    Node* owner;
    bool updated = true; // the value may have changed at the owner's last evaluation
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 1.0;
};

struct NodeInput
{
    enum CombineMode
    {
        add = 0,
        multiply = 1
    };

    explicit NodeInput (Node& ownerNode) : owner (&ownerNode) {}

    void setValue (double x, bool alsoBase) noexcept
    {
        value = x;
        if (alsoBase)
            baseValue = x;
    }

    // A new base (a parameter was set) under whatever connections there are:
    // an unconnected input takes it at once, a connected one at its next
    // update, with every connection's current contribution on top, moving or
    // not.
    void setBase (double x) noexcept
    {
        baseValue = x;
        if (connections.empty())
            value = x;
        else
            baseChanged = true;
    }

    // Recomputes the value from the base and the connections. A sum or product
    // that is not finite is not taken: the input keeps its last finite value.
    void update() noexcept;

    Node* owner;
    int combineMode = add;
    bool neutralStart = false;
    double value = 0.0;
    double previousValue = 0.0;
    double baseValue = 0.0;
    bool baseChanged = false; // the base or the connections changed since the last update
    std::vector<std::unique_ptr<ModulationConnection>> connections;
};

class Node
{
public:
    Node (int inputCount, int outputCount);
    virtual ~Node();

    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;

    virtual void setSampleRate (double evaluationRate);
    virtual void process();

    void addConsumer (Node& consumer);
    void removeConsumer (Node& consumer);

    // Removes one connection of one of this node's inputs, keeping the
    // consumer counts of its sources right.
    void removeConnection (NodeInput& input, size_t index);

    std::vector<NodeInput> inputs;
    std::vector<NodeOutput> outputs;
    std::string name;
    std::vector<std::pair<Node*, std::int32_t>> consumers;
    std::int32_t mark = 0;
    std::uint32_t consumerAdditions = 0; // counts addConsumer calls, for nodes that skip unchanged outputs
};

class ConstantNode : public Node
{
public:
    ConstantNode();

    void set (double x) noexcept;
    void process() override;

    // Whether evaluating it would change anything: it was set, or its output
    // is still marked new from the last evaluation. Read from the node
    // itself, without touching the output's storage.
    bool needsProcess() const noexcept { return changed || outputMarkedNew; }

    bool changed = false;
    double pendingValue = 0.0;

private:
    bool outputMarkedNew = true; // as a new output starts
};

class EnvNode : public Node
{
public:
    enum InputIndex
    {
        attackInput = 0,
        decayInput = 1,
        sustainInput = 2,
        releaseInput = 3
    };

    EnvNode();

    void setParameters (float attack, float decay, float sustain, float release);
    void setSampleRate (double rate) override;

    // Starts the envelope from level 0 with the current input values.
    void startFromZero();
    void process() override;

    juce::ADSR envelope;

private:
    // The envelope's parameters from the inputs, kept in their meaningful
    // ranges (times not negative, sustain 0..1).
    juce::ADSR::Parameters parametersFromInputs() const;
    void takeParametersFromInputs();
    std::array<double, 4> inputValues() const noexcept;

    juce::ADSR::Parameters applied;
    std::uint32_t consumerAdditionsSeen = 0;
    // The input values the applied parameters were last compared with or
    // taken from: while they hold, the applied parameters are theirs.
    std::array<double, 4> inputsCompared;
};

class LFONode : public Node
{
public:
    static constexpr int tableSize = 8192;

    LFONode();

    void setRate (double x);
    void setSampleRate (double rate) override;
    void process() override;

    // One evaluation's phase advance without computing the output.
    void advance() noexcept;
    // The phase advance of that many evaluations at the current rate.
    void advanceBy (std::uint64_t evaluations) noexcept;

    const float* table;
    double evaluationRate = 44100.0;
    double phase = 0.0;
    double increment = 2.0 / 44100.0;

private:
    void setIncrement (double rate);

    double incrementRate = 0.0; // the rate input's value the increment was made for
};

// The shared sine table of the LFOs, built on first use.
const float* sineTable();

} // namespace Zelo::Sampler::Data
