// The window's OpenGL rules, the simulated-board option and the quit
// signals, on their own (no window, no board).

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

#include "App/OpenGLCheck.h"
#include "App/QuitSignals.h"
#include "App/SimulatedBoardOption.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::App;
using Zelo::Vemo::Data::Module;

// Checks start-up decisions through direct calls: whether a driver's version and renderer texts
// lead to OpenGL painting, what a ZELO_OPENGL value means, and which modules the simulated-board
// option asks for. These work from tables of cases, with a trace naming the row that failed. The
// signal test instead raises real SIGTERMs in the test process and lets the message loop run
// before its handler object goes.
struct VersionCase
{
    const char* text;
    // Empty means that no leading number could be read, which differs from a real 0 as in "0.9".
    std::optional<unsigned> major;
    bool usable;
};

TEST (OpenGLVersion, LeadingNumberDecidesFromVersionTwoOn)
{
    // The whole leading number counts, not its first digit, so "10.0" reads as 10 and is usable.
    // Leading blanks are skipped, but a sign or a word in front gives no number, and so does a
    // value too large for unsigned.
    const VersionCase cases[] = {
        { "4.5 (Compatibility Profile) Mesa 22.3.6", 4u, true },
        { "2.1", 2u, true },
        { "2", 2u, true },
        { "  3.0 Mesa", 3u, true },
        { "10.0", 10u, true },
        { "1.1.0", 1u, false },
        { "1.4 Mesa", 1u, false },
        { "0.9", 0u, false },
        { "", std::nullopt, false },
        { "   ", std::nullopt, false },
        { "OpenGL ES 3.2", std::nullopt, false },
        // A stream read of an unsigned number takes "-1" as the largest one.
        { "-1.0", std::nullopt, false },
        { "+3.0", std::nullopt, false },
        { "99999999999999999999.0", std::nullopt, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (leadingVersionNumber (c.text), c.major);
        EXPECT_EQ (isOpenGLVersionUsable (c.text), c.usable);
    }
}

TEST (OpenGLDecision, SoftwareRasterisersPaintInSoftwareUnlessAskedFor)
{
    struct Case
    {
        const char* version;
        const char* renderer;
        OpenGLPreference preference;
        bool openGL;
        // Only the start of the log line is fixed here, since the rest may repeat long driver
        // texts.
        const char* lineStart;
    };
    const auto automatic = OpenGLPreference::automatic, on = OpenGLPreference::on, off = OpenGLPreference::off;
    // The rows also fix which rule wins: "1.1.0" with "GDI Generic" is reported as too old, and
    // "on" overrides the software rasteriser check but not the version check. The AMD renderer
    // text contains "LLVM" and must still count as hardware, so a match on that word alone would
    // be too wide.
    const Case cases[] = {
        { "4.6.0 NVIDIA 535.104", "NVIDIA GeForce RTX 3060/PCIe/SSE2", automatic, true, "OpenGL ok: 4.6.0 NVIDIA" },
        { "4.6 (Compatibility Profile) Mesa 22.3.6", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", automatic, true, "OpenGL ok: " },
        { "4.5 (Compatibility Profile) Mesa 22.3.6", "llvmpipe (LLVM 15.0.6, 256 bits)", automatic, false, "OpenGL is a software rasteriser (llvmpipe" },
        { "3.3 (Core Profile) Mesa 22.3.6", "softpipe", automatic, false, "OpenGL is a software rasteriser (softpipe)" },
        { "2.1 Mesa 10.1", "Mesa X11 swrast", automatic, false, "OpenGL is a software rasteriser" },
        { "1.1.0", "GDI Generic", automatic, false, "OpenGL too old: 1.1.0" },
        { "4.5", "Apple Software Rasterizer", automatic, false, "OpenGL is a software rasteriser" },
        { "4.5 (Compatibility Profile) Mesa 22.3.6", "LLVMPIPE (LLVM 15.0.6, 256 bits)", automatic, false, "OpenGL is a software rasteriser" },
        // The variable forces either way; below version 2 nothing paints through OpenGL.
        { "4.5 (Compatibility Profile) Mesa 22.3.6", "llvmpipe (LLVM 15.0.6, 256 bits)", on, true, "OpenGL ok: 4.5" },
        { "1.1 Mesa 22.3.6", "llvmpipe (LLVM 15.0.6, 256 bits)", on, false, "OpenGL too old: 1.1" },
        { "4.6.0 NVIDIA 535.104", "NVIDIA GeForce RTX 3060/PCIe/SSE2", off, false, "OpenGL off: ZELO_OPENGL=off" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.version) + " / " + c.renderer);
        const auto decision = decideRendering (c.version, c.renderer, c.preference);
        EXPECT_EQ (decision.openGL, c.openGL);
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the line begins with lineStart.
        EXPECT_EQ (decision.logLine.rfind (c.lineStart, 0), 0u) << decision.logLine;
    }

    // One string serves all the calls, so finding it empty after the first four shows that an
    // unset, empty, "on" or "off" value writes no warning.
    std::string warning;
    EXPECT_EQ (openGLPreferenceOf (nullptr, warning), OpenGLPreference::automatic);
    EXPECT_EQ (openGLPreferenceOf ("", warning), OpenGLPreference::automatic);
    EXPECT_EQ (openGLPreferenceOf ("on", warning), OpenGLPreference::on);
    EXPECT_EQ (openGLPreferenceOf ("off", warning), OpenGLPreference::off);
    EXPECT_TRUE (warning.empty());
    EXPECT_EQ (openGLPreferenceOf ("yes", warning), OpenGLPreference::automatic);
    EXPECT_EQ (warning, "ZELO_OPENGL=yes is neither on nor off: the driver decides");
}

TEST (SimulatedBoardOption, ListsModulesInPositionOrder)
{
    struct Case
    {
        std::vector<const char*> arguments;
        bool requested;
        // Compared only when a board is requested; the order is the order of the names in the
        // option.
        std::vector<Module> modules;
        bool refused;
    };
    // An option without names still requests a board, with no modules. Blanks around a name and
    // empty items are dropped, so "VemoPads,,VemoPads" gives two modules, while a list of seven is
    // refused. An argument that merely starts like the option is neither a request nor an error.
    const Case cases[] = {
        { {}, false, {}, false },
        { { "--other", "VemoPads" }, false, {}, false },
        { { "--simulated-board" }, true, {}, false },
        { { "--simulated-board=" }, true, {}, false },
        { { "--simulated-board=VemoPads,VemoKeys" }, true, { Module::VemoPads, Module::VemoKeys }, false },
        { { "-x", "--simulated-board=VemoLirado, VemoTonvex" }, true, { Module::VemoLirado, Module::VemoTonvex }, false },
        { { "--simulated-board=VemoPads,,VemoPads" }, true, { Module::VemoPads, Module::VemoPads }, false },
        // Names are exact: a near miss is refused rather than guessed.
        { { "--simulated-board=vemopads" }, false, {}, true },
        { { "--simulated-board=VemoPads,Nothing" }, false, {}, true },
        { { "--simulated-board=VemoPads,VemoPads,VemoPads,VemoPads,VemoPads,VemoPads,VemoPads" }, false, {}, true },
        { { "--simulated-boardVemoPads" }, false, {}, false },
        // A refused occurrence refuses the option, wherever it stands.
        { { "--simulated-board=VemoPads", "--simulated-board=VemoPads,Bad" }, false, {}, true },
        { { "--simulated-board=Bad", "--simulated-board=VemoPads" }, false, {}, true },
    };
    for (const auto& c : cases)
    {
        juce::StringArray arguments;
        for (auto* a : c.arguments)
            arguments.add (a);
        SCOPED_TRACE (arguments.joinIntoString (" ").toStdString());
        const auto parse = parseSimulatedBoardOption (arguments);
        EXPECT_EQ (parse.request.has_value(), c.requested);
        EXPECT_EQ (! parse.error.empty(), c.refused);
        if (parse.request.has_value())
        {
            EXPECT_EQ (parse.request->modules, c.modules);
        }
    }
}

TEST (QuitSignals, TheHandlerLeavesErrnoAsItFoundIt)
{
    // Must exist before the first raise, because the default action of SIGTERM would end the test
    // process.
    QuitSignals signals;
    // Nothing reads the pipe while the message loop does not run: once it is
    // full, the handler's write fails and would set errno.
    constexpr int beyondAFullPipe = 70000;
    for (int i = 0; i < beyondAFullPipe; ++i)
        ASSERT_EQ (std::raise (SIGTERM), 0);
    // EDOM is not an error that a write to a full pipe reports, so a handler that let its own
    // error through would show. It is set right before the raise so that nothing in between can
    // change it.
    errno = EDOM;
    ASSERT_EQ (std::raise (SIGTERM), 0);
    EXPECT_EQ (errno, EDOM);
    // The loop empties the pipe before the handler goes.
    Zelo::Test::pumpMessagesFor (50);
}

} // namespace
