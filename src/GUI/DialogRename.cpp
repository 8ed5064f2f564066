/*
 * Builds, lays out and runs the one-line name prompt. The right button and the Return key both go
 * through confirm, which alone fills enteredText; the left button, the Escape key and the close
 * icon only close, the icon also setting closedByIcon. askNewProjectName keeps the dialog on its
 * stack, blocks in showDialog and turns those two fields into its result code.
 */
#include "GUI/DialogRename.h"

#include "GUI/ProjectNames.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

DialogRename::DialogRename (const std::string& titleText, const std::string& messageText, const std::string& initialText,
                            const std::string& leftText, const std::string& rightText, bool showCloseIcon)
    : DialogComponent (titleText),
      closeIcon (std::make_shared<ZeLib::GUI::SVGComponent>()),
      leftButton (std::make_shared<DialogButton> (leftText)),
      rightButton (std::make_shared<DialogButton> (rightText)),
      editor (std::make_shared<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0)),
      messageLabel (std::make_shared<juce::Label>()),
      titleLabel (std::make_shared<juce::Label>())
{
    // The close icon is the plus sign; resized turns it by 45 degrees into a cross.
    const auto plus = getIconData (Icon::Plus);
    closeIcon->setImageData (plus.data, plus.size);

    setUpTextLabel (*messageLabel, getNormalFont (18), juce::Justification::centredBottom, messageText);
    setUpTextLabel (*titleLabel, getNormalFont (24), juce::Justification::centred, titleText);

    editor->setFont (getNormalFont (18));
    editor->setJustification (juce::Justification::centredLeft);
    editor->setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    editor->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffffffff));
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffffffff));
    editor->addListener (this);
    // No change message is sent for the suggested text, and selecting it lets the first key typed
    // replace it.
    editor->setText (juce::String::fromUTF8 (initialText.c_str()), false);
    editor->selectAll();

    iconConnection = closeIcon->clicked.connect ([this] {
        closedByIcon = true;
        close();
    });
    leftConnection = leftButton->clicked.connect ([this] { close(); });
    rightConnection = rightButton->clicked.connect ([this] { confirm(); });

    if (showCloseIcon)
        addAndMakeVisible (*closeIcon);
    addAndMakeVisible (*rightButton);
    addAndMakeVisible (*leftButton);
    addAndMakeVisible (*editor);
    addAndMakeVisible (*messageLabel);
    addAndMakeVisible (*titleLabel);
}

DialogRename::~DialogRename() { editor->removeListener (this); }

void DialogRename::confirm()
{
    const auto text = editor->getText().toStdString();
    const auto why = whyProjectNameIsRefused (text);
    if (! why.empty())
    {
        // The reason takes the place of the prompt and enteredText stays null, so Escape after a
        // refusal still counts as no answer.
        messageLabel->setText (juce::String::fromUTF8 (why.c_str()), juce::dontSendNotification);
        return;
    }
    enteredText = std::make_shared<std::string> (text);
    close();
}

void DialogRename::visibilityChanged()
{
    if (! isVisible())
        return;
    // Focus can be taken only once the editor is on screen, so the request waits for the message
    // loop; by then the dialog may be gone or hidden, hence both checks.
    juce::Component::SafePointer<DialogRename> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr && self->editor->isShowing())
            self->editor->grabKeyboardFocus();
    });
}

void DialogRename::paint (juce::Graphics& g) { paintPopUpPanel (g, getLocalBounds().toFloat(), 6.0f); }

void DialogRename::resized()
{
    const auto w = getWidth();
    closeIcon->setBounds (w - 50, 0, 50, 50);
    // A quarter of pi about (w - 25, 25), the centre of the 50 by 50 icon, so the turn does not
    // shift it.
    closeIcon->setTransform (juce::AffineTransform::rotation (0.7853982f, (float) (w - 25), 25.0f));

    // Rows are cut from the bottom up. At 500 by 270 the buttons take y 180 to 230 (102 and 103
    // wide, 35 apart), the editor 122 to 150, the message 68 to 96, and the title gets what is
    // left, 20 to 68.
    auto area = getLocalBounds();
    area.removeFromBottom (40);
    area.removeFromTop (20);
    auto row = area.removeFromBottom (50);
    row.removeFromLeft (130);
    row.removeFromRight (130);
    leftButton->setBounds (row.removeFromLeft (std::max (0, (row.getWidth() - 35) / 2)));
    row.removeFromLeft (35);
    rightButton->setBounds (row);

    area.removeFromBottom (30);
    auto editorRow = area.removeFromBottom (28);
    editorRow.removeFromLeft (150);
    editorRow.removeFromRight (150);
    editor->setBounds (editorRow);

    area.removeFromBottom (26);
    const auto messageRow = area.removeFromBottom (28);
    messageLabel->setBounds (0, messageRow.getY(), w, messageRow.getHeight());
    titleLabel->setBounds (0, 20, w, std::max (0, area.getBottom() - 20));
}

int askNewProjectName (juce::Component* centreAround, const std::string& leftText, bool showCloseIcon, std::string& name)
{
    DialogRename dialog ("New project", "Please give a name to your new project:", uniqueProjectName (name), leftText,
                         "Save", showCloseIcon);
    dialog.setSize (500, 270);
    showDialog (dialog, centreAround);
    // Checked first, since enteredText is null after the icon as well.
    if (dialog.closedByIcon)
        return 2;
    if (dialog.enteredText == nullptr)
        return 1;
    // The typed name may differ from the suggestion, so it goes through uniqueProjectName again.
    name = uniqueProjectName (*dialog.enteredText);
    return 0;
}

} // namespace Zelo::Vemo::GUI
