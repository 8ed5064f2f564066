#pragma once

// A graph of modulation nodes owned elsewhere, addressed by integer ids.
// Connections are made and listed by (source id, destination id); process()
// evaluates every node once, sources before the nodes they feed.

#include <utility>
#include <vector>

#include "Sampler/ModulationNode.h"

namespace Zelo::Sampler::Data
{

class ModulationGraph
{
public:
    struct Entry
    {
        std::vector<std::pair<int, int>> destinations; // (id, input index)
        std::vector<std::pair<int, int>> sources;      // (id, output index)
        Node* node = nullptr;
    };

    void addNode (Node& node, std::vector<std::pair<int, int>> destinationIds, std::vector<std::pair<int, int>> sourceIds);
    void addDestination (Node& node, int id);
    void addSource (Node& node, int id);

    // Adds one connection; false (and nothing changes) for an unknown id, a
    // range that is not finite, or a second connection from the same source
    // output into the same input.
    bool connect (int sourceId, int destinationId, const CurveAndRange& mapping, int subModSourceId);

    void process();
    void clear();
    void sort();

    int connectionCount() const;
    bool getConnection (int index, int& sourceId, int& destinationId, CurveAndRange& mapping, int& subModSourceId) const;

    // The output a source id names, or the input a destination id names.
    NodeOutput* findSource (int id) const;
    NodeInput* findDestination (int id) const;

    const std::vector<Node*>& evaluationOrder() const noexcept { return order; }

private:
    int sourceIdOf (const NodeOutput* output) const;
    bool visit (Node& node, std::vector<Node*>& result);
    void planSteps();

    // What process() does, made by sort(): per node in evaluation order, its
    // inputs with connections (a range of connectedInputs), then the node,
    // unless evaluating it can change nothing: a plain node (a destination)
    // does nothing, a constant only when it was set or was new last time.
    struct Step
    {
        enum Kind
        {
            evaluated,
            plain,
            constant
        };

        Node* node;
        int firstInput;
        int inputCount;
        Kind kind;
    };

    std::vector<Entry> entries;
    std::vector<Node*> order;
    std::vector<Step> steps;
    std::vector<NodeInput*> connectedInputs;
};

} // namespace Zelo::Sampler::Data
