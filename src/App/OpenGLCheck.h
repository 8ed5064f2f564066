#pragma once

// The pieces of the window's OpenGL decision that need no window: whether
// the display offers GLX at all (without it the framework's OpenGL attach
// crashes on its render thread), and whether a context's version text is
// new enough to paint through.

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

// Whether the X display (DISPLAY) answers for the GLX extension. False when
// no display can be opened.
bool displayHasGlx();

} // namespace Zelo::Vemo::App
