/*
 * Builds the mixer's columns and keeps them in step with the project. Mixer gives its list
 * callbacks that count, make and bind columns; binding calls TrackSlider::setTrack, which looks
 * the track up by index and fetches its picture, name and colour. Slider moves and picture clicks
 * go to the project, and the sliders read their values back from it through valueGetter. When the
 * project signals that its tracks changed, the list is refreshed before the panel is laid out
 * again, since the layout reads the list's item count.
 */
#include "GUI/Work/Mixer.h"

#include "Data/ModuleNames.h"
#include "Data/Zelo.h"
#include "GUI/Dialogs.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

// Cuts the column from the bottom up, so the order of the calls sets the stacking. A 92 x 400
// column with a 24 pixel picture puts the label at 369 to 400, the picture at 337 to 361 and the
// slider at 0 to 325. Without a picture its gap goes too, and the slider ends at 357.
void layOutSliderColumn (juce::Component& column, juce::Label& label, juce::Component* picture, int pictureHeight,
                         juce::Component& slider)
{
    auto area = column.getLocalBounds().withTrimmedLeft (2).withTrimmedRight (2);
    label.setBounds (area.removeFromBottom (31));
    if (picture != nullptr)
    {
        area.removeFromBottom (8);
        picture->setBounds (area.removeFromBottom (pictureHeight));
    }
    area.removeFromBottom (12);
    slider.setBounds (area);
}

namespace
{
// The frame is always 72 x 32 around the picture's centre, whatever the picture's own size. It
// reaches into the gaps layOutSliderColumn leaves: around a picture at 337 to 361 it runs from 333
// to 365.
void paintPictureFrame (juce::Graphics& g, const juce::Component& picture, juce::Colour colour)
{
    const auto bounds = picture.getBounds();
    const int cx = bounds.getX() + bounds.getWidth() / 2, cy = bounds.getY() + bounds.getHeight() / 2;
    g.setColour (colour);
    g.drawRoundedRectangle (juce::Rectangle<float> ((float) (cx - 36), (float) (cy - 16), 72.0f, 32.0f), 2.0f, 1.0f);
}

void setUpColumnLabel (juce::Label& label, const juce::String& text)
{
    label.setFont (getNormalFont (13));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centred);
    // Lets clicks on the text fall through to the column.
    label.setInterceptsMouseClicks (false, false);
    label.setText (text, juce::dontSendNotification);
}
} // namespace

TrackSlider::TrackSlider (Data::Zelo* rootToUse)
    : label (std::make_shared<juce::Label>()), slider (std::make_shared<ZeLib::GUI::Slider>()), root (rootToUse)
{
    setUpColumnLabel (*label, {});
    slider->setOrientation (ZeLib::GUI::Slider::vertical);
    addAndMakeVisible (*label);
    addAndMakeVisible (*slider);
    // Reads the volume from the track at each call, so the slider holds no copy that could go
    // stale. Without a track it shows 0.
    slider->valueGetter = [this] {
        auto* t = track();
        return t != nullptr ? t->volume : 0.0f;
    };
    valueConnection = slider->valueChanged.connect ([this] (float value) {
        if (track() != nullptr)
            root->getProject()->setTrackVolume (value, trackIndex);
    });
}

// Null without a root or when the index is past the end. That covers a column not bound yet, whose
// index is the largest size_t, and one whose track has since been removed. A root that is given
// must have a project.
Data::Track* TrackSlider::track() const
{
    if (root == nullptr || trackIndex >= root->getProject()->getTrackCount())
        return nullptr;
    return root->getProject()->tracks[trackIndex].get();
}

// May be called again on the same column: the old picture leaves and the new one gets its own
// connection. An index without a track leaves an empty white column with no picture.
void TrackSlider::setTrack (size_t index)
{
    trackIndex = index;
    auto* t = track();
    if (picture != nullptr)
        removeChildComponent (picture.get());
    const juce::Colour c = t != nullptr ? juce::Colour (Data::colorFromIndex ((int) t->colour)) : juce::Colours::white;
    slider->setColour (c);
    slider->repaint();
    picture = t != nullptr ? createModulePicture (t->moduleType) : nullptr;
    label->setText (t != nullptr ? juce::String::fromUTF8 (t->instrument.c_str()) : juce::String(), juce::dontSendNotification);
    label->setColour (juce::Label::textColourId, c);
    if (picture != nullptr)
    {
        addAndMakeVisible (*picture);
        // The picture takes the click itself instead of its child components.
        picture->setInterceptsMouseClicks (true, false);
        pictureConnection = picture->clicked.connect ([this] { toggleMute(); });
        // A new picture is still white, and refreshColour replaces whatever colour this member
        // names. With the previous tint left here, the replacement would look for a colour the new
        // drawing does not have.
        colour = 0xffffffff;
        refreshColour();
    }
    // The new picture has no bounds yet.
    resized();
}

// Recolours the picture by swapping the last applied colour for the new one, so the member must
// always name the tint now in the drawing. Muting turns the track's colour into 0xff6d6d6d;
// unmuting looks for that grey and turns it back.
void TrackSlider::refreshColour()
{
    auto* t = track();
    juce::Colour c = juce::Colours::white;
    if (t != nullptr)
        c = t->muted ? juce::Colour (mutedColour) : juce::Colour (Data::colorFromIndex ((int) t->colour));
    if (picture != nullptr)
        picture->replaceColour (juce::Colour (colour), c);
    label->setColour (juce::Label::textColourId, c);
    slider->setColour (c);
    slider->repaint();
    colour = c.getARGB();
    repaint();
}

