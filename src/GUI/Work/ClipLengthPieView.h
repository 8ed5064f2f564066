#pragma once

// The clip-length chooser beside the settings panel: five slices of 2, 4, 8,
// 16 and 32 bars (clockwise from the top). The player's current default is
// highlighted; a click makes that length the default and gives every track's
// clip (and its undo copy) that length. Message thread only.

#include <memory>
#include <string>
#include <unordered_map>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/PieView.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::Data
{
class Zelo;
}

namespace Zelo::Vemo::GUI
{

class ClipLengthPieView : public juce::Component
{
public:
    static constexpr int lengthsBySlice[5] = { 2, 32, 16, 8, 4 };
    static constexpr uint32_t selectedColour = 0xffec462c;

    class ClipLengthPieItem : public PieItem
    {
    public:
        ClipLengthPieItem();

        void setSelected (bool selected);
        void setText (const std::string& text);
        std::shared_ptr<juce::Label> label;
        nod::signal<void()> clicked;

        void mouseDown (const juce::MouseEvent&) override;
        void resized() override;
    };

    explicit ClipLengthPieView (Data::Zelo* root);

    void select (size_t index);
    void refresh();
    PieView& getPieView() { return *pieView; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void bindItem (size_t index, PieItem& item);

    Data::Zelo* root;
    std::shared_ptr<PieView> pieView;
    std::unordered_map<size_t, nod::scoped_connection> itemConnections;
};

} // namespace Zelo::Vemo::GUI
