#pragma once

// The one place the views run nested modal loops. A test answers a loop
// without a person by installing a ScopedModalAnswer: its function is called
// once with the modal component, from inside the loop (a call posted just
// before the loop starts), where it can click what a user would click.
// Message thread only.

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::Vemo::GUI
{

// Makes the component modal and runs the loop until it leaves the modal
// state; returns the value passed to exitModalState.
int runModalLoopFor (juce::Component& component);

class ScopedModalAnswer
{
public:
    // The function sees the component that runModalLoopFor was given (the
    // dialog's content for dialogs).
    explicit ScopedModalAnswer (std::function<void (juce::Component&)> answer);
    ~ScopedModalAnswer();

    ScopedModalAnswer (const ScopedModalAnswer&) = delete;
    ScopedModalAnswer& operator= (const ScopedModalAnswer&) = delete;

    // How many loops it answered.
    int answered() const { return count; }

private:
    std::function<void (juce::Component&)> answer;
    ScopedModalAnswer* previous = nullptr;
    int count = 0;

    friend int runModalLoopFor (juce::Component&);
    friend void postModalAnswer (juce::Component&, juce::Component&);
};

// Posts the installed answer (if any) for the loop about to run on loopOwner,
// handing it the component the answer is about.
void postModalAnswer (juce::Component& loopOwner, juce::Component& subject);

} // namespace Zelo::Vemo::GUI
