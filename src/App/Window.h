#pragma once

// The program's one top-level window. It carries the root view, hands its
// close button to the application's quit request, and decides once, at
// start-up, whether the views are painted through OpenGL: a first context
// reports its version on the framework's OpenGL thread; from version 2 on
// the context is attached again for good, otherwise (or without GLX on the
// display) the framework's software renderer paints.
//
// Threads: CheckGL::newOpenGLContextCreated runs on the OpenGL thread and
// only posts the version text; the post holds a safe pointer to the window
// and does nothing once the window is gone. Everything else runs on the
// message thread.

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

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

    // The decision on a version text (message thread).
    void checkVersion (const juce::String& version);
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
};

} // namespace Zelo::Vemo::App
