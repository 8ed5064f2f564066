/*
 * Builds the project tiles and the container that owns, sorts and lays them out. Changes to the
 * set of tiles end in updateSize(), which toggles the empty hint, fits the container to its tiles
 * and positions them. A click on a tile goes through open() to openProjectFromHome(), which may
 * delete the tile, so nothing may use the tile after that call. Drawings are shared between tiles
 * through a cache, while the components showing them are not.
 */
#include "GUI/Home/ProjectThumbnail.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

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

// Every tile shows the same person picture and one of eight colourings of the
// options dots: each drawing is parsed once and shared (drawing one does not
// change it), so a row of hundreds of tiles is built without parsing.
std::shared_ptr<juce::Drawable> sharedDrawing (Icon icon, juce::Colour colour)
{
    static std::map<std::pair<int, juce::uint32>, std::shared_ptr<juce::Drawable>> drawings;
    // A reference to the map's slot, so the assignment below fills the cache. A drawing that could
    // not be made stays null and is tried again on the next call.
    auto& drawing = drawings[{ static_cast<int> (icon), colour.getARGB() }];
    if (drawing == nullptr)
    {
        drawing = createDrawable (getIconData (icon));
        if (drawing != nullptr)
            drawing->replaceColour (juce::Colour (0xffffffff), colour);
    }
    return drawing;
}

std::shared_ptr<ZeLib::GUI::SVGComponent> sharedPicture (Icon icon, juce::Colour colour)
{
    // A component can have only one parent, so each tile gets a new one around the shared drawing.
    auto picture = std::make_shared<ZeLib::GUI::SVGComponent>();
    picture->drawable = sharedDrawing (icon, colour);
    return picture;
}
} // namespace

void openProjectFromHome (Data::Zelo& root, const juce::File& file)
{
    // The message is built before loading because file may refer to a member of the tile that
    // asked, which the load may delete.
    const auto message = "Could not load " + projectDisplayName (file);
    auto workspace = root.getWorkspace();
    if (root.loadProject (file, false, nullptr))
        workspace->reset(); // may delete the caller
    else
        showErrorAlert (message);
}

// ---- tile

ProjectThumbnail::ProjectThumbnail (Data::Zelo* rootToUse, const juce::File& fileToShow, juce::Colour tileColour)
    : root (rootToUse), file (fileToShow), fileName (fileToShow.getFileName()), colour (tileColour)
{
    picture = sharedPicture (Icon::Person, juce::Colour (0xffffffff));
    optionsButton = std::make_shared<ZeLib::GUI::CircularButton>();
    optionsButton->setViewportIgnoreDragFlag (true);

    nameLabel.setFont (getBoldFont (20));
    nameLabel.setText (juce::String::fromUTF8 (projectDisplayName (file).c_str()), juce::dontSendNotification);
    nameLabel.setJustificationType (juce::Justification::centredLeft);

    // The dots in the tile's colour; the button lays them out with its own
    // bounds.
    optionsButton->setComponent (sharedPicture (Icon::MoreDots, colour));

    addAndMakeVisible (nameLabel);
    addAndMakeVisible (*picture);
    addAndMakeVisible (*optionsButton);
    picture->setInterceptsMouseClicks (false, false);
    nameLabel.setInterceptsMouseClicks (false, false);

    // 190 wide and 165 + 25 + 30 + 10 = 230 high. This runs resized(), so the picture and the
    // button must exist by now.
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

// Passing the threshold marks the whole press as a drag, even if the pointer returns. The flag
// also starts true, so a release without a press opens nothing.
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
    // Centres the picture on the plate, which begins 25 below the top: x = 115 / 2 = 57, y = 165 /
    // 2 = 82.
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
    // The unsigned cast keeps the index in range for negative hashes: -1 becomes 2^64 - 1, and the
    // remainder by 8 is 7, the last colour. Reordering or resizing the palette changes the colours
    // of existing projects.
    return juce::Colour (palette[static_cast<uint64_t> (hash) % paletteSize]);
}

ProjectThumbnail* ProjectThumbnailContainer::addThumbnail (const juce::File& file)
{
    // Paths already shown are not checked for, so adding a file twice gives two tiles. The
    // returned pointer survives the sort, which moves only pointers.
    auto* tile = thumbnails.add (new ProjectThumbnail (root, file, colourForPath (file.getFullPathName())));
    addAndMakeVisible (tile);
    sortThumbnails();
    updateSize();
    return tile;
}

void ProjectThumbnailContainer::sortThumbnails()
{
    // Stable: tiles whose names compare equal keep the order they came in.
    std::stable_sort (thumbnails.begin(), thumbnails.end(), [] (const ProjectThumbnail* a, const ProjectThumbnail* b) {
        return a->getFileName().compareIgnoreCase (b->getFileName()) < 0;
    });
}

// Matches tiles to files by full path and count. With tiles B and C and the listing A, B, B, the
// counts start as A 1, B 2; C is deleted, B is kept and leaves B 1, then one A and one more B are
// created.
void ProjectThumbnailContainer::showFiles (const juce::Array<juce::File>& files)
{
    std::unordered_map<juce::String, int> wanted; // full path -> times listed
    for (const auto& file : files)
        ++wanted[file.getFullPathName()];
    // Runs backwards so that a removal does not shift the tiles still to be visited.
    for (int i = thumbnails.size(); --i >= 0;)
    {
        auto found = wanted.find (thumbnails[i]->getFile().getFullPathName());
        if (found == wanted.end() || found->second == 0)
            thumbnails.remove (i, true);
        else
            --found->second;
    }
    // What is left in the counts is new, in listing order.
    for (const auto& file : files)
    {
        auto found = wanted.find (file.getFullPathName());
        if (found != wanted.end() && found->second > 0)
        {
            --found->second;
            addAndMakeVisible (thumbnails.add (new ProjectThumbnail (root, file, colourForPath (file.getFullPathName()))));
        }
    }
    // Names that compare equal keep the order of the listing, whichever of
    // their tiles were kept and which are new.
    std::unordered_map<juce::String, int> listed; // full path -> place in the listing
    // Runs backwards so that a path listed twice ends with its first place.
    for (int i = files.size(); --i >= 0;)
        listed[files.getReference (i).getFullPathName()] = i;
    std::stable_sort (thumbnails.begin(), thumbnails.end(), [&listed] (const ProjectThumbnail* a, const ProjectThumbnail* b) {
        const int order = a->getFileName().compareIgnoreCase (b->getFileName());
        if (order != 0)
            return order < 0;
        // Each remaining tile's path comes from files, so these lookups find an entry and add
        // none.
        return listed[a->getFile().getFullPathName()] < listed[b->getFile().getFullPathName()];
    });
    updateSize();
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
    // A pointer that is not in the array is ignored; otherwise the tile is deleted and the pointer
    // is dead afterwards.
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
    // Each tile takes 190 + 30 = 220, the last one's gap included, so three give 660. The first
    // tile's size stands for all of them; an empty row is 0 wide and 195 high.
    setSize (thumbnails.size() * (w + tileGap), std::max (h, emptyHeight));
    // Needed when the size stays the same, as after a swap of one tile for another, because
    // setSize() then skips the layout.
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
