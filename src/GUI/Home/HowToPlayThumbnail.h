#pragma once

// The how-to-play entries of the home page: short demonstration songs of the
// factory content, listed in "HowToPlaysList.json" of the factory projects
// folder (an array of objects with "artistName", "songName", "color" as eight
// hexadecimal digits ARGB, "projectName" and "urlYoutube"). A tile opens its
// project like a project tile; its options button opens the home view's
// how-to-play menu. Also the horizontal viewport of the home page's rows,
// which scrolls on sideways wheel moves and passes vertical ones on.
// Message thread only.

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Data/Zelo.h"
#include "ZeLib/GUI/CircularButton.h"

namespace Zelo::Vemo::GUI
{

// The list file's entries: the elements of its top-level array. A missing
// file gives none; a file that is not JSON or whose top level is not an
// array gives none and a line.
juce::Array<juce::var> readHowToPlayList (const juce::File& listFile);

class HowToPlayThumbnail : public juce::Component
{
public:
    static constexpr int tileSize = 165;
    static constexpr int buttonSize = 50;

    HowToPlayThumbnail (Data::Zelo* root, const juce::var& entry);
    HowToPlayThumbnail (const HowToPlayThumbnail& other);

    juce::String videoUrl;
    bool inMenu = false;
    std::function<void()> onOptionsClicked = [] {};
    juce::File projectFile;

    const juce::String& getArtistName() const { return artistName; }
    const juce::String& getSongName() const { return songName; }
    juce::Colour getColour() const { return colour; }
    juce::Label& getArtistLabel() { return artistLabel; }
    juce::Label& getSongLabel() { return songLabel; }
    ZeLib::GUI::CircularButton& getOptionsButton() { return *optionsButton; }

    // Loads the entry's project and leaves the home page; nothing of this
    // tile is touched afterwards (the change may delete it).
    void open();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void build();

    Data::Zelo* root;
    juce::String songName, artistName;
    juce::Colour colour;
    juce::Label artistLabel, songLabel;
    std::unique_ptr<juce::Drawable> badge;
    std::shared_ptr<ZeLib::GUI::CircularButton> optionsButton;
    nod::scoped_connection optionsConnection;
    bool dragged = true;
};

class CustomHorizontalViewport : public juce::Viewport
{
public:
    CustomHorizontalViewport() : juce::Viewport (juce::String()) {}

    // How far a horizontal wheel delta moves the row, in pixels.
    static int wheelDistance (float deltaX);

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
};

} // namespace Zelo::Vemo::GUI
