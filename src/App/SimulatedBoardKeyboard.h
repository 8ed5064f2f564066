#pragma once

// The computer keyboard as the simulated board's playing surface, made only
// when the program runs with the simulated board. It listens to the keys the
// window gets and no view takes (a text field being typed into keeps them):
//
//   A W S E D F T G Y H U J K O L P ; '   the white and black keys of an
//                                         octave and a half, from C
//   Z / X                                 the board's octave down / up buttons
//   Space                                 the board's play button
//   R                                     the board's record button
//
// A held key plays a note-on, its release the note-off; the keyboard's own
// repeat is ignored. Notes go to the module that the chooser names (the
// selected track's, else the first plugged); a note is released on the module
// and note it was pressed on even if the choice changed meanwhile. Keys with
// Ctrl, Alt or Command are left alone. When the window loses the keyboard
// focus, every held key is released.
//
// Message thread only.

#include <functional>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "HW/Simulator/SimulatedBoard.h"

namespace Zelo::Vemo::Data
{
class Zelo;
}
namespace Zelo::Vemo::GUI
{
class Root;
}

namespace Zelo::Vemo::App
{

class SimulatedBoardKeyboard final : public juce::KeyListener, private juce::FocusChangeListener
{
public:
    // The board position to play (1..6), or 0 for none.
    using PositionChooser = std::function<int()>;
    // Whether a key (a lower-case character or a framework key code) is held;
    // the framework's own test of the display's key state unless a test gives one.
    using KeyDownTest = std::function<bool (int keyCode)>;

    SimulatedBoardKeyboard (HW::Simulator::SimulatedBoard& board, PositionChooser chooser, KeyDownTest isKeyDown = {});
    ~SimulatedBoardKeyboard() override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;

    // Releases every held key (window focus lost, shutdown).
    void releaseAll();

    // The semitone above C of a note key, if it is one.
    static std::optional<int> semitoneOfKey (int lowerCaseKey);
    // The note of the layout's C for a module type: the drum pads' first pad
    // for the pads module, C3 otherwise.
    static int lowestNoteFor (int moduleType);

    // The position the application plays: the selected track's module when
    // that track is bound to a plugged module, else the board's first module.
    static int selectedTrackPosition (GUI::Root& root, Data::Zelo& dataRoot, HW::Simulator::SimulatedBoard& board);

private:
    struct HeldKey
    {
        int keyCode;
        std::optional<HW::Simulator::SimulatedBoard::Button> button;
        int position = 0;
        int note = 0;
    };

    void release (const HeldKey& held);
    void globalFocusChanged (juce::Component* focused) override;

    HW::Simulator::SimulatedBoard& board;
    PositionChooser chooser;
    KeyDownTest isKeyDown;
    std::vector<HeldKey> held;
};

} // namespace Zelo::Vemo::App
