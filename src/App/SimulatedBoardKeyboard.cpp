/*
 * Turns key presses into button and note calls on the board and keeps one entry in `held` for each
 * press it acted on. The entry stores what was pressed, so the release needs neither the chooser
 * nor the key tables again. `keyPressed` adds entries; `keyStateChanged` drops those whose key is
 * up, and `releaseAll` drops the rest on focus loss and destruction. Both hand the dropped entries
 * to `release`.
 */
#include "App/SimulatedBoardKeyboard.h"

#include "Data/Zelo.h"
#include "GUI/Root/Root.h"
#include "GUI/Work/Work.h"
#include "HW/ModuleTypes.h"

namespace Zelo::Vemo::App
{

namespace
{
using Button = HW::Simulator::SimulatedBoard::Button;

constexpr int noteVelocity = 100;
constexpr int firstDrumPadNote = 36;
constexpr int lowestKeyboardNote = 48;

std::optional<Button> buttonOfKey (int key)
{
    switch (key)
    {
        case ' ': return Button::play;
        case 'r': return Button::record;
        case 'z': return Button::octaveDown;
        case 'x': return Button::octaveUp;
        default: return std::nullopt;
    }
}

// The key tables hold lower-case letters only, so 'A' (65) becomes 65 - 65 + 97 = 97, 'a'. Codes
// outside A to Z pass unchanged.
int lowerCase (int keyCode)
{
    return keyCode >= 'A' && keyCode <= 'Z' ? keyCode - 'A' + 'a' : keyCode;
}
} // namespace

SimulatedBoardKeyboard::SimulatedBoardKeyboard (HW::Simulator::SimulatedBoard& b, PositionChooser c, KeyDownTest keyDown)
    : board (b), chooser (std::move (c)), isKeyDown (std::move (keyDown))
{
    if (! isKeyDown)
        isKeyDown = [] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

SimulatedBoardKeyboard::~SimulatedBoardKeyboard()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    releaseAll();
}

// The index in the layout string is the semitone: 'a' gives 0, 'w' 1, 'k' 12 and the apostrophe
// 17. Reordering the string retunes the keyboard.
std::optional<int> SimulatedBoardKeyboard::semitoneOfKey (int key)
{
    static constexpr const char* layout = "awsedftgyhujkolp;'";
    for (int i = 0; layout[i] != 0; ++i)
        if (layout[i] == key)
            return i;
    return std::nullopt;
}

int SimulatedBoardKeyboard::lowestNoteFor (int moduleType)
{
    return moduleType == static_cast<int> (Data::Module::VemoPads) ? firstDrumPadNote : lowestKeyboardNote;
}

bool SimulatedBoardKeyboard::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto modifiers = key.getModifiers();
    if (modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return false;
    const int code = lowerCase (key.getKeyCode());
    const auto button = buttonOfKey (code);
    const auto semitone = semitoneOfKey (code);
    if (! button.has_value() && ! semitone.has_value())
        return false;

    // The keyboard repeats a held key: it is still the same press.
    for (const auto& h : held)
        if (h.keyCode == code)
            return true;

    if (button.has_value())
    {
        board.pressButton (*button, true);
        held.push_back ({ code, button });
        return true;
    }

    const int position = chooser ? chooser() : 0;
    const auto module = position > 0 ? board.getModule (position) : std::nullopt;
    // With position 0 or an empty position the key is still taken, but nothing is stored in
    // `held`, so no release follows for a note that never started.
    if (! module.has_value())
        return true;
    // For example 'd' is semitone 4: note 36 + 4 = 40 on the pads module, 48 + 4 = 52 on the
    // others.
    const int note = lowestNoteFor (module->type) + *semitone;
    board.playModuleNote (position, note, noteVelocity);
    held.push_back ({ code, std::nullopt, position, note });
    return true;
}

bool SimulatedBoardKeyboard::keyStateChanged (bool, juce::Component*)
{
    bool released = false;
    for (auto it = held.begin(); it != held.end();)
    {
        // The callback does not say which key changed, so each held key is tested.
        if (isKeyDown (it->keyCode))
        {
            ++it;
            continue;
        }
        // Copied before the erase, which would leave a reference dangling; the erase also gives
        // the next entry, so the loop does not step here.
        const auto h = *it;
        it = held.erase (it);
        release (h);
        released = true;
    }
    return released;
}

void SimulatedBoardKeyboard::releaseAll()
{
    // The list is emptied before the releases go out, so a second call finds nothing to release
    // again.
    const auto all = std::move (held);
    held.clear();
    for (const auto& h : all)
        release (h);
}

void SimulatedBoardKeyboard::release (const HeldKey& h)
{
    if (h.button.has_value())
        board.pressButton (*h.button, false);
    else
        board.playModuleNote (h.position, h.note, 0);
}

void SimulatedBoardKeyboard::globalFocusChanged (juce::Component* focused)
{
    // No component of this process has the focus: the window lost it, and
    // the releases of the held keys will go elsewhere.
    if (focused == nullptr)
        releaseAll();
}

int SimulatedBoardKeyboard::selectedTrackPosition (GUI::Root& root, Data::Zelo& dataRoot, HW::Simulator::SimulatedBoard& board)
{
    auto* work = dynamic_cast<GUI::Work*> (root.getPages().work.get());
    auto project = dataRoot.getProject();
    // The test for a negative selection must come before the cast: -1 as `size_t` would be a huge
    // index.
    if (work != nullptr && project != nullptr && work->getSelectedTrack() >= 0
        && (size_t) work->getSelectedTrack() < project->getTrackCount())
    {
        const auto* track = project->getTrack ((size_t) work->getSelectedTrack());
        if (track != nullptr && track->enabled && track->moduleSlot >= 1 && track->moduleSlot <= 6
            && board.getModule ((int) track->moduleSlot).has_value())
            return (int) track->moduleSlot;
    }
    const auto positions = board.getPluggedPositions();
    // With no module plugged this gives 0, which `keyPressed` takes as nothing to play.
    return positions.empty() ? 0 : positions.front();
}

} // namespace Zelo::Vemo::App
