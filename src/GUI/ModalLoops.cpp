#include "GUI/ModalLoops.h"

namespace Zelo::Vemo::GUI
{

namespace
{
ScopedModalAnswer* installed = nullptr;
}

ScopedModalAnswer::ScopedModalAnswer (std::function<void (juce::Component&)> a)
    : answer (std::move (a)), previous (installed)
{
    installed = this;
}

ScopedModalAnswer::~ScopedModalAnswer() { installed = previous; }

void postModalAnswer (juce::Component& loopOwner, juce::Component& subject)
{
    if (installed == nullptr)
        return;
    // The answer runs only while the loop it was meant for still runs: a
    // component gone or no longer modal by then is left alone.
    juce::Component::SafePointer<juce::Component> owner (&loopOwner), target (&subject);
    auto* answer = installed;
    juce::MessageManager::callAsync ([owner, target, answer] {
        if (installed != answer || owner == nullptr || target == nullptr || ! owner->isCurrentlyModal (false))
            return;
        ++answer->count;
        answer->answer (*target);
    });
}

int runModalLoopFor (juce::Component& component)
{
    postModalAnswer (component, component);
    // Keyboard focus only for a component on screen (it cannot take it
    // otherwise).
    if (! component.isCurrentlyModal (false))
        component.enterModalState (component.isShowing());
    return component.runModalLoop();
}

} // namespace Zelo::Vemo::GUI
