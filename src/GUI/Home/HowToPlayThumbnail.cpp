/*
 * Turns entries of a JSON list into tiles that open a factory project when clicked, and provides a
 * viewport that scrolls sideways. Both tile constructors fill the data fields first and then run
 * build(), which creates the child components from them, so a copied tile has children of its own.
 * The mouse handlers share the dragged flag to tell a click from a drag. A click ends in open(),
 * after which the tile must not be used.
 */
#include "GUI/Home/HowToPlayThumbnail.h"

#include <cmath>

#include "Data/ArtistPackCatalogue.h"
#include "GUI/ContentFolders.h"
#include "GUI/Home/ProjectThumbnail.h"
#include "GUI/Resources.h"
#include "ZeLib/JsonReader.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::GUI
{

namespace
{
// The how-to-play badge: a black rounded plate with a white play sign and
// white bars of lettering, 124 x 52.
const char badgeSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="124" height="52" viewBox="0 0 124 52">
<rect x="1" y="1" width="122" height="50" rx="10" ry="10" fill="#000000" stroke="#ffffff" stroke-width="2"/>
<circle cx="26" cy="26" r="15" fill="#ffffff"/>
<path d="M21 18 L35 26 L21 34 Z" fill="#000000"/>
<rect x="50" y="14" width="60" height="7" rx="3" fill="#ffffff"/>
<rect x="50" y="25" width="44" height="5" rx="2.5" fill="#ffffff"/>
<rect x="50" y="34" width="52" height="5" rx="2.5" fill="#ffffff"/>
</svg>)";

// A missing key, or an entry that is not an object, gives an empty string, so a field can be read
// without a check.
juce::String textOf (const juce::var& entry, const char* key) { return entry.getProperty (key, {}).toString(); }
} // namespace

juce::Array<juce::var> readHowToPlayList (const juce::File& listFile)
{
    if (! listFile.existsAsFile())
        return {};
    juce::var parsed;
    if (! ZeLib::parseJson (listFile.loadFileAsString(), parsed) || ! parsed.isArray())
    {
        ZeLib::log ("How-to-play list {} is not a JSON array", listFile.getFullPathName().toStdString());
        return {};
    }
    // getArray() points into parsed, which ends with this function, so the elements are returned
    // as a copy.
    return *parsed.getArray();
}

HowToPlayThumbnail::HowToPlayThumbnail (Data::Zelo* rootToUse, const juce::var& entry) : root (rootToUse)
{
    artistName = textOf (entry, "artistName");
    songName = textOf (entry, "songName");
    // The first two of eight digits are the alpha: "ff8800" alone becomes 0x00ff8800, a fully
    // transparent colour. Missing text gives 0, which is transparent too.
    colour = juce::Colour (static_cast<juce::uint32> (textOf (entry, "color").getHexValue32()));
    // One plain file name inside the factory projects folder; any other text
    // stands for the folder itself, which does not load.
    const auto projectName = textOf (entry, "projectName");
    projectFile = Data::isPlainCatalogueName (projectName) ? getFactoryProjectsFolder().getChildFile (projectName)
                                                           : getFactoryProjectsFolder();
    videoUrl = textOf (entry, "urlYoutube");
    build();
}

// onOptionsClicked, inMenu and dragged are not carried over: the copy starts with a callback that
// does nothing, inMenu false and no press under way.
HowToPlayThumbnail::HowToPlayThumbnail (const HowToPlayThumbnail& other)
    : juce::Component(),
      videoUrl (other.videoUrl),
      projectFile (other.projectFile),
      root (other.root),
      songName (other.songName),
      artistName (other.artistName),
      colour (other.colour)
{
    build();
}

