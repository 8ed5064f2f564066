/*
 * Paints the shared buttons and lays out their labels. The settings row and the transport discs
 * keep no on/off state here: they ask stateGetter on each paint, so a changed state becomes
 * visible only with the next repaint. The two framework-based buttons instead take their hover and
 * press state from JUCE as arguments of paintButton.
 */
#include "GUI/Buttons.h"

#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

namespace
{
void setUpLabel (juce::Label& label, const juce::Font& font, juce::Justification justification, juce::Colour colour)
{
    label.setFont (font);
    label.setJustificationType (justification);
    label.setColour (juce::Label::textColourId, colour);
    // A JUCE label takes mouse events by default and would keep clicks on the text from reaching
    // the button beneath it.
    label.setInterceptsMouseClicks (false, false);
}

void paintDisc (juce::Graphics& g, int w, int h)
{
    g.setColour (juce::Colour (0xff1b1b1b));
    g.fillEllipse ((w - 58.0f) / 2.0f, (h - 58.0f) / 2.0f, 58.0f, 58.0f);
}

void outlineDisc (juce::Graphics& g, int w, int h, juce::Colour colour)
{
    // The line is centred on the disc's edge, so half a pixel lies outside the 58 pixel circle.
    g.setColour (colour);
    g.drawEllipse ((w - 58.0f) / 2.0f, (h - 58.0f) / 2.0f, 58.0f, 58.0f, 1.0f);
}
} // namespace

DialogButton::DialogButton (const std::string& text)
{
    setUpLabel (label, getNormalFont (18), juce::Justification::centred, juce::Colours::white);
    label.setText (juce::String::fromUTF8 (text.c_str()), juce::dontSendNotification);
    addAndMakeVisible (label);
}

void DialogButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff000000));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (juce::Colour (0xffffffff));
    g.drawRoundedRectangle (bounds, 6.0f, 1.0f);
}

void DialogButton::resized() { label.setBounds (getLocalBounds()); }

SettingsButton::SettingsButton()
{
    setUpLabel (titleLabel, getNormalFont (18), juce::Justification::centredLeft, juce::Colours::white);
    setUpLabel (valueLabel, getNormalFont (18), juce::Justification::centredRight, juce::Colour (0xff555555));
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (valueLabel);
}

void SettingsButton::setTitle (const std::string& text)
{
    titleLabel.setText (juce::String::fromUTF8 (text.c_str()), juce::dontSendNotification);
}

void SettingsButton::setValueText (const std::string& text)
{
    valueLabel.setText (juce::String::fromUTF8 (text.c_str()), juce::dontSendNotification);
}

void SettingsButton::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff222222));
    g.fillRoundedRectangle (bounds, 6.0f);
    // Calling an empty std::function throws, so the getter is tested first; a row without one is
    // never outlined.
    if (stateGetter && stateGetter())
    {
        g.setColour (juce::Colours::white);
        g.drawRoundedRectangle (bounds, 6.0f, 1.0f);
    }
}

void SettingsButton::resized()
{
    // Both labels share this area and are kept apart only by their justification, so title and
    // value together have to fit its width. A row 300 wide gives them 280, and one narrower than
    // 20 gives them 0.
    const juce::Rectangle<int> area (10, 0, std::max (0, getWidth() - 20), getHeight());
    titleLabel.setBounds (area);
    valueLabel.setBounds (area);
}

