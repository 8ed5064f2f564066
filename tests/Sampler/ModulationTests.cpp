// Modulation nodes and the modulation graph.

#include <cmath>

#include <gtest/gtest.h>

#include "Sampler/ModulationGraph.h"
#include "TestSupport.h"

using namespace Zelo::Sampler::Data;

TEST (ModulationCurves, MapTheNormalisedSourceOntoTheRange)
{
    struct Case
    {
        int curve;
        double a, b, x, expected;
    };
    // Curve 1 is geometric: halfway from 100 to 1000 is 100 * 10^0.5 = 316.23. Ranges that touch
    // or cross zero have no such ratio; the values expected there fit a range shifted to start at
    // 1. So -1 to 1 becomes 1 to 3, and its midpoint sqrt(3) is moved back by 2, to about -0.27.
    const Case cases[] = {
        { 0, 0.0, 1.0, 0.25, 0.25 },
        { 0, 100.0, 200.0, 0.5, 150.0 },
        { 7, 100.0, 200.0, 0.5, 150.0 }, // unknown curves are linear
        { 2, 0.0, 1.0, 0.5, std::pow (0.5, 1.3) },
        { 3, 0.0, 1.0, 0.5, std::pow (0.5, 0.7) },
        { 1, 100.0, 1000.0, 0.0, 100.0 },
        { 1, 100.0, 1000.0, 0.5, 316.227766 },
        { 1, 100.0, 1000.0, 1.0, 1000.0 },
        { 1, -1.0, 1.0, 0.5, std::sqrt (3.0) - 2.0 },
        { 1, 0.0, 1.0, 0.0, 0.0 },
        { 1, 0.0, 1.0, 1.0, 1.0 },
        { 1, -4.0, 0.0, 1.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "curve " << c.curve << " [" << c.a << ", " << c.b << "] x " << c.x);
        EXPECT_NEAR (mapCurve ({ c.curve, c.a, c.b }, c.x), c.expected, 1e-5);
    }
}

namespace
{
// Sources and destinations are numbered separately: lfo is 0 and other is 1 on both sides, target
// and multiplied are destinations 2 and 3, the constants sources 4 and 5. connect takes the source
// id first, then the destination id.
struct SmallGraph
{
    SmallGraph()
    {
        target.name = "Target";
        target.inputs[0].setValue (10.0, true);
        multiplied.inputs[0].combineMode = NodeInput::multiply;
        multiplied.inputs[0].setValue (2.0, true);
        graph.addNode (lfo, { { 0, 0 } }, { { 0, 0 } });
        graph.addNode (other, { { 1, 0 } }, { { 1, 0 } });
        graph.addDestination (target, 2);
        graph.addDestination (multiplied, 3);
        graph.addSource (constant, 4);
        graph.addSource (constant2, 5);
        graph.sort();
    }

    LFONode lfo, other;
    Node target { 1, 0 }, multiplied { 1, 0 };
    ConstantNode constant, constant2;
    // Declared after the nodes, so it is destroyed before the nodes it refers to.
    ModulationGraph graph;
};
} // namespace

TEST (ModulationGraph, DestinationsWithoutConnectionsKeepTheirValues)
{
    SmallGraph g;
    for (int i = 0; i < 5; ++i)
        g.graph.process();
    // process leaves an input without connections alone. Even previousValue stays at 0.0, where a
    // connected input takes over its value from the round before.
    EXPECT_EQ (g.target.inputs[0].value, 10.0);
    EXPECT_EQ (g.target.inputs[0].previousValue, 0.0);
}

TEST (ModulationGraph, ConstantsHoldTheirValueAndLfosFollowTheTable)
{
    SmallGraph g;
    ASSERT_TRUE (g.graph.connect (4, 2, { 0, 0.0, 100.0 }, -1));
    // 0.5 maps to 50 on the range 0 to 100 and is added to the 10 the input was given. The second
    // process gives 60 again, not 110: each evaluation starts from the input's own value.
    g.constant.set (0.5);
    g.graph.process();
    EXPECT_TRUE (g.constant.outputs[0].updated);
    EXPECT_DOUBLE_EQ (g.target.inputs[0].value, 60.0);
    g.graph.process();
    // The flag holds for the evaluation that follows set; with no new value the next one clears
    // it.
    EXPECT_FALSE (g.constant.outputs[0].updated);
    EXPECT_DOUBLE_EQ (g.target.inputs[0].value, 60.0);
    EXPECT_DOUBLE_EQ (g.target.inputs[0].previousValue, 60.0);

    // LFO into a multiplying input: (sin + 1) / 2 of the phase before each advance.
    ASSERT_TRUE (g.graph.connect (0, 3, { 0, 0.0, 1.0 }, -1));
    // 10 Hz at 1000 evaluations a second moves the phase by 0.01, so 40 steps cover 0.4 of a
    // cycle. At phase 0 the input is 2 * 0.5 = 1, at phase 0.25 it reaches 2.
    g.lfo.setSampleRate (1000.0);
    g.lfo.setRate (10.0);
    g.lfo.phase = 0.0;
    for (int step = 0; step < 40; ++step)
    {
        const double phase = g.lfo.phase;
        g.graph.process();
        const double expected = 2.0 * (std::sin (2.0 * juce::MathConstants<double>::pi * phase) + 1.0) / 2.0;
        EXPECT_NEAR (g.multiplied.inputs[0].value, expected, 1e-5) << step;
    }
}