void HowToPlayThumbnail::build()
{
    optionsButton = std::make_shared<ZeLib::GUI::CircularButton>();
    optionsButton->setViewportIgnoreDragFlag (true);
    // The size leaves out the literal's closing null byte, which is not part of the SVG text.
    badge = juce::Drawable::createFromImageData (badgeSvg, sizeof (badgeSvg) - 1);

    auto dots = createIcon (Icon::MoreDots);
    dots->replaceColour (juce::Colour (0xffffffff), colour);
    optionsButton->setComponent (dots);
    optionsButton->resized();

    artistLabel.setFont (getBoldFont (20));
    songLabel.setFont (getNormalFont (15));
    for (auto* label : { &artistLabel, &songLabel })
    {
        label->setColour (juce::Label::textColourId, colour);
        label->setJustificationType (juce::Justification::topLeft);
        label->setInterceptsMouseClicks (false, false);
    }
    artistLabel.setText (artistName, juce::dontSendNotification);
    songLabel.setText (songName, juce::dontSendNotification);

    addAndMakeVisible (*optionsButton);
    addAndMakeVisible (artistLabel);
    addAndMakeVisible (songLabel);
    if (badge != nullptr)
    {
        badge->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*badge);
    }

    artistLabel.setSize (tileSize - 5, 35);
    songLabel.setSize (tileSize - 5, 22);
    optionsButton->setSize (buttonSize, buttonSize);
    // 165 + 25 gives 190 x 190. This runs resized() at once, which needs the button to exist and
    // only positions the labels, so both are prepared above.
    setSize (tileSize + buttonSize / 2, tileSize + buttonSize / 2);
    // Scrolling the row repaints every tile at each step: a tile kept as an
    // image is drawn without laying out its texts and shapes again.
    setBufferedToImage (true);
    optionsConnection = optionsButton->clicked.connect ([this] {
        // The callback may delete this tile and onOptionsClicked with it; the local copy keeps the
        // running function alive.
        auto callback = onOptionsClicked;
        callback();
    });
}

void HowToPlayThumbnail::open()
{
    if (root != nullptr)
        openProjectFromHome (*root, projectFile);
}

void HowToPlayThumbnail::mouseDown (const juce::MouseEvent&) { dragged = false; }

// The flag holds until the next press, so dragging away and back is no click. A distance of 10
// still counts as a click, 11 does not.
void HowToPlayThumbnail::mouseDrag (const juce::MouseEvent& e)
{
    if (juce::roundToInt (e.getDistanceFromDragStart()) > tileDragThreshold)
        dragged = true;
}

void HowToPlayThumbnail::mouseUp (const juce::MouseEvent&)
{
    if (! dragged && ! inMenu)
        open(); // last: the tile may be gone afterwards
}

void HowToPlayThumbnail::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff222222));
    g.fillRoundedRectangle (0.0f, float (buttonSize / 2), float (tileSize), float (tileSize), 5.0f);
}

void HowToPlayThumbnail::resized()
{
    const int w = getWidth(), h = getHeight();
    // Centres the button on the plate's top-right corner at (165, 25), as paint() starts the plate
    // half a button down.
    optionsButton->setTopLeftPosition (tileSize - buttonSize / 2, 0);
    if (badge != nullptr)
        badge->setTransformToFit (juce::Rectangle<float> (0.0f, 40.0f, 104.0f, 32.0f), juce::RectanglePlacement::centred);
    const int x = std::min (w, 5);
    // At the built height of 190 the artist line starts at 95 + 20 = 115 and the song line at 145.
    // The limits keep both positions inside a smaller tile.
    const int artistY = std::min (h, h / 2 + 20);
    artistLabel.setTopLeftPosition (x, artistY);
    songLabel.setTopLeftPosition (x, artistY + std::min (h - artistY, 30));
}

// ---- viewport

int CustomHorizontalViewport::wheelDistance (float deltaX)
{
    if (deltaX == 0.0f)
        return 0;
    float distance = deltaX * 224.0f;
    // A tiny delta still moves one pixel: 0.002 * 224 = 0.448 becomes 1, where rounding would give
    // 0.
    if (std::abs (distance) < 1.0f)
        distance = distance < 0.0f ? -1.0f : 1.0f;
    return juce::roundToInt (distance);
}

void CustomHorizontalViewport::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! e.mods.isCtrlDown() && ! e.mods.isAltDown())
    {
        const float d = wheel.deltaX;
        if (d >= 0.007f || d <= -0.007f)
            setViewPosition (getViewPositionX() - wheelDistance (d), getViewPositionY());
    }
    // Skips the Viewport's own wheel handling, which could scroll a second time; the Component
    // version passes the event to the parent.
    juce::Component::mouseWheelMove (e, wheel);
}

} // namespace Zelo::Vemo::GUI
