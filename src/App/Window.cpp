/*
 * Opens the main window and settles whether it is painted through OpenGL or in software. Unless
 * the preference or the display rules OpenGL out at once, the first attach is a trial: the new
 * context's version and renderer texts are posted to the message thread. `checkVersion` then ends
 * the trial and either attaches again for good or stays with software. `rendering` leaves
 * `checking` once and does not return to it.
 */
#include "App/Window.h"

#include <cstdlib>

#include "ZeLib/Log.h"

namespace Zelo::Vemo::App
{

Window::Window (const juce::String& title)
    : juce::DocumentWindow (title,
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons, true),
      checkGL (*this)
{
    setUsingNativeTitleBar (true);
    std::string warning;
    preference = openGLPreferenceOf (std::getenv (openGLVariable), warning);
    if (! warning.empty())
        ZeLib::logLine (warning);
    if (preference == OpenGLPreference::off)
    {
        // No context at all, not even the one that asks for the version.
        rendering = Rendering::software;
        ZeLib::logLine (decideRendering ({}, {}, preference).logLine);
    }
    else if (displayHasGlx())
    {
        // The renderer has to be set while the context is detached, so this comes before the
        // attach, and `checkVersion` detaches before clearing it.
        openGLContext.setRenderer (&checkGL);
        openGLContext.attachTo (*this);
    }
    else
    {
        // The framework's attach would crash on its render thread here.
        rendering = Rendering::software;
        ZeLib::logLine ("OpenGL too old: no GLX on this display");
    }
    setResizable (true, true);
    setVisible (true);
}

Window::~Window()
{
    // Joins the OpenGL thread; a version post still queued finds no window.
    openGLContext.detach();
    openGLContext.setRenderer (nullptr);
}

void Window::resized()
{
    if (auto* content = getContentComponent())
    {
        content->setTopLeftPosition (0, 0);
        content->setSize (getWidth(), getHeight());
    }
}

void Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void Window::CheckGL::newOpenGLContextCreated()
{
    // The strings can be read only with a context current, as it is in this callback on the OpenGL
    // thread. A null result becomes an empty text.
    auto text = [] (GLenum name) {
        const auto* chars = reinterpret_cast<const char*> (juce::gl::glGetString (name));
        return juce::String (chars != nullptr ? chars : "");
    };
    const auto version = text (juce::gl::GL_VERSION);
    const auto renderer = text (juce::gl::GL_RENDERER);
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Window> (&window), version, renderer] {
        if (safe != nullptr)
            safe->checkVersion (version, renderer);
    });
}

void Window::checkVersion (const juce::String& version, const juce::String& renderer)
{
    // A result that arrives after the decision is dropped, so it cannot detach the context now in
    // use.
    if (rendering != Rendering::checking)
        return;
    openGLContext.detach();
    openGLContext.setRenderer (nullptr);
    const auto decision = decideRendering (version.toStdString(), renderer.toStdString(), preference);
    ZeLib::logLine (decision.logLine);
    if (! decision.openGL)
    {
        rendering = Rendering::software;
        return;
    }
    rendering = Rendering::openGL;
    // This attach has no renderer, so the new context does not start another check.
    openGLContext.attachTo (*this);
}

} // namespace Zelo::Vemo::App
