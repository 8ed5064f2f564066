#pragma once

// The artist packs on the home page: one tile per pack of the catalogue (its
// cover with the artist and song under it), and the pack's page over the
// home page, with the artist's picture and description, the cover with a
// preview button, the song and year, one button per version (a click loads
// that version's project) and a scrolling list of the pack's presets, each
// with its module picture, name and preview button. Message thread only.

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Data/ArtistPackCatalogue.h"
#include "Data/Zelo.h"
#include "GUI/Buttons.h"
#include "GUI/Dialogs.h"
#include "GUI/ModelServices.h"
#include "GUI/PlaySourceButton.h"
#include "ZeLib/GUI/SVGComponent.h"

namespace Zelo::Vemo::GUI
{

class ArtistPackThumbnail : public juce::Component
{
public:
    static constexpr int tileSize = 185;
    static constexpr int captionHeight = 60;

    ArtistPackThumbnail (Data::Zelo* root, std::shared_ptr<Data::ArtistPackProduct> product);

    std::function<void (std::shared_ptr<Data::ArtistPackProduct>)> onOpen;

    const std::shared_ptr<Data::ArtistPackProduct>& getProduct() const { return product; }
    juce::Label& getArtistLabel() { return artistLabel; }
    juce::Label& getSongLabel() { return songLabel; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Data::Zelo* root;
    std::shared_ptr<Data::ArtistPackProduct> product;
    juce::Label songLabel, artistLabel;
    bool dragged = true;
};

class ArtistPackPreset : public juce::Component
{
public:
    ArtistPackPreset (const Data::ArtistPackPresetInfo& preset, PreviewSources* previews);

    juce::Label nameLabel;
    // Null for a module type without picture: the row then shows none.
    std::shared_ptr<ZeLib::GUI::SVGComponent> picture;
    PlaySourceButton previewButton;

    void resized() override;
};

class DialogArtistPack : public DialogClosable, private juce::AsyncUpdater
{
public:
    // The preview player may be null (previews then play nothing).
    DialogArtistPack (Data::Zelo* root, PreviewSources* previews);
    ~DialogArtistPack() override;

    // Fills the page for the pack and shows it.
    void setPack (std::shared_ptr<Data::ArtistPackProduct> pack);
    void rebuildVersionButtons();
    // Asks for rebuildVersionButtons on the message thread, from any thread.
    void requestVersionRebuild() { triggerAsyncUpdate(); }
    void openVersion (const juce::var& version);

    const std::shared_ptr<Data::ArtistPackProduct>& getProduct() const { return product; }
    const juce::OwnedArray<ZButton>& getVersionButtons() const { return versionButtons; }
    const juce::OwnedArray<ArtistPackPreset>& getPresetRows() const { return presetRows; }
    juce::Rectangle<float> getArtistArea() const { return artistArea; }
    juce::Rectangle<float> getCoverArea() const { return coverArea; }

    juce::Label versionsCaption, songLabel, artistLabel, yearLabel, descriptionLabel;
    PlaySourceButton previewButton;
    juce::Component presetContent;
    juce::Viewport presetViewport;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void handleAsyncUpdate() override { rebuildVersionButtons(); }
    void stopOwnPreview();

    Data::Zelo* root;
    PreviewSources* previews;
    std::shared_ptr<Data::ArtistPackProduct> product;
    juce::OwnedArray<ZButton> versionButtons;
    juce::Rectangle<float> artistArea, coverArea;
    juce::OwnedArray<ArtistPackPreset> presetRows;
};

} // namespace Zelo::Vemo::GUI
