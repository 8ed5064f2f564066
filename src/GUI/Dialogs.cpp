#include "GUI/Dialogs.h"

#include "GUI/ModalLoops.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

void paintPopUpPanel (juce::Graphics& g, juce::Rectangle<float> bounds, float corner)
{
    g.setColour (juce::Colour (0xff000000));
    // The inside as plain rectangles and only the rounded corners as a path:
    // the same pixels, without scanning the whole panel's outline shape.
    const auto across = bounds.reduced (corner, 0.0f), down = bounds.reduced (0.0f, corner);
    if (across.isEmpty() || down.isEmpty() || bounds.getX() != std::floor (bounds.getX())
        || bounds.getY() != std::floor (bounds.getY()))
    {
        g.fillRoundedRectangle (bounds, corner);
    }
    else
    {
        g.fillRect (across);
        g.fillRect (down.withWidth (corner));
        g.fillRect (down.withLeft (down.getRight() - corner));
        juce::Graphics::ScopedSaveState corners (g);
        g.excludeClipRegion (across.getSmallestIntegerContainer());
        g.excludeClipRegion (down.getSmallestIntegerContainer());
        g.fillRoundedRectangle (bounds, corner);
    }
    g.setColour (juce::Colour (0xffffffff));
    g.drawRoundedRectangle (bounds, corner, 1.0f);
}

void setUpTextLabel (juce::Label& label, const juce::Font& font, juce::Justification justification, const std::string& text)
{
    label.setFont (font);
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setInterceptsMouseClicks (false, false);
    label.setText (juce::String::fromUTF8 (text.c_str()), juce::dontSendNotification);
}

DialogComponent::~DialogComponent()
{
    // The window lives in onClose's capture: let it go while this content is
    // still a whole component, so the window can take it out cleanly.
    auto window = std::move (onClose);
    onClose = nullptr;
}

void DialogComponent::close()
{
    // A copy: the call may replace onClose or destroy this dialog.
    if (auto call = onClose)
        call();
}

void showDialog (DialogComponent& content, juce::Component* centreAround)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = {};
    options.dialogBackgroundColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setNonOwned (&content);
    options.componentToCentreAround = centreAround;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    const auto contentSize = content.getBounds().withZeroOrigin();
    std::shared_ptr<juce::DialogWindow> window (options.create());
    std::weak_ptr<juce::DialogWindow> weakWindow = window;
    content.onClose = [window] { window->exitModalState (0); };

    // Without a title bar only the content shows, at its own size. The
    // window was put on the desktop at its first size: it goes back on at
    // the new one, so the display server never reports the old size later.
    const auto styleFlags = window->getDesktopWindowStyleFlags();
    window->removeFromDesktop();
    window->setTitleBarHeight (0);
    window->setContentComponentSize (contentSize.getWidth(), contentSize.getHeight());
    window->centreAroundComponent (centreAround, window->getWidth(), window->getHeight());
    window->addToDesktop (styleFlags);

    window->enterModalState (true);
    postModalAnswer (*window, content);
    window->runModalLoop();
    // The window now lives on in content.onClose, until the content goes.
    if (auto w = weakWindow.lock())
        w->setVisible (false);
}

DialogOkCancel::DialogOkCancel (const std::string& titleText, const std::string& message, const std::string& okText,
                                const std::string& cancelText)
    : DialogComponent (titleText),
      cancelButton (std::make_shared<DialogButton> (cancelText)),
      okButton (std::make_shared<DialogButton> (okText)),
      messageLabel (std::make_shared<juce::Label>()),
      titleLabel (std::make_shared<juce::Label>())
{
    setUpTextLabel (*titleLabel, getNormalFont (24), juce::Justification::centred, titleText);
    setUpTextLabel (*messageLabel, getNormalFont (18), juce::Justification::centredBottom, message);

    okConnection = okButton->clicked.connect ([this] {
        accepted = true;
        close();
    });
    cancelConnection = cancelButton->clicked.connect ([this] { close(); });

    addAndMakeVisible (*cancelButton);
    addAndMakeVisible (*okButton);
    addAndMakeVisible (*messageLabel);
    addAndMakeVisible (*titleLabel);
}

void DialogOkCancel::paint (juce::Graphics& g) { paintPopUpPanel (g, getLocalBounds().toFloat(), 6.0f); }

void DialogOkCancel::resized()
{
    const auto w = getWidth();
    auto area = getLocalBounds();
    area.removeFromBottom (40);
    area.removeFromTop (20);
    auto row = area.removeFromBottom (50);
    row.removeFromLeft (130);
    row.removeFromRight (130);
    cancelButton->setBounds (row.removeFromLeft (std::max (0, (row.getWidth() - 35) / 2)));
    row.removeFromLeft (35);
    okButton->setBounds (row);
    area.removeFromBottom (26);
    const auto message = area.removeFromBottom (28);
    messageLabel->setBounds (0, message.getY(), w, message.getHeight());
    titleLabel->setBounds (0, 20, w, std::max (0, area.getBottom() - 20));
}

// The veil is painted at 60 % rather than drawn opaque under a component alpha
// of 0.6: the pixels are the same, and the framework then needs no
// window-sized transparency layer for every repaint.
BackdropComponent::BackdropComponent() { setOpaque (false); }

void BackdropComponent::mouseDown (const juce::MouseEvent&)
{
    // A copy: hiding the owner may replace the handler.
    if (auto call = onClick)
        call();
}

void BackdropComponent::spare (juce::Component* popUp, int corner)
{
    sparedPopUp = popUp;
    sparedCorner = corner;
}

void BackdropComponent::paint (juce::Graphics& g)
{
    if (sparedPopUp != nullptr && sparedPopUp->isVisible() && sparedPopUp->getParentComponent() == getParentComponent()
        && sparedPopUp->getTransform().isIdentity())
    {
        const auto panel = sparedPopUp->getBounds() - getPosition();
        g.excludeClipRegion (panel.reduced (sparedCorner, 0));
        g.excludeClipRegion (panel.reduced (0, sparedCorner));
    }
    g.fillAll (juce::Colour (0xff000000).withAlpha (veilAlpha));
}

DialogClosable::DialogClosable()
{
    std::unique_ptr<juce::Drawable> icon = createDrawable (getIconData (Icon::Close));
    if (icon == nullptr)
        icon = std::make_unique<juce::DrawableComposite>();
    closeButton = std::make_shared<CircularClickableButton> (*icon);
    closeButton->hideCircle();
    closeButton->onClick = [this] { setVisible (false); };
    addAndMakeVisible (*closeButton);
    backdrop.onClick = [this] { setVisible (false); };
    backdrop.spare (this, 30);
}

void DialogClosable::setVisible (bool shouldBeVisible)
{
    backdrop.setVisible (shouldBeVisible);
    juce::Component::setVisible (shouldBeVisible);
}

void DialogClosable::paint (juce::Graphics& g) { paintPopUpPanel (g, getLocalBounds().toFloat(), 30.0f); }

void DialogClosable::resized() { closeButton->setBounds (getWidth() - 50, 20, 30, 30); }

} // namespace Zelo::Vemo::GUI
