#pragma once

// A scrolling list of item components inside a viewport (drag to scroll in
// every direction). The owner sets three callbacks: how many items there are,
// how to make one, and how to fill item i from the model; every resize counts
// again, makes or removes items and binds each one. Items all have the size of
// the first one along the main axis. Message thread only.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <fmt/core.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::ZeLib::GUI
{

template <typename T>
class VectorView : public juce::Component
{
public:
    static constexpr int vertical = 1;
    static constexpr int horizontal = 0;

    std::function<std::size_t()> count;
    std::function<std::shared_ptr<T>()> make;
    std::function<void (std::size_t, T&)> bind;

    // 1 lays the items out top to bottom, any other value left to right.
    int orientation = vertical;

    VectorView()
        : content (std::make_shared<juce::Component>()), viewport (std::make_shared<juce::Viewport>())
    {
        viewport->setViewedComponent (content.get(), false);
        viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        addAndMakeVisible (*viewport);
        setInterceptsMouseClicks (false, true);
    }

    ~VectorView() override
    {
        viewport->setViewedComponent (nullptr, false);
    }

    // Counts, makes or removes items and binds every one. Does nothing until all
    // three callbacks are set.
    void updateItems()
    {
        if (! count || ! make || ! bind)
            return;

        const std::size_t n = count();
        if (n == 0)
        {
            // Nothing to bind: binding item 0 would ask the model for an item
            // it does not have.
            itemCount = 0;
            setItemCount (0);
            return;
        }

        if (items.empty())
            setItemCount (1);
        if (items.empty())
            return; // make() gave nothing

        bind (0, *items.front());
        const int measured = isVertical() ? items.front()->getHeight() : items.front()->getWidth();
        if (measured == 0)
        {
            fmt::print ("VectorView::resized - Item size can't be 0\n");
            std::fflush (stdout);
            return;
        }

        itemSize = measured;
        setItemCount (n);
        itemCount = items.size(); // fewer than n only when make() gave nothing
        for (std::size_t i = 0; i < itemCount; ++i)
            bind (i, *items[i]);
    }

    void setItemCount (std::size_t n)
    {
        while (items.size() < n)
        {
            auto item = make();
            if (item == nullptr)
                break;
            items.push_back (item);
            content->addAndMakeVisible (*item);
        }
        while (items.size() > n)
        {
            auto& last = items.back();
            last->setVisible (false);
            content->removeChildComponent (last.get());
            items.pop_back();
        }
    }

    void resized() override
    {
        updateItems();

        const int total = static_cast<int> (itemCount) * itemSize;
        const int width = getWidth();
        const int height = getHeight();
        const int scrollBar = viewport->getScrollBarThickness();

        if (isVertical())
        {
            const int crossSize = height < total ? std::max (width - scrollBar, 0) : width;
            content->setBounds (0, 0, crossSize, total);
        }
        else
        {
            const int crossSize = width < total ? std::max (height - scrollBar, 0) : height;
            content->setBounds (0, 0, total, crossSize);
        }
        viewport->setBounds (0, 0, width, height);

        for (std::size_t i = 0; i < items.size() && i < itemCount; ++i)
        {
            const int offset = static_cast<int> (i) * itemSize;
            if (isVertical())
                items[i]->setBounds (0, offset, content->getWidth(), itemSize);
            else
                items[i]->setBounds (offset, 0, itemSize, content->getHeight());
        }
    }

    int getItemSize() const { return itemSize; }
    std::size_t getItemCount() const { return itemCount; }
    const std::vector<std::shared_ptr<T>>& getItems() const { return items; }
    juce::Component& getContent() { return *content; }
    juce::Viewport& getViewport() { return *viewport; }

private:
    bool isVertical() const { return orientation == vertical; }

    int itemSize = 0;
    std::size_t itemCount = 0;
    std::shared_ptr<juce::Component> content;
    std::shared_ptr<juce::Viewport> viewport;
    std::vector<std::shared_ptr<T>> items;
};

} // namespace Zelo::ZeLib::GUI
