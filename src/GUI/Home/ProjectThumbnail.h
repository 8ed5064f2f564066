#pragma once

// The tiles of the home page's "My projects" row: a coloured square with a
// person picture, the project's name under it and an options button over its
// top-right corner. A click on the tile opens the project; the options button
// hands over to the home view's context menu. The container owns the tiles,
// keeps them sorted by file name and sizes itself to them.
// Message thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Data/Zelo.h"
#include "ZeLib/GUI/CircularButton.h"
#include "ZeLib/GUI/SVGComponent.h"

namespace Zelo::Vemo::GUI
{

// A press that travels more than this (rounded) is a drag of the row, not a
// click on the tile.
constexpr int tileDragThreshold = 10;

// Opens a project file as the model's project and leaves the home page; on
// failure shows "Could not load <name>". Touches nothing after the model's
// change, which may delete the tile that asked.
void openProjectFromHome (Data::Zelo& root, const juce::File& file);

class ProjectThumbnail : public juce::Component
{
public:
    static constexpr int tileSize = 165;
    static constexpr int pictureSize = 50;
    static constexpr int labelHeight = 30;
    static constexpr int buttonSize = 50;

    ProjectThumbnail (Data::Zelo* root, const juce::File& file, juce::Colour colour);

    bool inMenu = false;
    std::function<void()> onOptionsClicked = [] {};

    const juce::File& getFile() const { return file; }
    // The file's name with its extension, the row's sort key.
    const juce::String& getFileName() const { return fileName; }
    juce::Colour getColour() const { return colour; }
    juce::Label& getNameLabel() { return nameLabel; }
    ZeLib::GUI::CircularButton& getOptionsButton() { return *optionsButton; }

    // Loads the project and leaves the home page. The home page rebuilds its
    // row on that change, which deletes this tile: nothing of it is touched
    // afterwards.
    void open();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Data::Zelo* root;
    juce::File file;
    juce::String fileName;
    juce::Label nameLabel;
    juce::Colour colour;
    std::shared_ptr<ZeLib::GUI::SVGComponent> picture;
    std::shared_ptr<ZeLib::GUI::CircularButton> optionsButton;
    nod::scoped_connection optionsConnection;
    bool dragged = true;
};

class ProjectThumbnailContainer : public juce::Component
{
public:
    static constexpr int tileGap = 30;
    static constexpr int emptyHeight = 195;

    ProjectThumbnailContainer (Data::Zelo* root, std::shared_ptr<juce::Component> emptyHint);

    // The new tile, owned by the container, in its sorted place.
    ProjectThumbnail* addThumbnail (const juce::File& file);
    // Makes the row show exactly these files: tiles of files no longer there
    // go, tiles of new files come, the others stay as they are; sorted once.
    void showFiles (const juce::Array<juce::File>& files);
    // Deletes the tile when it is one of this container's.
    void removeThumbnail (ProjectThumbnail* thumbnail);
    void clear();
    void updateSize();

    int getCount() const { return thumbnails.size(); }
    ProjectThumbnail* getThumbnail (int index) const { return thumbnails[index]; }
    ProjectThumbnail* findThumbnail (const juce::File& file) const;

    // The tile colour of a path: the framework's string hash of the full
    // path, its lowest three bits choosing one of eight colours.
    static juce::Colour colourForPath (const juce::String& fullPath);

    void resized() override;

private:
    void sortThumbnails();

    Data::Zelo* root;
    juce::OwnedArray<ProjectThumbnail> thumbnails;
    std::shared_ptr<juce::Component> emptyHint;
};

} // namespace Zelo::Vemo::GUI
