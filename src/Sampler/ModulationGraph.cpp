/*
 * Maps ids to node outputs and inputs, connects them, and works out the order in which the nodes
 * are evaluated. Nodes are registered first; connect then looks up the ids, attaches a connection
 * to the destination input and calls sort. sort puts sources ahead of their consumers, and
 * planSteps flattens that order into the lists process walks. The graph keeps plain pointers to
 * nodes and inputs, so both must stay alive and in place while it is used.
 */
#include "Sampler/ModulationGraph.h"

#include <cmath>
#include <typeinfo>

#include "ZeLib/Log.h"

namespace Zelo::Sampler::Data
{

// Each pair is an id and the index of an input or output in the node. The node joins the
// evaluation order only when sort next runs.
void ModulationGraph::addNode (Node& node, std::vector<std::pair<int, int>> destinationIds, std::vector<std::pair<int, int>> sourceIds)
{
    entries.push_back ({ std::move (destinationIds), std::move (sourceIds), &node });
}

void ModulationGraph::addDestination (Node& node, int id)
{
    addNode (node, { { id, 0 } }, {});
}

void ModulationGraph::addSource (Node& node, int id)
{
    addNode (node, {}, { { id, 0 } });
}

// The first registered match wins. An entry whose index the node does not have is passed over and
// the search goes on.
NodeOutput* ModulationGraph::findSource (int id) const
{
    for (const auto& entry : entries)
        for (const auto& [sourceId, index] : entry.sources)
            if (sourceId == id && index >= 0 && (size_t) index < entry.node->outputs.size())
                return &entry.node->outputs[(size_t) index];
    return nullptr;
}

NodeInput* ModulationGraph::findDestination (int id) const
{
    for (const auto& entry : entries)
        for (const auto& [destinationId, index] : entry.destinations)
            if (destinationId == id && index >= 0 && (size_t) index < entry.node->inputs.size())
                return &entry.node->inputs[(size_t) index];
    return nullptr;
}

// All checks come before the first change, so a refused call leaves the graph as it was. An input
// takes a given source only once. A sub-modulation id that is negative or unknown does not refuse
// the call; the connection is made without one.
bool ModulationGraph::connect (int sourceId, int destinationId, const CurveAndRange& mapping, int subModSourceId)
{
    if (! std::isfinite (mapping.rangeMin) || ! std::isfinite (mapping.rangeMax))
        return false;

    auto* source = findSource (sourceId);
    auto* destination = findDestination (destinationId);
    if (source == nullptr || destination == nullptr)
        return false;

    auto* subModSource = subModSourceId < 0 ? nullptr : findSource (subModSourceId);

    for (const auto& existing : destination->connections)
        if (existing->source == source)
            return false;

    auto connection = std::make_unique<ModulationConnection>();
    connection->source = source;
    connection->curve = mapping.curve;
    connection->rangeMin = mapping.rangeMin;
    connection->rangeMax = mapping.rangeMax;
    connection->subModSource = subModSource;
    destination->connections.push_back (std::move (connection));

    // Both owners must count the destination as a consumer, or sort could place the sub-modulation
    // source after the node that reads it.
    source->owner->addConsumer (*destination->owner);
    if (subModSource != nullptr)
        subModSource->owner->addConsumer (*destination->owner);

    sort();
    return true;
}

void ModulationGraph::process()
{
    for (const auto& step : steps)
    {
        // Inputs are updated right before their own node, when the nodes earlier in the order have
        // already run. firstInput 3 with inputCount 2 means entries 3 and 4.
        for (int k = 0; k < step.inputCount; ++k)
            connectedInputs[(size_t) (step.firstInput + k)]->update();
        switch (step.kind)
        {
            case Step::plain:
                break;
            case Step::constant:
                if (auto* constant = static_cast<ConstantNode*> (step.node); constant->needsProcess())
                    constant->process();
                break;
            case Step::evaluated:
                step.node->process();
                break;
        }
    }
}

void ModulationGraph::planSteps()
{
    // Most inputs have no connection and nothing to update: only those that
    // have one are listed. Connections are only ever added through connect(),
    // which sorts again; one removed leaves an input that updates to nothing.
    steps.clear();
    connectedInputs.clear();
    for (auto* node : order)
    {
        // Kept as an index, since the list may move in memory as it grows.
        const auto first = (int) connectedInputs.size();
        for (auto& input : node->inputs)
            if (! input.connections.empty())
                connectedInputs.push_back (&input);
        // Node::process itself does nothing; a constant's output only
        // changes when it is set (and stops being new one evaluation later).
        auto kind = Step::evaluated;
        // typeid matches the exact class, so a class derived from Node or ConstantNode stays
        // evaluated and has its process called each time.
        if (typeid (*node) == typeid (Node))
            kind = Step::plain;
        else if (typeid (*node) == typeid (ConstantNode))
            kind = Step::constant;
        const int inputCount = (int) connectedInputs.size() - first;
        // A plain node with no connection has nothing to do at all.
        if (kind == Step::plain && inputCount == 0)
            continue;
        steps.push_back ({ node, first, inputCount, kind });
    }
}

// Removes connections from the back of each input until none is left. The nodes stay registered,
// and the plan is not rebuilt.
void ModulationGraph::clear()
{
    for (auto* node : order)
        for (auto& input : node->inputs)
            while (! input.connections.empty())
                node->removeConnection (input, input.connections.size() - 1);
}

// Depth-first walk over the consumers. Mark 0 is unvisited, 1 is on the current path, 2 is
// finished; meeting a 1 means a cycle and returns false. A node goes to the front only after all
// its consumers are in, so for A feeding B the result grows from B to A, B.
bool ModulationGraph::visit (Node& node, std::vector<Node*>& result)
{
    node.mark = 1;
    for (const auto& [consumer, count] : node.consumers)
    {
        if (consumer->mark == 2)
            continue;
        if (consumer->mark == 1 || ! visit (*consumer, result))
            return false;
    }
    node.mark = 2;
    result.insert (result.begin(), &node);
    return true;
}

void ModulationGraph::sort()
{
    std::vector<Node*> defaultOrder;
    defaultOrder.reserve (entries.size());
    for (const auto& entry : entries)
    {
        defaultOrder.push_back (entry.node);
        // Marks left by the previous sort would make nodes look finished.
        entry.node->mark = 0;
    }

    std::vector<Node*> result;
    result.reserve (defaultOrder.size());

    for (auto* node : defaultOrder)
    {
        // Already placed, either as a consumer of an earlier node or through an earlier entry of
        // the same node.
        if (node->mark == 2)
            continue;
        if (node->mark == 1 || ! visit (*node, result))
        {
            ZeLib::logLine ("Cycle found, use default sort");
            // With a cycle the nodes run in the order they were registered. The connection that
            // closed it stays, and connect still returns true.
            order = std::move (defaultOrder);
            planSteps();
            return;
        }
    }
    order = std::move (result);
    planSteps();
}

// Walks the inputs as getConnection does, so the valid indices there run from 0 to this count less
// one.
int ModulationGraph::connectionCount() const
{
    int count = 0;
    for (const auto& entry : entries)
        for (const auto& [id, index] : entry.destinations)
            if (index >= 0 && (size_t) index < entry.node->inputs.size())
                count += (int) entry.node->inputs[(size_t) index].connections.size();
    return count;
}

// Reverse of findSource, matching by address; -1 if the output is null or not registered.
int ModulationGraph::sourceIdOf (const NodeOutput* output) const
{
    for (const auto& entry : entries)
        for (const auto& [sourceId, index] : entry.sources)
            if (index >= 0 && (size_t) index < entry.node->outputs.size() && &entry.node->outputs[(size_t) index] == output)
                return sourceId;
    return -1;
}

// Treats the connections of all registered inputs as one list. With inputs holding 2, 0 and 3
// connections, index 3 passes the first two with n at 2 and picks connection 1 of the third.
bool ModulationGraph::getConnection (int index, int& sourceId, int& destinationId, CurveAndRange& mapping, int& subModSourceId) const
{
    if (index < 0)
        return false;

    int n = 0;
    for (const auto& entry : entries)
        for (const auto& [id, inputIndex] : entry.destinations)
        {
            if (inputIndex < 0 || (size_t) inputIndex >= entry.node->inputs.size())
                continue;
            const auto& connections = entry.node->inputs[(size_t) inputIndex].connections;
            if (index >= n + (int) connections.size())
            {
                n += (int) connections.size();
                continue;
            }

            const auto& connection = *connections[(size_t) (index - n)];
            destinationId = id;
            mapping = { connection.curve, connection.rangeMin, connection.rangeMax };
            sourceId = sourceIdOf (connection.source);
            subModSourceId = connection.subModSource != nullptr ? sourceIdOf (connection.subModSource) : -1;
            // False if a source has no registered id; the output arguments have been written by
            // then all the same.
            return sourceId >= 0 && (connection.subModSource == nullptr || subModSourceId >= 0);
        }
    return false;
}

} // namespace Zelo::Sampler::Data
