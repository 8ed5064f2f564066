#pragma once

// The home page: a vertically scrolled page with the user's projects (tiles
// and a button that starts a new project), the artist packs and the
// how-to-play entries, each in a row that scrolls sideways. Over the page it
// hosts its pop-ups: the two tile menus, the artist-pack page, the export
// choice, the home settings page and the credits page.
//
// The projects row follows the model: it is rebuilt on every change of the
// workspace. Actions on project files (rename, duplicate, delete, export)
// work on the file of the tile whose menu was opened, never on the tile
// itself, which a rebuild may have deleted meanwhile.
//
// Message thread only. Made with std::make_shared by the root view.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Data/ArtistPackCatalogue.h"
#include "Data/Zelo.h"
#include "GUI/Buttons.h"
#include "GUI/Credits.h"
#include "GUI/Home/ArtistPackViews.h"
#include "GUI/Home/ExportView.h"
#include "GUI/Home/HowToPlayThumbnail.h"
#include "GUI/Home/ModelAdapters.h"
#include "GUI/Home/ProjectContextMenu.h"
#include "GUI/Home/ProjectThumbnail.h"

namespace Zelo::Vemo::GUI
{

class HomeView : public juce::Component, public juce::AsyncUpdater
{
public:
    explicit HomeView (Data::Zelo& root);
    ~HomeView() override;

    void resized() override;

    void refreshProjects();
    void hideContextMenus();

    void showProjectMenu (ProjectThumbnail& thumbnail);
    void showHowToPlayMenu (HowToPlayThumbnail& thumbnail);
    void onNewProject();
    void renameProjectFile (const juce::File& file);
    void duplicateProjectFile (const juce::File& file);
    void deleteProjectFile (const juce::File& file);
    void showExportChoice();
    void onExportProject();
    void onExportAudio();
    void openVideoOfSelectedEntry();

    void loadHowToPlays();

    // The parts, for the root view, the sidebar and tests.
    std::shared_ptr<Credits> getCredits() const { return credits; }
    std::shared_ptr<SettingsHome> getSettingsHome() const { return settingsHome; }
    ProjectThumbnailContainer& getProjectThumbnails() { return *projectThumbnails; }
    ProjectContextMenu& getProjectMenu() { return *projectMenu; }
    ProjectContextMenu& getHowToPlayMenu() { return *howToPlayMenu; }
    DialogArtistPack& getArtistPackPage() { return *artistPackPage; }
    ExportView& getExportView() { return *exportView; }
    Data::ArtistPackCatalogue& getArtistPackCatalogue() { return *artistPackCatalogue; }
    const juce::OwnedArray<ArtistPackThumbnail>& getArtistPackThumbnails() const { return artistPackThumbnails; }
    const juce::OwnedArray<HowToPlayThumbnail>& getHowToPlayThumbnails() const { return howToPlayThumbnails; }
    juce::Component& getContent() { return content; }
    juce::Component& getArtistPacksRow() { return artistPacksRow; }
    juce::Component& getHowToPlaysRow() { return howToPlaysRow; }
    juce::Viewport& getMainViewport() { return mainViewport; }
    CustomHorizontalViewport& getProjectsViewport() { return projectsViewport; }
    CustomHorizontalViewport& getHowToPlaysViewport() { return howToPlaysViewport; }
    juce::Label& getMyProjectsLabel() { return myProjectsLabel; }
    juce::Label& getNoProjectLabel() { return *noProjectLabel; }
    CircularClickableButton& getNewProjectButton() { return *newProjectButton; }
    const juce::File& getSelectedProjectFile() const { return selectedProjectFile; }

    // Builds the artist-pack row from the catalogue (which triggers it).
    void handleAsyncUpdate() override;

private:
    void connectSignals();
    void layOutRow (juce::Component& row, juce::Array<juce::Component*> tiles);
    static void sizeRow (juce::Component& row, juce::Array<juce::Component*> tiles);
    void exportFinished();
    // The left inset of the page's grid: tile x in a row plus this is its x
    // in the page.
    static constexpr int pageInsetForMenus = 32;
    void dropPendingExport();

    PreviewSourcesOfModel previews;
    std::shared_ptr<Credits> credits;
    std::shared_ptr<SettingsHome> settingsHome;
    Data::Zelo* dataRoot;
    std::shared_ptr<juce::Label> noProjectLabel;
    juce::Label myProjectsLabel, artistPacksLabel, howToPlayLabel, newProjectLabel;
    std::shared_ptr<ProjectThumbnailContainer> projectThumbnails;
    std::unique_ptr<ProjectContextMenu> projectMenu, howToPlayMenu;
    std::shared_ptr<DialogArtistPack> artistPackPage;
    std::shared_ptr<Data::ArtistPackCatalogue> artistPackCatalogue;
    std::shared_ptr<ExportView> exportView;
    juce::File selectedProjectFile;
    // The entry whose menu was opened last: its link and project file.
    juce::String selectedVideoUrl;
    juce::File selectedHowToPlayFile;
    juce::OwnedArray<ArtistPackThumbnail> artistPackThumbnails;
    juce::OwnedArray<HowToPlayThumbnail> howToPlayThumbnails;
    std::shared_ptr<CircularClickableButton> newProjectButton;
    juce::Viewport mainViewport;
    CustomHorizontalViewport projectsViewport, artistPacksViewport, howToPlaysViewport;
    juce::Component content, artistPacksRow, howToPlaysRow;

    // An audio export in progress: set while its callbacks may still come.
    // The callbacks hold a weak copy and do nothing once it is reset.
    std::shared_ptr<int> pendingExport;

    nod::scoped_connection workspaceConnection;
    std::vector<nod::scoped_connection> menuConnections;
};

} // namespace Zelo::Vemo::GUI
