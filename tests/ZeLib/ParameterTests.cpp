/*
 * Checks how float, int and bool parameters store, convert and announce their values. There are
 * two ways in: the plain setters bring a value into range, store it and emit even if nothing
 * changed, while trySetValue refuses a value out of range, prints a line and neither stores nor
 * emits. Normalised values are mapped to the range first and then go through the same clamping.
 * The tests attach a counter to a fresh parameter, set a value and compare both the stored value
 * and the number of signals.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeLib/Parameter.h"

namespace
{
using namespace Zelo::ZeLib;

// NaN is unequal to everything, itself included, so the tables name an ordinary number as the
// expected result.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Counts the emits of one parameter and checks that it names itself as the sender. The slot holds
// the address of this object, so a counter must stay where it was made. Declare it after its
// parameter: it is then destroyed first and disconnects while the parameter still exists.
struct SignalCount
{
    explicit SignalCount (Parameter& p)
    {
        connection = p.connect ([this, &p] (Parameter* sender) {
            ++count;
            EXPECT_EQ (sender, &p);
        });
    }
    int count = 0;
    nod::scoped_connection connection;
};

TEST (FloatParameter, ClampingSettersStoreAndAlwaysEmit)
{
    struct Case
    {
        float min, max, set, expected;
    } cases[] = {
        { 0.0f, 1.0f, 1.5f, 1.0f },
        { 0.0f, 1.0f, -3.0f, 0.0f },
        { 0.0f, 1.0f, 0.25f, 0.25f },
        { 0.0f, 1.0f, nan, 0.0f },  // not a number becomes the minimum
        { 0.0f, 1.0f, inf, 1.0f },
        { 0.0f, 1.0f, -inf, 0.0f },
        { 5.0f, 1.0f, 3.0f, 5.0f }, // min above max: min wins
    };
    // With min 5 and max 1, setting 3 gives 5: the upper limit would lower it to 1, then the lower
    // limit raises it to 5. The parameter starts at min, so the 0.25 row shows that a value in
    // range is really stored.
    for (const auto& c : cases)
    {
        FloatParameter p ("p", c.min, c.max, c.min, 0);
        SignalCount signal (p);
        p.setFloatValue (c.set);
        EXPECT_EQ (p.getFloatValue(), c.expected) << c.set;
        EXPECT_EQ (signal.count, 1);
    }

    FloatParameter p ("p", 0.0f, 1.0f, 0.5f, 0);
    SignalCount signal (p);
    p.setFloatValue (0.5f); // the same value still emits
    p.setIntValue (7);
    // The 7 set as an integer is clamped like a float, to the maximum of 1.
    EXPECT_EQ (p.getFloatValue(), 1.0f);
    EXPECT_EQ (signal.count, 2);
}

TEST (FloatParameter, TrySetValueRefusesOutOfRangeAndNonFiniteValues)
{
    struct Case
    {
        float value;
        bool accepted;
        const char* message;
    } cases[] = {
        { 0.75f, true, "" },
        { 1.0f, true, "" },
        { 1.5f, false, "Param \"Gain\" value out of range : 1.5 instead of [0 - 1]\n" },
        { -0.25f, false, "Param \"Gain\" value out of range : -0.25 instead of [0 - 1]\n" },
        { nan, false, "Param \"Gain\" value out of range : nan instead of [0 - 1]\n" },
        { inf, false, "Param \"Gain\" value out of range : inf instead of [0 - 1]\n" },
    };
    // A refused value leaves the initial 0.5 in place and sends no signal. Unlike with the
    // setters, infinity is not turned into the maximum here.
    for (const auto& c : cases)
    {
        FloatParameter p ("Gain", 0.0f, 1.0f, 0.5f, 0);
        SignalCount signal (p);
        Zelo::Test::CapturedOutput output;
        EXPECT_EQ (p.trySetValue (c.value), c.accepted) << c.value;
        EXPECT_EQ (output.out(), c.message);
        EXPECT_EQ (signal.count, c.accepted ? 1 : 0);
        EXPECT_EQ (p.getFloatValue(), c.accepted ? c.value : 0.5f);
    }
}

TEST (FloatParameter, InitialValueIsKeptUnclamped)
{
    // The constructor takes 3 although the range ends at 1; only later sets are clamped.
    FloatParameter p ("p", 0.0f, 1.0f, 3.0f, 0);
    EXPECT_EQ (p.getFloatValue(), 3.0f);
}

TEST (FloatParameter, NormalisedMappings)
{
    // In a range 20 wide, 5 lies 15 above the minimum, and 15 / 20 = 0.75. Back again, 0.25 gives
    // -10 + 0.25 * 20 = -5, and 2.0 maps to 30 before the set brings it down to 10.
    FloatParameter linear ("lin", -10.0f, 10.0f, 5.0f, 0);
    EXPECT_FLOAT_EQ (linear.getNormalisedValue(), 0.75f);
    linear.setNormalisedValue (0.25f);
    EXPECT_FLOAT_EQ (linear.getFloatValue(), -5.0f);
    linear.setNormalisedValue (2.0f); // not clamped before mapping; the set clamps
    EXPECT_FLOAT_EQ (linear.getFloatValue(), 10.0f);

    // The last argument 1 selects the logarithmic mapping. The range spans a factor of 1000, so
    // the middle is 20 * sqrt (1000), about 632.46, and not the 10010 of a linear scale.
    FloatParameter log ("cutoff", 20.0f, 20000.0f, 632.4555f, 1);
    EXPECT_NEAR (log.getNormalisedValue(), 0.5f, 1e-5f);
    log.setNormalisedValue (0.5f);
    EXPECT_NEAR (log.getFloatValue(), 632.46f, 0.01f);
    log.setNormalisedValue (1.0f);
    EXPECT_NEAR (log.getFloatValue(), 20000.0f, 0.1f);
}

TEST (FloatParameter, IntViewTruncatesTowardZero)
{
    // Truncation makes -1.7 into -1, where rounding or flooring would give -2. IntParameter rounds
    // instead.
    FloatParameter p ("p", -5.0f, 5.0f, -1.7f, 0);
    EXPECT_EQ (p.getIntValue(), -1);
    p.setFloatValue (2.9f);
    EXPECT_EQ (p.getIntValue(), 2);
}

TEST (IntParameter, SettersRoundHalvesAwayFromZeroThenClamp)
{
    // The 1e30 rows and infinity lie far outside the range of int, where converting a float is
    // undefined, so the limits must be applied before the conversion.
    struct Case
    {
        float set;
        int expected;
    } cases[] = {
        { 2.5f, 3 }, { 2.49f, 2 }, { 126.6f, 127 }, { 300.0f, 127 }, { -0.4f, 0 }, { -3.0f, 0 },
        { 1e30f, 127 }, { -1e30f, 0 }, { nan, 0 }, { inf, 127 },
    };
    for (const auto& c : cases)
    {
        IntParameter p ("note", 0, 127, 60, 0);
        SignalCount signal (p);
        p.setFloatValue (c.set);
        EXPECT_EQ (p.getIntValue(), c.expected) << c.set;
        EXPECT_EQ (signal.count, 1);
    }

    IntParameter p ("note", 0, 127, 0, 0);
    p.setNormalisedValue (0.5f); // 63.5 goes away from zero
    EXPECT_EQ (p.getIntValue(), 64);
    // The way there and back is not exact: 0.5 became 64, which reads back as about 0.504.
    EXPECT_FLOAT_EQ (p.getNormalisedValue(), 64.0f / 127.0f);
    p.setIntValue (500);
    EXPECT_EQ (p.getIntValue(), 127);
}

TEST (IntParameter, TrySetValueRefusesOutOfRange)
{
    IntParameter p ("Root", 0, 127, 60, 0);
    SignalCount signal (p);
    Zelo::Test::CapturedOutput output;
    EXPECT_FALSE (p.trySetValue (128));
    EXPECT_FALSE (p.trySetValue (-1));
    EXPECT_EQ (output.out(),
               "Param \"Root\" value out of range : 128 instead of [0 - 127]\n"
               "Param \"Root\" value out of range : -1 instead of [0 - 127]\n");
    EXPECT_EQ (p.getIntValue(), 60);
    EXPECT_EQ (signal.count, 0);
    EXPECT_TRUE (p.trySetValue (127));
    EXPECT_EQ (p.getIntValue(), 127);
    EXPECT_EQ (signal.count, 1);
}

TEST (BoolParameter, StoresWhetherTheValueIsPositive)
{
    struct Case
    {
        float value;
        bool expected;
    } cases[] = { { -1.0f, false }, { 0.0f, false }, { 0.25f, true }, { 1.0f, true }, { nan, false } };
    for (const auto& c : cases)
    {
        // Starts at the opposite of the expected value, so a setter that did nothing would be
        // noticed.
        BoolParameter p ("on", ! c.expected);
        SignalCount signal (p);
        p.setFloatValue (c.value);
        EXPECT_EQ (p.getValue(), c.expected) << c.value;
        EXPECT_EQ (p.getFloatValue(), c.expected ? 1.0f : 0.0f);
        EXPECT_EQ (p.getNormalisedValue(), c.expected ? 1.0f : 0.0f);
        EXPECT_EQ (signal.count, 1);
    }

    BoolParameter p ("on", false);
    SignalCount signal (p);
    // The rule is "above zero", not the C++ one of "not zero", so -1 gives false. In the table
    // 0.25 gives true, though it would round to 0.
    p.setIntValue (-1);
    EXPECT_FALSE (p.getValue());
    EXPECT_TRUE (p.trySetValue (true));
    EXPECT_EQ (p.getIntValue(), 1);
    p.setNormalisedValue (0.0f);
    EXPECT_FALSE (p.getValue());
    // Three sets, three signals: the first is counted although the value was false before and
    // after.
    EXPECT_EQ (signal.count, 3);
}

} // namespace