void PlayButton::paint (juce::Graphics& g)
{
    if (! stateGetter)
        return;
    const auto w = getWidth(), h = getHeight();
    const juce::Colour teal (0xff60c5b4);
    paintDisc (g, w, h);
    if (stateGetter())
    {
        outlineDisc (g, w, h, teal);
        g.setColour (teal);
        // The bars mirror each other about the centre: at a width of 80 they cover x 30 to 36 and
        // 44 to 50.
        g.fillRoundedRectangle ((float) (w / 2 - 10), (float) (h / 2 - 14), 6.0f, 28.0f, 3.0f);
        g.fillRoundedRectangle ((float) (w / 2 + 10 - 6), (float) (h / 2 - 14), 6.0f, 28.0f, 3.0f);
        return;
    }
    juce::Path triangle;
    triangle.addTriangle ((float) (w / 2 - 13), (float) (h / 2 - 14), (float) (w / 2 - 13), (float) (h / 2 + 14),
                          (float) (w / 2 + 13), (float) (h / 2));
    auto rounded = triangle.createPathWithRoundedCorners (4.0f);
    // The triangle spans 13 pixels to each side of the centre, but its centre of area lies about
    // 4.3 pixels left of it, at (-13 - 13 + 13) / 3. The shift of 4 brings that point almost onto
    // the disc's centre.
    rounded.applyTransform (juce::AffineTransform::translation (4.0f, 0.0f));
    g.setColour (teal);
    g.fillPath (rounded);
}

void RecordButton::setCountInText (const std::string& text)
{
    countInText = text;
    repaint();
}

void RecordButton::paint (juce::Graphics& g)
{
    if (! stateGetter)
        return;
    const auto w = getWidth(), h = getHeight();
    const juce::Colour red (0xfff25d3a);
    paintDisc (g, w, h);
    // The outline follows stateGetter and the middle follows countInText, independently, so a
    // count-in can show with or without the outline.
    if (stateGetter())
        outlineDisc (g, w, h, red);
    g.setColour (red);
    if (countInText.empty())
    {
        g.fillEllipse ((float) (w / 2 - 10), (float) (h / 2 - 10), 20.0f, 20.0f);
        return;
    }
    g.setFont (getNormalFont (20));
    // The text box has the disc's size but sits one pixel lower: in an 80 by 80 button the disc
    // starts at y 11 and the box at 12. A text too wide for it ends in an ellipsis.
    g.drawText (juce::String::fromUTF8 (countInText.c_str()), juce::Rectangle<int> (w / 2 - 29, h / 2 + 1 - 29, 58, 58),
                juce::Justification::centred, true);
}

// The font is read on each paint, so whoever changes this public member must also ask for a
// repaint.
ZButton::ZButton (int fontSize) : font (getNormalFont (fontSize)) {}

void ZButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto enabled = isEnabled();
    // The order matters: disabled wins over pressed, and pressed over hovered, since a button held
    // under the mouse is usually both. The disabled colours are translucent and let the parent
    // show through.
    g.setColour (! enabled ? juce::Colour (0x88222222)
                 : down    ? juce::Colour (0xff181818)
                 : over    ? juce::Colour (0xff202020)
                           : juce::Colour (0xff222222));
    g.fillRoundedRectangle (bounds, 7.0f);
    g.setColour (enabled ? juce::Colour (0xffffffff) : juce::Colour (0x88ffffff));
    g.setFont (font);
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

CircularClickableButton::CircularClickableButton (const juce::Drawable& image)
    : juce::DrawableButton ({}, juce::DrawableButton::ImageAboveTextLabel)
{
    setEdgeIndent (3);
    // JUCE's drawable button keeps its own copy, so the caller's image need not outlive this
    // constructor.
    setImages (&image);
}

juce::Rectangle<float> CircularClickableButton::getImageBounds() const
{
    // The inset is a quarter of the width on both axes: 60 by 60 leaves an image of 30 by 30,
    // while 60 by 40 leaves 30 by 10.
    const auto g = static_cast<int> (getWidth() * 0.25);
    return juce::Rectangle<int> (g, g, std::max (0, getWidth() - 2 * g), std::max (0, getHeight() - 2 * g)).toFloat();
}

void CircularClickableButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    // The base class paints first and the disc covers that. The image is a child component,
    // painted after this method, so it still ends up on top.
    juce::DrawableButton::paintButton (g, over, down);
    if (! drawsCircle)
        return;
    g.setColour (down ? juce::Colour (0xff181818) : over ? juce::Colour (0xff202020) : juce::Colour (0xff222222));
    g.fillEllipse (getLocalBounds().toFloat());
}

} // namespace Zelo::Vemo::GUI
