/*
 * Shows artist packs as clickable cover tiles and, for one pack, a pop-up page with its texts,
 * pictures, preview, versions and presets. A tile hands its product to onOpen after a press that
 * was not a drag. setPack fills the page and builds the version buttons and preset rows, and
 * resized places them along with the picture areas that paint uses. A version button leads to
 * openVersion, which loads the project behind it. Hiding the page deletes the preset rows, so
 * setPack is the way to show it again.
 */
#include "GUI/Home/ArtistPackViews.h"

#include <algorithm>
#include <cmath>

#include "GUI/Alerts.h"
#include "GUI/Resources.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::GUI
{

namespace
{
// Fills the area exactly, so a picture with other proportions is distorted. An invalid picture
// draws nothing and leaves what is behind it visible.
void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (! image.isValid() || area.isEmpty())
        return;
    g.drawImageTransformed (image, juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                       .getTransformToFit (image.getBounds().toFloat(), area));
}
} // namespace

// ---- tile

ArtistPackThumbnail::ArtistPackThumbnail (Data::Zelo* rootToUse, std::shared_ptr<Data::ArtistPackProduct> productToShow)
    : root (rootToUse), product (std::move (productToShow))
{
    artistLabel.setFont (getNormalFont (22));
    songLabel.setFont (getNormalFont (18));
    for (auto* label : { &artistLabel, &songLabel })
    {
        // The product must not be null: it is read here and in paint without a check. Letting
        // clicks through makes a press on a caption reach the tile's own mouse handlers.
        label->setColour (juce::Label::textColourId, product->color);
        label->setInterceptsMouseClicks (false, false);
    }
    artistLabel.setText (product->artistName, juce::dontSendNotification);
    songLabel.setText (product->songName, juce::dontSendNotification);
    addAndMakeVisible (artistLabel);
    addAndMakeVisible (songLabel);
    // resized reads the labels' sizes for its layout, so they are set before the setSize below
    // triggers it.
    artistLabel.setSize (tileSize, 20);
    songLabel.setSize (tileSize, 20);
    setSize (tileSize, tileSize + captionHeight);
}

void ArtistPackThumbnail::mouseDown (const juce::MouseEvent&) { dragged = false; }

void ArtistPackThumbnail::mouseDrag (const juce::MouseEvent& e)
{
    // A move of 10 pixels still counts as a click, 11 as a drag. The flag stays set until the next
    // press, so returning to the start does not open the pack.
    if (juce::roundToInt (e.getDistanceFromDragStart()) > 10)
        dragged = true;
}

void ArtistPackThumbnail::mouseUp (const juce::MouseEvent&)
{
    if (! dragged && onOpen)
    {
        auto open = onOpen; // may rebuild the row this tile is in
        open (product);
    }
}

void ArtistPackThumbnail::paint (juce::Graphics& g)
{
    drawStretched (g, product->coverImage, juce::Rectangle<float> (0.0f, 0.0f, float (tileSize), float (tileSize)));
}

void ArtistPackThumbnail::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::column;
    box.flexWrap = juce::FlexBox::Wrap::wrap;
    box.alignContent = juce::FlexBox::AlignContent::center;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;
    box.items.add (juce::FlexItem (artistLabel).withWidth (float (artistLabel.getWidth())).withHeight (float (artistLabel.getHeight())));
    box.items.add (juce::FlexItem (songLabel).withWidth (float (songLabel.getWidth())).withHeight (float (songLabel.getHeight())));
    // The captions share the strip that begins 15 pixels below the cover, artist at its top and
    // song at its bottom. On a shorter tile the strip becomes empty rather than negative in
    // height.
    const int top = std::min (getHeight(), tileSize + 15);
    box.performLayout (juce::Rectangle<int> (0, top, getWidth(), getHeight() - top));
}

// ---- preset row

ArtistPackPreset::ArtistPackPreset (const Data::ArtistPackPresetInfo& preset, PreviewSources* previews)
    : previewButton (previews, juce::Colour (preset.color))
{
    nameLabel.setFont (getNormalFont (15));
    nameLabel.setText (preset.name, juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, juce::Colour (preset.color));
    nameLabel.setInterceptsMouseClicks (false, false);

    picture = createModulePicture (static_cast<Data::Module> (preset.type));
    // A picture object without a drawable counts as no picture, so resized puts the placeholder
    // there.
    if (picture != nullptr && picture->drawable == nullptr)
        picture = nullptr;
    if (picture != nullptr)
    {
        picture->replaceColour (juce::Colour (0xffffffff), juce::Colour (preset.color));
        picture->setInterceptsMouseClicks (false, false);
        picture->setSize (80, 50);
        addAndMakeVisible (*picture);
    }
    previewButton.setSource (preset.audioPreviewFile);
    nameLabel.setSize (110, 30);
    previewButton.setSize (40, 40);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (previewButton);
    setSize (250, 50);
}