void TrackSlider::toggleMute()
{
    if (auto* t = track())
    {
        // The project changes first, because refreshColour reads the muted flag back from the
        // track.
        root->getProject()->setTrackMuted (! t->muted, trackIndex);
        refreshColour();
    }
}

void TrackSlider::resized() { layOutSliderColumn (*this, *label, picture.get(), 24, *slider); }

void TrackSlider::paint (juce::Graphics& g)
{
    if (picture != nullptr)
        paintPictureFrame (g, *picture, juce::Colour (colour));
}

MasterSlider::MasterSlider (Data::Zelo* rootToUse)
    : label (std::make_shared<juce::Label>()), picture (createIcon (Icon::Speaker)),
      slider (std::make_shared<ZeLib::GUI::Slider>()), root (rootToUse)
{
    setUpColumnLabel (*label, "Master");
    slider->setOrientation (ZeLib::GUI::Slider::vertical);
    slider->setColour (juce::Colours::white);
    if (picture != nullptr)
        addAndMakeVisible (*picture);
    addAndMakeVisible (*label);
    addAndMakeVisible (*slider);
    // Like the track columns, this reads and writes through the project and keeps no volume of its
    // own. Without a root it shows 0 and ignores changes.
    slider->valueGetter = [this] { return root != nullptr ? root->getProject()->getMasterVolume() : 0.0f; };
    valueConnection = slider->valueChanged.connect ([this] (float value) {
        if (root != nullptr)
            root->getProject()->setMasterVolume (value);
    });
}

void MasterSlider::resized() { layOutSliderColumn (*this, *label, picture.get(), 20, *slider); }

void MasterSlider::paint (juce::Graphics& g)
{
    if (picture != nullptr)
        paintPictureFrame (g, *picture, juce::Colours::white);
}

Mixer::Mixer (Data::Zelo* rootToUse)
    : masterSlider (std::make_shared<MasterSlider> (rootToUse)),
      list (std::make_shared<ZeLib::GUI::VectorView<TrackSlider>>()), root (rootToUse)
{
    list->orientation = ZeLib::GUI::VectorView<TrackSlider>::horizontal;
    list->count = [this] { return root != nullptr ? root->getProject()->getTrackCount() : (size_t) 0; };
    list->make = [this] {
        auto item = std::make_shared<TrackSlider> (root);
        // The list may have no height yet when it makes a column, so at least one pixel is used.
        item->setSize (TrackSlider::columnWidth, std::max (list->getHeight(), 1));
        return item;
    };
    list->bind = [] (size_t i, TrackSlider& item) { item.setTrack (i); };
    // Called by hand now that the callbacks are in place; they must be set before the list can ask
    // for columns.
    list->resized();
    if (root != nullptr)
        tracksChangedConnection = root->getProject()->tracksChanged.connect ([this] {
            list->resized();
            resized();
        });
    auto& viewport = list->getViewport();
    // Only the horizontal bar may appear, and the list does not scroll vertically.
    viewport.setScrollBarsShown (false, true, false, false);
    viewport.setScrollBarThickness (4);
    viewport.getHorizontalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff161616));
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff161616));
    viewport.getHorizontalScrollBar().setAutoHide (true);
    addAndMakeVisible (*masterSlider);
    addAndMakeVisible (*list);
}

// 116 is the master column plus the two 12 pixel margins. With tracks, 191 adds 75 pixels of space
// between master and list: three tracks give 3 * 92 + 191 = 467.
int Mixer::getPreferredWidth() const
{
    if (root == nullptr || root->getProject()->getTrackCount() == 0)
        return 116;
    return (int) root->getProject()->getTrackCount() * TrackSlider::columnWidth + 191;
}

void Mixer::resized()
{
    auto inner = getLocalBounds().withTrimmedLeft (12).withTrimmedRight (12).withTrimmedTop (54).withTrimmedBottom (32);
    masterSlider->setBounds (inner.removeFromLeft (TrackSlider::columnWidth));
    const int content = (int) list->getItemCount() * TrackSlider::columnWidth;
    if (root != nullptr)
    {
        const int wanted = (int) root->getProject()->getTrackCount() * TrackSlider::columnWidth;
        // Too many tracks for the space: the list takes all of it and scrolls. Both counts are
        // checked because the list's items and the project's tracks can differ for a moment. At a
        // width of 467, 351 pixels remain beside the master, so six tracks (552) scroll.
        if (content >= inner.getWidth() || wanted >= inner.getWidth())
        {
            list->setBounds (inner);
            return;
        }
        // When the tracks fit, the list is exactly as wide as its columns and sits at the right
        // edge. Three tracks in 351 pixels take 276 and leave the 75 pixel space.
        list->setBounds (inner.removeFromRight (wanted));
        return;
    }
    list->setBounds (inner.removeFromRight (std::min (content, inner.getWidth())));
}

void Mixer::paint (juce::Graphics& g) { paintPopUpPanel (g, getLocalBounds().toFloat(), 10.0f); }

} // namespace Zelo::Vemo::GUI