TEST (ModulationGraph, ConnectRefusesUnknownIdsDuplicatesAndNonFiniteRanges)
{
    SmallGraph g;
    EXPECT_FALSE (g.graph.connect (9, 2, {}, -1));
    EXPECT_FALSE (g.graph.connect (0, 9, {}, -1));
    EXPECT_TRUE (g.graph.connect (0, 2, { 0, 0.0, 1.0 }, -1));
    // A pair that is already connected is refused even with another mapping, and the first
    // connection stays as it was: its -1 is read back below.
    EXPECT_FALSE (g.graph.connect (0, 2, { 1, 5.0, 6.0 }, 4));
    EXPECT_FALSE (g.graph.connect (4, 2, { 0, std::numeric_limits<double>::infinity(), 1.0 }, -1));
    EXPECT_FALSE (g.graph.connect (4, 2, { 0, 0.0, std::nan ("") }, -1));
    EXPECT_EQ (g.graph.connectionCount(), 1);

    EXPECT_TRUE (g.graph.connect (4, 2, { 2, -1.0, 3.0 }, 5));
    EXPECT_EQ (g.graph.connectionCount(), 2);

    int source = 0, destination = 0, sub = 0;
    CurveAndRange mapping;
    // Connections are indexed from 0 in the order they were made; an index equal to the count is
    // refused.
    ASSERT_TRUE (g.graph.getConnection (1, source, destination, mapping, sub));
    EXPECT_EQ (source, 4);
    EXPECT_EQ (destination, 2);
    EXPECT_EQ (mapping.curve, 2);
    EXPECT_EQ (mapping.rangeMin, -1.0);
    EXPECT_EQ (mapping.rangeMax, 3.0);
    EXPECT_EQ (sub, 5);
    ASSERT_TRUE (g.graph.getConnection (0, source, destination, mapping, sub));
    EXPECT_EQ (sub, -1);
    EXPECT_FALSE (g.graph.getConnection (2, source, destination, mapping, sub));

    // The source nodes keep their own lists of consumers, so these have to be emptied along with
    // the connections.
    g.graph.clear();
    EXPECT_EQ (g.graph.connectionCount(), 0);
    EXPECT_TRUE (g.constant.consumers.empty());
    EXPECT_TRUE (g.lfo.consumers.empty());
}

TEST (ModulationGraph, SortsSourcesFirstAndFallsBackOnCycles)
{
    SmallGraph g;
    // other's output drives lfo's rate: other must be evaluated before lfo.
    ASSERT_TRUE (g.graph.connect (1, 0, { 0, 0.0, 1.0 }, -1));
    // Held by reference, so the checks after the next connect see the newly sorted order.
    const auto& order = g.graph.evaluationOrder();
    const auto indexOf = [&] (Node* n) { return std::find (order.begin(), order.end(), n) - order.begin(); };
    EXPECT_LT (indexOf (&g.other), indexOf (&g.lfo));

    Zelo::Test::CapturedOutput cap;
    // Closes a loop between lfo and other. The connection is still accepted, and the order falls
    // back to the one in which the nodes were added.
    EXPECT_TRUE (g.graph.connect (0, 1, { 0, 0.0, 1.0 }, -1));
    EXPECT_NE (cap.out().find ("Cycle found, use default sort"), std::string::npos);
    EXPECT_EQ (indexOf (&g.lfo), 0);
    EXPECT_EQ (indexOf (&g.other), 1);

    cap.clear();
    // This connection is not part of the loop, but connecting sorts again, and the cycle still
    // there is reported once more.
    EXPECT_TRUE (g.graph.connect (4, 2, {}, -1));
    EXPECT_NE (cap.out().find ("Cycle found, use default sort"), std::string::npos);
}

TEST (ModulationGraph, ModulatedValuesStayFinite)
{
    SmallGraph g;
    // Two huge contributions overflow a sum; the input keeps its last finite value.
    ASSERT_TRUE (g.graph.connect (4, 2, { 0, 1.0e308, 1.0e308 }, -1));
    // 1e308 + 1e308 exceeds the largest double, about 1.8e308, and becomes infinite. Both ranges
    // have equal ends, so the source values do not matter.
    ASSERT_TRUE (g.graph.connect (5, 2, { 0, 1.0e308, 1.0e308 }, -1));
    // The ends lie 600 decades apart, so their quotient of 1e600 does not fit a double either.
    ASSERT_TRUE (g.graph.connect (4, 3, { 1, 1.0e-300, 1.0e300 }, -1));
    g.constant.set (1.0);
    g.constant2.set (1.0);
    g.graph.process();
    EXPECT_TRUE (std::isfinite (g.target.inputs[0].value));
    EXPECT_TRUE (std::isfinite (g.multiplied.inputs[0].value));
}

