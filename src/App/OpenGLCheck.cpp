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
        value = value * 10 + static_cast<unsigned long> (versionText[i] - '0');
        if (value > std::numeric_limits<unsigned>::max())
            return std::nullopt;
    }
    return static_cast<unsigned> (value);
}

bool isOpenGLVersionUsable (const std::string& versionText)
{
    const auto major = leadingVersionNumber (versionText);
    return major.has_value() && *major >= 2;
}

bool displayHasGlx()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int errorBase = 0, eventBase = 0;
    const bool present = glXQueryExtension (display, &errorBase, &eventBase) != 0;
    XCloseDisplay (display);
    return present;
}

} // namespace Zelo::Vemo::App