void ArtistPackPreset::resized()
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::wrap;
    box.alignContent = juce::FlexBox::AlignContent::stretch;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;
    auto item = [] (juce::Component& c) {
        return juce::FlexItem (c).withWidth (float (c.getWidth())).withHeight (float (c.getHeight()))
            .withAlignSelf (juce::FlexItem::AlignSelf::center);
    };
    // A row without picture keeps the picture's place empty, so the names
    // and buttons of all rows line up.
    juce::Component placeholder;
    // The flex item refers to this component without owning it, so it has to live until
    // performLayout returns.
    placeholder.setSize (80, 50);
    box.items.add (item (picture != nullptr ? static_cast<juce::Component&> (*picture) : placeholder));
    box.items.add (item (nameLabel));
    box.items.add (item (previewButton));
    // At 250 by 50 the children need 80 + 110 + 40 = 230, and the remaining 20 become two gaps:
    // picture at 0, name at 90, button at 210.
    box.performLayout (getLocalBounds());
}

// ---- page

DialogArtistPack::DialogArtistPack (Data::Zelo* rootToUse, PreviewSources* previewsToUse)
    : previewButton (previewsToUse, juce::Colour (0xffffffff)), root (rootToUse), previews (previewsToUse)
{
    versionsCaption.setFont (getNormalFont (16));
    versionsCaption.setText ("Versions : ", juce::dontSendNotification);
    versionsCaption.setJustificationType (juce::Justification::centredLeft);
    versionsCaption.setSize (100, 20);
    versionsCaption.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    artistLabel.setFont (getBoldFont (25));
    songLabel.setFont (getBoldFont (18));
    yearLabel.setFont (getNormalFont (18));
    descriptionLabel.setFont (getNormalFont (18));
    for (auto* label : { &artistLabel, &songLabel, &yearLabel, &descriptionLabel })
        label->setJustificationType (juce::Justification::topLeft);

    previewButton.setSize (45, 45);
    presetViewport.setViewedComponent (&presetContent, false);
    presetViewport.setScrollBarsShown (true, false, true, false);
    presetViewport.setScrollBarThickness (4);
    presetViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff161616));

    for (auto* label : { &versionsCaption, &songLabel, &artistLabel, &yearLabel, &descriptionLabel })
        addAndMakeVisible (*label);
    addAndMakeVisible (previewButton);
    addAndMakeVisible (presetViewport);
    // The base call skips the override, which would also touch the backdrop, the rows and the
    // preview while the page is still being built.
    juce::Component::setVisible (false);
}

DialogArtistPack::~DialogArtistPack()
{
    // An update still queued must not arrive at a destroyed page, and the rows go while
    // presetContent, their parent, still exists.
    cancelPendingUpdate();
    presetRows.clear (true);
}

void DialogArtistPack::setPack (std::shared_ptr<Data::ArtistPackProduct> pack)
{
    if (pack == nullptr)
        return;
    previewButton.setSource (pack->audioPreviewFile);
    product = std::move (pack);
    setVisible (true);

    songLabel.setText (product->songName, juce::dontSendNotification);
    artistLabel.setText (product->artistName, juce::dontSendNotification);
    yearLabel.setText (product->year, juce::dontSendNotification);
    rebuildVersionButtons();
    descriptionLabel.setText (product->description, juce::dontSendNotification);

    previewButton.setColour (product->color);
    for (auto* label : { &artistLabel, &songLabel, &yearLabel })
        label->setColour (juce::Label::textColourId, product->color);

    presetRows.clear (true);
    for (const auto& preset : product->presets)
    {
        auto* row = presetRows.add (new ArtistPackPreset (preset, previews));
        presetContent.addAndMakeVisible (row);
    }
    presetContent.setSize (400, 700);
    resized();
}

void DialogArtistPack::rebuildVersionButtons()
{
    versionButtons.clear (true);
    if (product == nullptr)
        return;
    if (! product->versions.isArray())
    {
        // A void value means the pack has no versions and is no error; another value that is not a
        // list is logged. Both leave the page without version buttons.
        if (! product->versions.isVoid())
            ZeLib::log ("Artist pack {}: its versions are not a list", product->name.toStdString());
        resized();
        return;
    }
    for (const auto& version : *product->versions.getArray())
    {
        auto* button = versionButtons.add (new ZButton (18));
        button->setButtonText (version.isObject() ? version.getProperty ("versionName", {}).toString() : juce::String());
        button->setSize (100, 30);
        juce::Component::SafePointer<DialogArtistPack> self (this);
        button->onClick = [self, version] {
            if (self != nullptr)
                self->openVersion (version);
        };
        addAndMakeVisible (button);
    }
    resized();
}

void DialogArtistPack::openVersion (const juce::var& version)
{
    if (root == nullptr || product == nullptr)
        return;
    root->getPreviewPlayProcessing()->stopAllSources();
    const auto destination = version.getProperty ("destination", {}).toString();
    // The pack's content (with its projects) is unpacked on first use.
    product->ensureContent();
    const auto file = product->getProjectFile (destination);
    auto workspace = root->getWorkspace();
    // A missing file and a failed load end in the same alert; loadProject is not even called for
    // an empty File. The workspace is reset only after a load that worked.
    if (file != juce::File() && root->loadProject (file, false, nullptr))
        workspace->reset();
    else
        showErrorAlert ("Could not load " + destination.toStdString());
}

