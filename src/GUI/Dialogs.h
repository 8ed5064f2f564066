#pragma once

// Pop-ups. Modal dialogs are contents derived from DialogComponent that
// showDialog runs in a frameless framework window and a nested modal loop;
// the caller keeps the content on its stack and reads its result fields
// afterwards. In-place pop-ups are child views paired with a
// BackdropComponent, a veil beneath them that hides them when clicked.
// Message thread only.

#include <functional>
#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/Buttons.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::GUI
{

class DialogComponent : public juce::Component
{
public:
    explicit DialogComponent (std::string titleText = {}) : title (std::move (titleText)) {}
    ~DialogComponent() override;

    // Set by showDialog; ends the dialog. Call it through close().
    std::function<void()> onClose;
    std::string title;

    // Ends the dialog. Safe when the dialog is destroyed by what the close
    // does: nothing of this object is touched afterwards.
    void close();
};

// Opens the content (at its current size) in a frameless dialog window centred
// on centreAround and blocks until the content closes itself, Escape is
// pressed or the window is hidden. Needs a display.
void showDialog (DialogComponent& content, juce::Component* centreAround);

// A yes/no confirmation; accepted is true only after the OK button.
class DialogOkCancel : public DialogComponent
{
public:
    DialogOkCancel (const std::string& title, const std::string& message, const std::string& okText,
                    const std::string& cancelText);

    std::shared_ptr<DialogButton> cancelButton, okButton;
    std::shared_ptr<juce::Label> messageLabel, titleLabel;
    bool accepted = false;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    nod::scoped_connection cancelConnection, okConnection;
};

// A 60 % black veil; a press calls onClick (nothing by default).
class BackdropComponent : public juce::Component
{
public:
    static constexpr float veilAlpha = 0.6f;

    BackdropComponent();

    std::function<void()> onClick = [] {};

    // The pop-up above this veil, whose opaque panel (rounded by corner)
    // hides the veil beneath it: that part is not painted.
    void spare (juce::Component* popUp, int corner);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

private:
    juce::Component::SafePointer<juce::Component> sparedPopUp;
    int sparedCorner = 0;
};

// The frame of a closable in-place pop-up: a rounded black panel with a
// close button; the owner adds the backdrop beside it.
class DialogClosable : public juce::Component
{
public:
    DialogClosable();

    BackdropComponent backdrop;
    std::shared_ptr<CircularClickableButton> closeButton;

    // The backdrop first, then the frame.
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
};

// Paints the rounded black panel with the white outline every pop-up has.
void paintPopUpPanel (juce::Graphics& g, juce::Rectangle<float> bounds, float corner);

// Sets up a label that shows text in the views' style and lets clicks through.
void setUpTextLabel (juce::Label& label, const juce::Font& font, juce::Justification justification,
                     const std::string& text = {});

} // namespace Zelo::Vemo::GUI