TEST (LfoNode, RatesIncludingZeroAndNegativeKeepThePhaseInRange)
{
    LFONode lfo;
    // This makes 1378.125 evaluations a second. At 1 Hz, 1378 steps end just short of a cycle, at
    // about 0.99991, and the next one wraps to 0.875 / 1378.125, about 0.00063.
    lfo.setSampleRate (44100.0 / 32.0);
    lfo.setRate (1.0);
    for (int i = 0; i < 1378; ++i)
        lfo.process();
    EXPECT_NEAR (lfo.phase, 1378.0 / 1378.125, 1e-9);
    lfo.process();
    EXPECT_NEAR (lfo.phase, 1.0 - 0.125 / 1378.125 + 1.0 / 1378.125 - 1.0, 1e-9);

    lfo.setRate (0.0);
    const double held = lfo.phase;
    for (int i = 0; i < 100; ++i)
        lfo.process();
    EXPECT_EQ (lfo.phase, held);

    // 1e12 Hz moves the phase by some 7e8 cycles a step, so taking off a single cycle would not
    // bring it back into range. Negative rates have to wrap from below zero as well.
    for (double rate : { -3.0, -1.0e9, 1.0e12, -0.001 })
    {
        lfo.setRate (rate);
        for (int i = 0; i < 1000; ++i)
        {
            lfo.process();
            ASSERT_GE (lfo.phase, 0.0) << rate;
            ASSERT_LT (lfo.phase, 1.0) << rate;
            ASSERT_TRUE (std::isfinite (lfo.outputs[0].value)) << rate;
        }
    }
}

TEST (EnvNode, StepsTheLinearEnvelopeOncePerEvaluation)
{
    EnvNode env;
    env.setParameters (0.01f, 0.02f, 0.5f, 0.04f);
    env.setSampleRate (1000.0);
    env.envelope.noteOn();

    // values[i] is the level after i + 1 steps: index 4 follows 5 attack steps of 0.1, and index
    // 19 follows 10 decay steps of 0.025, giving 1 - 0.25 = 0.75.
    std::vector<double> values;
    for (int i = 0; i < 60; ++i)
    {
        env.process();
        values.push_back (env.outputs[0].value);
    }
    EXPECT_NEAR (values[4], 0.5, 1e-6);  // attack: 10 steps to 1
    EXPECT_NEAR (values[9], 1.0, 1e-6);
    EXPECT_NEAR (values[19], 0.75, 1e-5); // decay: 20 steps from 1 to 0.5
    EXPECT_NEAR (values[40], 0.5, 1e-6);

    env.envelope.noteOff(); // release: 40 steps from the level at note-off
    for (int i = 0; i < 20; ++i)
        env.process();
    EXPECT_NEAR (env.outputs[0].value, 0.25, 1e-5);
    for (int i = 0; i < 21; ++i) // one more for the rounding of the steps
        env.process();
    EXPECT_FALSE (env.envelope.isActive());
}

TEST (EnvNode, TakesNewSettingsAtTheNextEvaluationWhateverHappenedBetween)
{
    // Settings applied by a rate change and then set back before the next
    // evaluation: the envelope runs on the settings its inputs hold.
    EnvNode env;
    env.setParameters (0.01f, 0.02f, 0.5f, 0.04f);
    env.setSampleRate (1000.0);
    env.process();
    env.setParameters (0.5f, 0.5f, 0.9f, 0.5f);
    // A rate change applies the settings to the envelope at once, before any evaluation.
    env.setSampleRate (1000.0);
    EXPECT_FLOAT_EQ (env.envelope.getParameters().sustain, 0.9f);
    // These are the settings of the last evaluation, so comparing with that one alone would find
    // no change and leave the envelope on a sustain of 0.9.
    env.setParameters (0.01f, 0.02f, 0.5f, 0.04f);
    env.process();
    EXPECT_FLOAT_EQ (env.envelope.getParameters().attack, 0.01f);
    EXPECT_FLOAT_EQ (env.envelope.getParameters().sustain, 0.5f);

    // A modulated input, moved and moved back between evaluations, and one
    // moved for good.
    env.inputs[EnvNode::sustainInput].value = 0.25;
    env.process();
    EXPECT_FLOAT_EQ (env.envelope.getParameters().sustain, 0.25f);
    // With nothing changed, the input's 0.25 has to stay; the 0.5 last given to setParameters must
    // not come back.
    env.process();
    EXPECT_FLOAT_EQ (env.envelope.getParameters().sustain, 0.25f);
}