void DialogArtistPack::stopOwnPreview()
{
    // Stop is sent only from the other states, so a preview already ending is not stopped twice.
    // This covers the page's large button alone, not those in the rows.
    if (previewButton.getState() != PlaySourceButton::TransportState::Stopping
        && previewButton.getState() != PlaySourceButton::TransportState::Stopped)
        previewButton.getTransport()->stop();
}

void DialogArtistPack::setVisible (bool shouldBeVisible)
{
    DialogClosable::setVisible (shouldBeVisible);
    // The close button and the veil also end up here through the virtual call, so hiding by either
    // of them drops the rows too.
    if (! shouldBeVisible)
        presetRows.clear (true);
    stopOwnPreview();
}

void DialogArtistPack::paint (juce::Graphics& g)
{
    DialogClosable::paint (g);
    if (product == nullptr)
        return;
    drawStretched (g, product->artistImage, artistArea);
    drawStretched (g, product->coverImage, coverArea);
}

void DialogArtistPack::resized()
{
    DialogClosable::resized();
    const int W = getWidth(), H = getHeight();
    // At 960 by 720, h1 is 600, c 300, w1 800 and h2 240, so both pictures are squares of s = 240
    // at x 80, y 65 and 365. When the width is the tighter limit, say w1 = 200, s becomes 200 and
    // e = 20 centres the squares in the height they have.
    const int h1 = std::max (H - 120, 0);
    const int c = h1 / 2;
    const int w1 = std::max (std::max (W - 60, 0) - 100, 0);
    const int h2 = std::max (h1 - c - 60, 0);
    const int s = std::min (w1, h2);
    const int e = (h2 - s) / 2;

    artistArea = juce::Rectangle<int> (80, e + 65, s, s).toFloat();
    artistLabel.setBounds (s + 120, 65, w1 - s - 40, 30);
    descriptionLabel.setBounds (s + 120, 105, w1 - s - 40, s - 60);

    coverArea = juce::Rectangle<int> (80, c + 65 + e, s, s).toFloat();
    const int x2 = 80 + s + 20;
    songLabel.setBounds (x2, c + 65, s, 30);
    yearLabel.setBounds (x2, c + 90, s, 30);
    versionsCaption.setTopLeftPosition (x2, yearLabel.getBottom() + 10);

    juce::FlexBox versions;
    versions.flexDirection = juce::FlexBox::Direction::column;
    versions.flexWrap = juce::FlexBox::Wrap::wrap;
    versions.alignContent = juce::FlexBox::AlignContent::stretch;
    versions.alignItems = juce::FlexBox::AlignItems::stretch;
    versions.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;
    for (auto* button : versionButtons)
        versions.items.add (juce::FlexItem (100.0f, 30.0f, *button).withMinWidth (100.0f).withMinHeight (30.0f));
    // 37 pixels of height per 30-pixel button: three buttons get 111, and the spare 21 is split
    // into two gaps of about 10.
    versions.performLayout (juce::Rectangle<int> (versionsCaption.getX(), versionsCaption.getBottom() + 10, 100,
                                                  37 * versionButtons.size()));

    // Sits over the cover, 10 pixels in from its lower right corner: with a cover ending at (320,
    // 605), the 45-pixel button goes to (265, 550).
    previewButton.setTopLeftPosition (juce::roundToInt (coverArea.getRight()) - 10 - previewButton.getWidth(),
                                      juce::roundToInt (coverArea.getBottom()) - 10 - previewButton.getHeight());

    // The first row stands for the others, since ArtistPackPreset gives itself a fixed 250 by 50.
    // The 10 extra pixels of viewport width leave room for the scroll bar beside the rows.
    const int rw = presetRows.isEmpty() ? 0 : presetRows[0]->getWidth();
    const int rh = presetRows.isEmpty() ? 0 : presetRows[0]->getHeight();
    presetViewport.setBounds (w1 + 80 - rw, c + 65, rw + 10, s + 30);
    // The viewport places the list it scrolls; only its size is set here.
    presetContent.setSize (std::max (presetViewport.getWidth() - 10, 0), rh * presetRows.size());

    juce::FlexBox rows;
    rows.flexDirection = juce::FlexBox::Direction::column;
    rows.flexWrap = juce::FlexBox::Wrap::wrap;
    rows.alignContent = juce::FlexBox::AlignContent::stretch;
    rows.alignItems = juce::FlexBox::AlignItems::stretch;
    rows.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;
    for (auto* row : presetRows)
        rows.items.add (juce::FlexItem (float (row->getWidth()), float (row->getHeight()), *row));
    // The content is exactly as high as its rows together, so they stack without gaps or a second
    // column; six rows take 300 pixels and scroll in a viewport 270 high.
    rows.performLayout (presetContent.getLocalBounds());
}

} // namespace Zelo::Vemo::GUI
