#pragma once

// The modal dialog that asks for one line of text: a project's new name or the
// name of a new project. The text becomes a file name, so only a name that can
// be one is taken: a refused name keeps the dialog open and says why.
// Message thread only.

#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/Dialogs.h"
#include "ZeLib/GUI/SVGComponent.h"

namespace Zelo::Vemo::GUI
{

class DialogRename : public DialogComponent, private juce::TextEditor::Listener
{
public:
    DialogRename (const std::string& title, const std::string& message, const std::string& initialText,
                  const std::string& leftText, const std::string& rightText, bool showCloseIcon);
    ~DialogRename() override;

    std::shared_ptr<ZeLib::GUI::SVGComponent> closeIcon;
    std::shared_ptr<DialogButton> leftButton, rightButton;
    std::shared_ptr<juce::TextEditor> editor;
    std::shared_ptr<juce::Label> messageLabel, titleLabel;

    bool closedByIcon = false;
    // Set when the user confirmed an acceptable text (possibly empty).
    std::shared_ptr<std::string> enteredText;

    // The right button's action (also the Return key).
    void confirm();

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override { confirm(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { close(); }

    nod::scoped_connection iconConnection, leftConnection, rightConnection;
};

// Asks for the name of a new project, suggesting a unique form of name.
// Returns 0 with name set to a unique project name when the user saved, 1 for
// the left button or Escape, 2 for the close icon (name unchanged then).
int askNewProjectName (juce::Component* centreAround, const std::string& leftText, bool showCloseIcon,
                       std::string& name);

} // namespace Zelo::Vemo::GUI
