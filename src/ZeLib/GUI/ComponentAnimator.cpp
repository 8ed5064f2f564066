#include "ZeLib/GUI/ComponentAnimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ZeLib/Utilities/Timing.h"

namespace Zelo::ZeLib::Utilities
{

void Visibility::apply (juce::Component& component, const PropertyAnimator& next, double progress) const
{
    const bool visible = progress < 1.0 ? value : static_cast<const Visibility&> (next).value;
    component.setVisible (visible);
}

void Alpha::apply (juce::Component& component, const PropertyAnimator& next, double progress) const
{
    const double b = static_cast<const Alpha&> (next).value;
    component.setAlpha (static_cast<float> (progress * b + (1.0 - progress) * value));
}

void Transform::apply (juce::Component& component, const PropertyAnimator& next, double progress) const
{
    const auto& a = value;
    const auto& b = static_cast<const Transform&> (next).value;
    const auto p = static_cast<float> (progress);
    const auto mix = [p] (float from, float to) { return from * (1.0f - p) + to * p; };
    component.setTransform (juce::AffineTransform (mix (a.mat00, b.mat00),
                                                   mix (a.mat01, b.mat01),
                                                   mix (a.mat02, b.mat02),
                                                   mix (a.mat10, b.mat10),
                                                   mix (a.mat11, b.mat11),
                                                   mix (a.mat12, b.mat12)));
}

ComponentAnimator::ComponentAnimator() : ComponentAnimator (&hiResSeconds)
{
}

ComponentAnimator::ComponentAnimator (Clock c) : clock (std::move (c))
{
}

ComponentAnimator::~ComponentAnimator()
{
    alive.reset();
    stopTimer();
}

template <typename Kind, typename Value>
void ComponentAnimator::addKeyframes (const Components& components, const std::vector<std::pair<int, Value>>& keyframes)
{
    for (const auto& component : components)
    {
        if (component == nullptr)
            continue;
        auto& track = tracks[TrackKey (component, std::type_index (typeid (Kind)))];
        for (const auto& [time, value] : keyframes)
            track.push_back ({ time, nextOrder++, std::make_unique<Kind> (value) });
    }
}

void ComponentAnimator::addVisibility (const Components& components, const std::vector<std::pair<int, bool>>& keyframes)
{
    addKeyframes<Visibility> (components, keyframes);
}

void ComponentAnimator::addAlpha (const Components& components, const std::vector<std::pair<int, double>>& keyframes)
{
    addKeyframes<Alpha> (components, keyframes);
}

void ComponentAnimator::addTransform (const Components& components,
                                      const std::vector<std::pair<int, juce::AffineTransform>>& keyframes)
{
    addKeyframes<Transform> (components, keyframes);
}

void ComponentAnimator::addCallback (int ms, std::function<void()> callback)
{
    callbacks.push_back ({ ms, nextOrder++, std::move (callback) });
}

void ComponentAnimator::sortKeyframes()
{
    // Latest first, and of equal times the one added first last, so that
    // consuming from the back goes in time order and then in the order added.
    const auto latestFirst = [] (const auto& a, const auto& b) {
        return a.time != b.time ? a.time > b.time : a.order > b.order;
    };
    for (auto& [key, keyframes] : tracks)
        std::sort (keyframes.begin(), keyframes.end(), latestFirst);
    std::sort (callbacks.begin(), callbacks.end(), latestFirst);
}

void ComponentAnimator::start()
{
    sortKeyframes();
    startTime = clock();
    running = true;
    startTimer (timerIntervalMs);
}

void ComponentAnimator::stop()
{
    // Entries added since start are merged in too.
    sortKeyframes();
    stopTimer();
    running = false;
    startTime = -1.0;

    // Not running, every entry is due, whatever its time: each step consumes
    // at least one, so this ends. A callback that starts the animator again
    // leaves what is left to the timer.
    while (! isIdle() && ! running)
        if (! advance())
            return;
}

void ComponentAnimator::timerCallback()
{
    advance();
}

bool ComponentAnimator::advance()
{
    const std::weak_ptr<bool> stillAlive = alive;

    const double elapsed = running ? clock() - startTime : 1000.0;
    // Whole milliseconds; the guard keeps a time that is exactly a keyframe's
    // (570 ms read as 0.57 s) from being floored to the millisecond before.
    constexpr double roundingGuardMs = 1.0e-6;
    const double now = running ? std::floor (elapsed * 1000.0 + roundingGuardMs) : std::numeric_limits<double>::infinity();

    // Applying a keyframe calls into the component, which may come back here
    // (a visibility change that stops the animator): walk over a copy of the
    // keys and look each track up again.
    std::vector<TrackKey> keys;
    keys.reserve (tracks.size());
    for (const auto& entry : tracks)
        keys.push_back (entry.first);

    for (const auto& key : keys)
    {
        auto it = tracks.find (key);
        if (it == tracks.end())
            continue;
        auto& keyframes = it->second;
        if (keyframes.empty())
        {
            tracks.erase (it);
            continue;
        }

        const auto& earliest = keyframes.back();
        const auto& next = keyframes.size() > 1 ? keyframes[keyframes.size() - 2] : earliest;
        if (now < earliest.time)
            continue;

        // Keeps the component alive through its own update.
        const std::shared_ptr<juce::Component> component = key.first;

        if (now < next.time)
        {
            const double span = (next.time - earliest.time) / 1000.0;
            const double fraction = std::clamp ((elapsed - earliest.time / 1000.0) / span, 0.0, 1.0);
            earliest.animator->apply (*component, *next.animator, easeInOutCosine (fraction));
        }
        else
        {
            // Out of the track before it is applied.
            const std::unique_ptr<PropertyAnimator> spent = std::move (keyframes.back().animator);
            keyframes.pop_back();
            const PropertyAnimator* following = spent.get();
            if (keyframes.empty())
                tracks.erase (it);
            else
                following = keyframes.back().animator.get();

            spent->apply (*component, *following, 1.0);
        }

        if (stillAlive.expired())
            return false;
        component->repaint();
    }

    if (! callbacks.empty() && now >= callbacks.back().time)
    {
        // Out of the list before it runs: it may stop, start or destroy us.
        const auto callback = std::move (callbacks.back().function);
        callbacks.pop_back();
        if (callback)
            callback();
        if (stillAlive.expired())
            return false;
    }

    if (isIdle())
    {
        stopTimer();
        running = false;
        startTime = -1.0;
    }
    return true;
}

} // namespace Zelo::ZeLib::Utilities
