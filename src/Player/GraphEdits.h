#pragma once

// The player's changes to its processor graph, gathered so that one operation
// (a track made, a preset loaded, the song cleared) rebuilds the graph's
// render sequence once instead of once per node and connection: each rebuild
// walks every node and connection of the graph, so sixteen tracks made one
// edit at a time cost hundreds of rebuilds.
//
// Outside a Batch every edit rebuilds at once, as the graph does by default.
// Inside one, edits only mark the graph as changed, and the outermost Batch
// rebuilds it as it ends, before the operation returns: the audio thread never
// renders a sequence that still holds nodes the operation took out. The graph
// also posts one rebuild of its own for the deferred edits; it finds the same
// graph and changes nothing that plays. Message thread only.

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

namespace Zelo::Player
{

class GraphEdits
{
public:
    using Graph = juce::AudioProcessorGraph;
    using UpdateKind = Graph::UpdateKind;

    explicit GraphEdits (Graph& graphToEdit) : graph (graphToEdit) {}

    class Batch
    {
    public:
        explicit Batch (GraphEdits& editsToGroup) : edits (editsToGroup) { ++edits.depth; }
        ~Batch()
        {
            if (--edits.depth == 0 && edits.changed)
            {
                edits.changed = false;
                // The graph has no call that only rebuilds; this one does,
                // and removes nothing: every connection made here was checked
                // as it was added.
                edits.graph.removeIllegalConnections (UpdateKind::sync);
                edits.didRebuild();
            }
        }

    private:
        GraphEdits& edits;
        JUCE_DECLARE_NON_COPYABLE (Batch)
    };

    Graph::Node::Ptr addNode (std::unique_ptr<juce::AudioProcessor> processor)
    {
        auto node = graph.addNode (std::move (processor), {}, kind());
        afterEdit();
        return node;
    }

    void removeNode (Graph::NodeID node)
    {
        graph.removeNode (node, kind());
        afterEdit();
    }

    bool addConnection (const Graph::Connection& connection)
    {
        const auto added = graph.addConnection (connection, kind());
        afterEdit();
        return added;
    }

    // Called after every rebuild made here, once the graph renders its new
    // sequence (the player's rest follows the graph's nodes from it).
    void setRebuildListener (std::function<void()> listener) { rebuildListener = std::move (listener); }

    Graph& graph;

private:
    UpdateKind kind()
    {
        if (depth == 0)
            return UpdateKind::sync;
        changed = true;
        return UpdateKind::async;
    }

    void afterEdit()
    {
        if (depth == 0)
            didRebuild();
    }

    void didRebuild()
    {
        if (rebuildListener)
            rebuildListener();
    }

    int depth = 0;
    bool changed = false;
    std::function<void()> rebuildListener;

    JUCE_DECLARE_NON_COPYABLE (GraphEdits)
};

} // namespace Zelo::Player
