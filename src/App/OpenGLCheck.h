#pragma once

// The pieces of the window's OpenGL decision that need no window: whether
// the display offers GLX at all (without it the framework's OpenGL attach
// crashes on its render thread), whether a context's version text is new
// enough and its driver fast enough to paint through, and the environment
// variable that overrides the driver rule.

#include <optional>
#include <string>

namespace Zelo::Vemo::App
{

// The leading major number of a GL_VERSION text ("4.5 (Core Profile) Mesa"
// gives 4); empty when the text does not begin (after white space) with a
// digit.
std::optional<unsigned> leadingVersionNumber (const std::string& versionText);

// OpenGL paints the window from major version 2 on.
bool isOpenGLVersionUsable (const std::string& versionText);

// Whether a GL_RENDERER text names a software rasteriser (Mesa's llvmpipe,
// softpipe and swrast, or any "Software Rasterizer"). Such a driver passes
// the version rule but paints on the processor's cores, at many times the
// cost of the framework's own software renderer.
bool isSoftwareRasteriser (const std::string& rendererText);

// The environment variable that overrides the driver rule: "on" paints
// through any OpenGL of version 2 or later, software rasterisers included;
// "off" never makes an OpenGL context.
inline constexpr const char* openGLVariable = "ZELO_OPENGL";

enum class OpenGLPreference
{
    automatic,
    on,
    off
};

// The preference of the variable's value (null when unset). A value that is
// neither "on" nor "off" (nor empty) is automatic, with a line in warning.
OpenGLPreference openGLPreferenceOf (const char* value, std::string& warning);

struct RenderingDecision
{
    bool openGL = false;
    std::string logLine;
};

// The decision on a context's version and renderer texts.
RenderingDecision decideRendering (const std::string& versionText, const std::string& rendererText,
                                   OpenGLPreference preference);

// Whether the X display (DISPLAY) answers for the GLX extension. False when
// no display can be opened.
bool displayHasGlx();

} // namespace Zelo::Vemo::App
