#include "App/Window.h"

#include "App/OpenGLCheck.h"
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
    if (displayHasGlx())
    {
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
    const auto* text = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_VERSION));
    const juce::String version (text != nullptr ? text : "");
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Window> (&window), version] {
        if (safe != nullptr)
            safe->checkVersion (version);
    });
}

void Window::checkVersion (const juce::String& version)
{
    if (rendering != Rendering::checking)
        return;
    openGLContext.detach();
    openGLContext.setRenderer (nullptr);
    if (! isOpenGLVersionUsable (version.toStdString()))
    {
        rendering = Rendering::software;
        ZeLib::log ("OpenGL too old: {}", version.toStdString());
        return;
    }
    rendering = Rendering::openGL;
    ZeLib::log ("OpenGL ok: {}", version.toStdString());
    openGLContext.attachTo (*this);
}

} // namespace Zelo::Vemo::App
