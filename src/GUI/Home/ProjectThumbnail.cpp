#include "GUI/Home/ProjectThumbnail.h"

#include <algorithm>
#include <cmath>

#include "GUI/Alerts.h"
#include "GUI/ProjectNames.h"
#include "GUI/Resources.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::GUI
{

namespace
{
const juce::uint32 palette[] = { 0xfffccb2b, 0xfff7a72c, 0xfff57e35, 0xfff25d3a,
                                 0xff60c5b4, 0xff2bb5b8, 0xff159fc1, 0xff0385a5 };
constexpr size_t paletteSize = sizeof (palette) / sizeof (palette[0]);
} // namespace

void openProjectFromHome (Data::Zelo& root, const juce::File& file)
{
    const auto message = "Could not load " + projectDisplayName (file);
    auto workspace = root.getWorkspace();
    if (root.loadProject (file, false, nullptr))
        workspace->reset(); // may delete the caller
    else
        showErrorAlert (message);
}

// ---- tile

ProjectThumbnail::ProjectThumbnail (Data::Zelo* rootToUse, const juce::File& fileToShow, juce::Colour tileColour)
    : root (rootToUse), file (fileToShow), colour (tileColour)
{
    picture = createIcon (Icon::Person);
    optionsButton = std::make_shared<ZeLib::GUI::CircularButton>();
    optionsButton->setViewportIgnoreDragFlag (true);

    nameLabel.setFont (getBoldFont (20));
    nameLabel.setText (juce::String::fromUTF8 (projectDisplayName (file).c_str()), juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);

    auto dots = createIcon (Icon::MoreDots);
    dots->replaceColour (juce::Colour (0xffffffff), colour);
    optionsButton->setComponent (dots);
    optionsButton->resized();

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (*picture);
    addAndMakeVisible (*optionsButton);
    picture->setInterceptsMouseClicks (false, false);
    nameLabel.setInterceptsMouseClicks (false, false);

    setSize (tileSize + buttonSize / 2, tileSize + buttonSize / 2 + labelHeight + 10);
    optionsConnection = optionsButton->clicked.connect ([this] {
        // The callback may delete this tile (a menu's copy hides the menu).
        auto callback = onOptionsClicked;
        callback();
    });
}

void ProjectThumbnail::open()
{
    if (root != nullptr)
        openProjectFromHome (*root, file);
}

void ProjectThumbnail::mouseDown (const juce::MouseEvent&) { dragged = false; }

void ProjectThumbnail::mouseDrag (const juce::MouseEvent& e)
{
    if (juce::roundToInt (e.getDistanceFromDragStart()) > tileDragThreshold)
        dragged = true;
}

void ProjectThumbnail::mouseUp (const juce::MouseEvent&)
{
    if (! dragged && ! inMenu)
        open(); // last: the tile may be gone afterwards
}

void ProjectThumbnail::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.fillRoundedRectangle (0.0f, float (buttonSize / 2), float (tileSize), float (tileSize), 5.0f);
}

void ProjectThumbnail::resized()
{
    picture->setBounds ((tileSize - pictureSize) / 2, (buttonSize + tileSize - pictureSize) / 2, pictureSize, pictureSize);
    nameLabel.setBounds (0, tileSize + buttonSize / 2 + 10, tileSize, labelHeight);
    optionsButton->setBounds (tileSize - buttonSize / 2, 0, buttonSize, buttonSize);
}

// ---- container

ProjectThumbnailContainer::ProjectThumbnailContainer (Data::Zelo* rootToUse, std::shared_ptr<juce::Component> hint)
    : root (rootToUse), emptyHint (std::move (hint))
{
}

juce::Colour ProjectThumbnailContainer::colourForPath (const juce::String& fullPath)
{
    const auto hash = static_cast<int64_t> (fullPath.hashCode());
    return juce::Colour (palette[static_cast<uint64_t> (hash) % paletteSize]);
}

ProjectThumbnail* ProjectThumbnailContainer::addThumbnail (const juce::File& file)
{
    auto* tile = thumbnails.add (new ProjectThumbnail (root, file, colourForPath (file.getFullPathName())));
    addAndMakeVisible (tile);
    // Stable: tiles whose names compare equal keep the order they came in.
    std::stable_sort (thumbnails.begin(), thumbnails.end(), [] (const ProjectThumbnail* a, const ProjectThumbnail* b) {
        return a->getFile().getFileName().compareIgnoreCase (b->getFile().getFileName()) < 0;
    });
    updateSize();
    return tile;
}

ProjectThumbnail* ProjectThumbnailContainer::findThumbnail (const juce::File& file) const
{
    for (auto* tile : thumbnails)
        if (tile->getFile() == file)
            return tile;
    return nullptr;
}

void ProjectThumbnailContainer::removeThumbnail (ProjectThumbnail* thumbnail)
{
    thumbnails.removeObject (thumbnail, true);
    updateSize();
}

void ProjectThumbnailContainer::clear()
{
    thumbnails.clear (true);
    updateSize();
}

void ProjectThumbnailContainer::updateSize()
{
    if (emptyHint != nullptr)
        emptyHint->setVisible (thumbnails.isEmpty());
    const int w = thumbnails.isEmpty() ? 0 : thumbnails[0]->getWidth();
    const int h = thumbnails.isEmpty() ? 0 : thumbnails[0]->getHeight();
    setSize (thumbnails.size() * (w + tileGap), std::max (h, emptyHeight));
    resized();
}

void ProjectThumbnailContainer::resized()
{
    for (int i = 0; i < thumbnails.size(); ++i)
    {
        auto* tile = thumbnails[i];
        tile->setBounds (i * (tile->getWidth() + tileGap), 0, tile->getWidth(), tile->getHeight());
    }
}

} // namespace Zelo::Vemo::GUI
