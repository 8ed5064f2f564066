#pragma once

// Short keyframed animations of components (visibility, alpha, affine
// transform) and callbacks at given times, driven by a 10 ms framework timer.
// The usual order is stop, add keyframes and callbacks, start. Message thread
// only.
//
// Keyframes are kept per component and property kind, latest first, so the
// earliest is consumed from the back; keyframes (and callbacks) with equal
// times are consumed in the order they were added. Between two keyframes a
// value follows a cosine ease from the earlier to the later one; a single
// keyframe sets its value at the first tick at or after its time.
//
// Callbacks may stop, start or destroy the animator, or drop the last owner of
// an animated component: each entry is taken out before it runs, animated
// components are held by the animator while they have keyframes, and nothing
// of the animator is touched once it is gone.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::ZeLib::Utilities
{

class PropertyAnimator
{
public:
    virtual ~PropertyAnimator() = default;

    // Sets the component's property between this keyframe's value (progress 0)
    // and the next keyframe's (progress 1); next is of the same kind.
    virtual void apply (juce::Component& component, const PropertyAnimator& next, double progress) const = 0;
};

class Visibility : public PropertyAnimator
{
public:
    explicit Visibility (bool visible) : value (visible) {}
    void apply (juce::Component& component, const PropertyAnimator& next, double progress) const override;
    const bool value;
};

class Alpha : public PropertyAnimator
{
public:
    explicit Alpha (double alpha) : value (alpha) {}
    void apply (juce::Component& component, const PropertyAnimator& next, double progress) const override;
    const double value;
};

class Transform : public PropertyAnimator
{
public:
    explicit Transform (const juce::AffineTransform& transform) : value (transform) {}
    void apply (juce::Component& component, const PropertyAnimator& next, double progress) const override;
    const juce::AffineTransform value;
};

class ComponentAnimator : public juce::Timer
{
public:
    using Components = std::vector<std::shared_ptr<juce::Component>>;
    // Seconds on a monotonic clock; tests step their own.
    using Clock = std::function<double()>;

    ComponentAnimator();
    explicit ComponentAnimator (Clock clock);
    ~ComponentAnimator() override;

    ComponentAnimator (const ComponentAnimator&) = delete;
    ComponentAnimator& operator= (const ComponentAnimator&) = delete;

    // The same keyframes (ms since start, value) for each listed component.
    void addVisibility (const Components& components, const std::vector<std::pair<int, bool>>& keyframes);
    void addAlpha (const Components& components, const std::vector<std::pair<int, double>>& keyframes);
    void addTransform (const Components& components, const std::vector<std::pair<int, juce::AffineTransform>>& keyframes);

    // Runs the callable once the animation's time reaches ms.
    void addCallback (int ms, std::function<void()> callback);

    // Sorts every track and the callbacks, latest first.
    void sortKeyframes();

    // Sorts, records the start time and starts the 10 ms timer.
    void start();

    // Stops the timer and completes everything at once: every remaining
    // keyframe is applied and every callback runs, in time order.
    void stop();

    bool isRunning() const { return running; }
    bool isIdle() const { return tracks.empty() && callbacks.empty(); }

    // One step: at most one keyframe of each track and one callback.
    void timerCallback() override;

    static constexpr int timerIntervalMs = 10;

private:
    struct Keyframe
    {
        int time;
        std::uint64_t order;
        std::unique_ptr<PropertyAnimator> animator;
    };
    struct Callback
    {
        int time;
        std::uint64_t order;
        std::function<void()> function;
    };
    using TrackKey = std::pair<std::shared_ptr<juce::Component>, std::type_index>;

    template <typename Kind, typename Value>
    void addKeyframes (const Components& components, const std::vector<std::pair<int, Value>>& keyframes);

    // One step; false when the animator was destroyed during it.
    bool advance();

    Clock clock;
    bool running = false;
    double startTime = -1.0;
    std::map<TrackKey, std::vector<Keyframe>> tracks;
    std::vector<Callback> callbacks;
    std::uint64_t nextOrder = 0;

    // Expires with the animator, so a step can tell that a callback destroyed it.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace Zelo::ZeLib::Utilities
