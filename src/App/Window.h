#pragma once

// The program's one top-level window. It carries the root view, hands its
// close button to the application's quit request, and decides once, at
// start-up, whether the views are painted through OpenGL: a first context
// reports its version and renderer on the framework's OpenGL thread; from
// version 2 on, on a driver that is not a software rasteriser, the context
// is attached again for good; otherwise (or without GLX on the display) the
// framework's software renderer paints. ZELO_OPENGL=on or off overrides the
// driver rule (see OpenGLCheck.h).
//
// Threads: CheckGL::newOpenGLContextCreated runs on the OpenGL thread and
// only posts the two texts; the post holds a safe pointer to the window and
// does nothing once the window is gone. Everything else runs on the message
// thread.

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "App/OpenGLCheck.h"

namespace Zelo::Vemo::App
{

class Window : public juce::DocumentWindow
{
public:
    enum class Rendering
    {
        checking,   // the first context has not reported yet
        openGL,
        software
    };

    explicit Window (const juce::String& title);
    ~Window() override;

    void resized() override;
    void closeButtonPressed() override;

    // The decision on a context's version and renderer texts (message thread).
    void checkVersion (const juce::String& version, const juce::String& renderer);
    Rendering getRendering() const { return rendering; }

    class CheckGL : public juce::OpenGLRenderer
    {
    public:
        explicit CheckGL (Window& w) : window (w) {}
        void newOpenGLContextCreated() override;
        void renderOpenGL() override {}
        void openGLContextClosing() override {}

    private:
        Window& window;
    };

private:
    CheckGL checkGL;
    juce::OpenGLContext openGLContext;
    Rendering rendering = Rendering::checking;
    OpenGLPreference preference = OpenGLPreference::automatic;
};

} // namespace Zelo::Vemo::App
