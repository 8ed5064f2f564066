/*
 * Decides whether the window is painted through OpenGL, from plain texts that a caller supplies.
 * The variable's value becomes a preference, and decideRendering weighs it against the version and
 * renderer texts, returning the choice with a line for the log. The GLX query stands apart: it
 * opens its own short connection to the display and needs no context.
 */
#include "App/OpenGLCheck.h"

#include <cctype>
#include <limits>

#include <GL/glx.h>
#include <X11/Xlib.h>

namespace Zelo::Vemo::App
{

std::optional<unsigned> leadingVersionNumber (const std::string& versionText)
{
    size_t i = 0;
    while (i < versionText.size() && std::isspace (static_cast<unsigned char> (versionText[i])))
        ++i;
    // Only digits: a sign would let a stream read "-1" as a huge number.
    if (i == versionText.size() || ! std::isdigit (static_cast<unsigned char> (versionText[i])))
        return std::nullopt;
    unsigned long value = 0;
    for (; i < versionText.size() && std::isdigit (static_cast<unsigned char> (versionText[i])); ++i)
    {
        // The limit is checked after each digit, so a 64-bit value cannot wrap however long the
        // text is: "4294967296" gives no number.
        value = value * 10 + static_cast<unsigned long> (versionText[i] - '0');
        if (value > std::numeric_limits<unsigned>::max())
            return std::nullopt;
    }
    return static_cast<unsigned> (value);
}

// A text without a leading number is refused like an old version: "OpenGL ES 3.2" starts with a
// letter and gives false, as "1.4" does.
bool isOpenGLVersionUsable (const std::string& versionText)
{
    const auto major = leadingVersionNumber (versionText);
    return major.has_value() && *major >= 2;
}

bool isSoftwareRasteriser (const std::string& rendererText)
{
    std::string lower (rendererText);
    // The cast matters: std::tolower is undefined for a negative char.
    for (auto& c : lower)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    for (const char* name : { "llvmpipe", "softpipe", "swrast", "software rasterizer" })
        if (lower.find (name) != std::string::npos)
            return true;
    return false;
}

OpenGLPreference openGLPreferenceOf (const char* value, std::string& warning)
{
    // Clears what an earlier call may have left, so a non-empty warning belongs to this value.
    warning.clear();
    if (value == nullptr || *value == 0)
        return OpenGLPreference::automatic;
    // The match is exact: "ON" or "on " gives the warning and automatic.
    const std::string text (value);
    if (text == "on")
        return OpenGLPreference::on;
    if (text == "off")
        return OpenGLPreference::off;
    warning = std::string (openGLVariable) + "=" + text + " is neither on nor off: the driver decides";
    return OpenGLPreference::automatic;
}

RenderingDecision decideRendering (const std::string& versionText, const std::string& rendererText,
                                   OpenGLPreference preference)
{
    if (preference == OpenGLPreference::off)
        return { false, std::string ("OpenGL off: ") + openGLVariable + "=off" };
    // Below version 2 the framework's OpenGL renderer does not work at all,
    // whatever the variable asks.
    if (! isOpenGLVersionUsable (versionText))
        return { false, "OpenGL too old: " + versionText };
    // Reached from version 2 on, so "on" can override this rule but not the version rule.
    if (isSoftwareRasteriser (rendererText))
    {
        if (preference == OpenGLPreference::on)
            return { true, "OpenGL ok: " + versionText + " (" + rendererText + ", asked for by " + openGLVariable + "=on)" };
        return { false, "OpenGL is a software rasteriser (" + rendererText + "): painting in software (" + openGLVariable
                            + "=on paints through it)" };
    }
    return { true, "OpenGL ok: " + versionText };
}

bool displayHasGlx()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    // The call requires both addresses; only its result is used.
    int errorBase = 0, eventBase = 0;
    const bool present = glXQueryExtension (display, &errorBase, &eventBase) != 0;
    XCloseDisplay (display);
    return present;
}

} // namespace Zelo::Vemo::App
