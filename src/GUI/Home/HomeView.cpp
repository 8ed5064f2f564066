/*
 * Builds the home page and keeps its three rows of tiles current. A workspace change rebuilds the
 * project row, the catalogue's asynchronous update rebuilds the pack row, and the how-to-play row
 * is filled from a list file. Each rebuild ends in resized, which reads the new row sizes and
 * places everything again. Tile clicks open a menu or the pack page, and the menu entries act on
 * the file remembered when the menu was opened.
 */
#include "GUI/Home/HomeView.h"

#include "GUI/ContentFolders.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

namespace
{
// Must stay equal to pageInsetForMenus: a tile menu is placed at the tile's x minus the scroll
// position plus that value, so changing one alone shifts the menu off its tile.
constexpr int pageInset = 32;
// Fixed, not computed from the rows. After both insets (64), three titles (150) and the rows'
// extra space (55), 711 pixels remain for the tiles of the three rows together.
constexpr int contentHeight = 980;
constexpr int rowGap = 25;

void setUpViewport (juce::Viewport& viewport, juce::Component& viewed, bool vertical)
{
    // False keeps ownership with the view: the viewed components are members or held by a shared
    // pointer, and a viewport that deleted them would free them twice.
    viewport.setViewedComponent (&viewed, false);
    if (vertical)
        viewport.setScrollBarsShown (true, false, true, false);
    else
        viewport.setScrollBarsShown (false, true, false, true);
    viewport.setScrollBarThickness (8);
    auto& bar = vertical ? viewport.getVerticalScrollBar() : viewport.getHorizontalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff161616));
    viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
}

std::unique_ptr<juce::Drawable> plusImage()
{
    auto image = createDrawable (getIconData (Icon::Plus));
    // The caller dereferences the result, so an icon that cannot be created becomes an empty
    // drawable instead of null.
    if (image == nullptr)
        image = std::make_unique<juce::DrawableComposite>();
    return image;
}
} // namespace

// Members are initialised in declaration order, so credits exists before settingsHome takes it.
// The root is kept as a plain pointer and must outlive this view.
HomeView::HomeView (Data::Zelo& root)
    : previews (root),
      credits (std::make_shared<Credits> (root.getWorkspace().get())),
      settingsHome (std::make_shared<SettingsHome> (root.getWorkspace().get(), credits)),
      dataRoot (&root),
      noProjectLabel (std::make_shared<juce::Label>())
{
    projectThumbnails = std::make_shared<ProjectThumbnailContainer> (dataRoot, noProjectLabel);
    projectMenu = std::make_unique<ProjectContextMenu>();
    howToPlayMenu = std::make_unique<ProjectContextMenu>();
    artistPackPage = std::make_shared<DialogArtistPack> (dataRoot, &previews);
    artistPackCatalogue = std::make_shared<Data::ArtistPackCatalogue> (dataRoot, this);
    exportView = std::make_shared<ExportView>();

    setUpTextLabel (*noProjectLabel, getNormalFont (21), juce::Justification::centredLeft,
                    "You have no project yet. Click on the + button to start !");
    setUpTextLabel (myProjectsLabel, getBoldFont (25), juce::Justification::centredLeft, "My projects");
    setUpTextLabel (newProjectLabel, getBoldFont (18), juce::Justification::centredLeft, "New project");
    setUpTextLabel (artistPacksLabel, getBoldFont (25), juce::Justification::centredLeft, "Artist Packs");
    setUpTextLabel (howToPlayLabel, getBoldFont (25), juce::Justification::centredLeft, "How to play");

    setUpViewport (mainViewport, content, true);
    setUpViewport (projectsViewport, *projectThumbnails, false);
    setUpViewport (artistPacksViewport, artistPacksRow, false);
    setUpViewport (howToPlaysViewport, howToPlaysRow, false);
    content.setWantsKeyboardFocus (true);
    newProjectButton = std::make_shared<CircularClickableButton> (*plusImage());

    for (auto* child : { &myProjectsLabel, &artistPacksLabel, &howToPlayLabel, &newProjectLabel })
        content.addAndMakeVisible (*child);
    content.addAndMakeVisible (projectsViewport);
    content.addAndMakeVisible (artistPacksViewport);
    content.addAndMakeVisible (howToPlaysViewport);
    content.addAndMakeVisible (*noProjectLabel);
    content.addAndMakeVisible (*newProjectButton);
    // The tile menus are children of the scrolled content and move with the page, while the
    // pop-ups added to the view itself below stay in place. Each backdrop is added before its
    // pop-up so that it lies behind it.
    content.addChildComponent (projectMenu->backdrop);
    content.addChildComponent (*projectMenu);
    content.addChildComponent (howToPlayMenu->backdrop);
    content.addChildComponent (*howToPlayMenu);

    addAndMakeVisible (mainViewport);
    addChildComponent (artistPackPage->backdrop);
    addChildComponent (*artistPackPage);
    addChildComponent (exportView->backdrop);
    addChildComponent (*exportView);
    addChildComponent (credits->backdrop);
    addChildComponent (*credits);
    addChildComponent (settingsHome->backdrop);
    addChildComponent (*settingsHome);

    projectMenu->setAlwaysOnTop (true);
    howToPlayMenu->setAlwaysOnTop (true);
    artistPackPage->setAlwaysOnTop (true);
    exportView->setAlwaysOnTop (true);
    // Among always-on-top siblings, the one set last comes to the front. These backdrops therefore
    // also cover the pack page and the export panel, and the order of the calls keeps each page
    // above its own backdrop.
    credits->backdrop.setAlwaysOnTop (true);
    credits->setAlwaysOnTop (true);
    settingsHome->backdrop.setAlwaysOnTop (true);
    settingsHome->setAlwaysOnTop (true);

    artistPackCatalogue->load();
    refreshProjects();
    loadHowToPlays();
    // Connected last, when the components that the handlers use all exist.
    connectSignals();
}

HomeView::~HomeView()
{
    // Stop every source of late calls before the tiles go: a queued pack rebuild, the callback of
    // a project still loading, workspace changes and menu clicks.
    cancelPendingUpdate();
    dropPendingExport();
    workspaceConnection.disconnect();
    menuConnections.clear();
    // The menus hold tile copies and the rows hold tiles: they go before the
    // viewports that show them.
    howToPlayThumbnails.clear (true);
    artistPackThumbnails.clear (true);
}

void HomeView::connectSignals()
{
    workspaceConnection = dataRoot->getWorkspace()->changed.connect ([this] { refreshProjects(); });

    auto connect = [this] (ProjectContextMenu& menu, Icon icon, std::function<void()> action) {
        auto entry = menu.addEntry (icon, juce::Colour (0xffffffff));
        // The actions capture the view, not a file, so they read the selected file at the time of
        // the click. Keeping the connection in menuConnections is what keeps the entry working.
        menuConnections.push_back (entry->clicked.connect (std::move (action)));
    };
    connect (*projectMenu, Icon::Delete, [this] { deleteProjectFile (selectedProjectFile); });
    connect (*projectMenu, Icon::Duplicate, [this] { duplicateProjectFile (selectedProjectFile); });
    connect (*projectMenu, Icon::Pencil, [this] { renameProjectFile (selectedProjectFile); });
    connect (*projectMenu, Icon::Share, [this] { showExportChoice(); });
    connect (*howToPlayMenu, Icon::Duplicate, [this] { duplicateProjectFile (selectedHowToPlayFile); });
    connect (*howToPlayMenu, Icon::VideoBadge, [this] { openVideoOfSelectedEntry(); });

    menuConnections.push_back (exportView->projectExportRequested.connect ([this] { onExportProject(); }));
    menuConnections.push_back (exportView->audioExportRequested.connect ([this] { onExportAudio(); }));
    // Closing the panel gives up an export still waiting for its tracks. An export that ends by
    // itself resets pendingExport before hiding the panel, so this call then returns at once.
    exportView->onHidden = [this] { dropPendingExport(); };
    newProjectButton->onClick = [this] { onNewProject(); };
}

void HomeView::hideContextMenus()
{
    projectMenu->setVisible (false);
    howToPlayMenu->setVisible (false);
}

void HomeView::refreshProjects()
{
    // An open menu shows a copy of a tile whose file may be gone after the rebuild, so it is
    // closed first.
    hideContextMenus();
    // Tiles of files still there are kept: a rebuild runs on every workspace
    // change, and the tile that asked for the change may be on the stack.
    projectThumbnails->showFiles (listProjectFiles (getUserProjectsFolder()));
    for (int i = 0; i < projectThumbnails->getCount(); ++i)
    {
        auto* tile = projectThumbnails->getThumbnail (i);
        // The pointer turns null when the tile is deleted, and the callback then does nothing.
        // Kept tiles get the same callback again, so new and old tiles need no telling apart.
        juce::Component::SafePointer<ProjectThumbnail> safeTile (tile);
        tile->onOptionsClicked = [this, safeTile] {
            if (safeTile != nullptr)
                showProjectMenu (*safeTile);
        };
    }
    resized();
}

// Takes the first tile's size for the whole row. Four tiles 185 wide give 4 * (185 + 25) + 25 =
// 865; an empty row becomes 25 wide and 0 high.
void HomeView::sizeRow (juce::Component& row, juce::Array<juce::Component*> tiles)
{
    const int w = tiles.isEmpty() ? 0 : tiles[0]->getWidth();
    const int h = tiles.isEmpty() ? 0 : tiles[0]->getHeight();
    row.setSize (tiles.size() * (w + rowGap) + rowGap, h);
}

// Spreads the tiles between the row's left edge and one gap before its right edge. In the 865 row
// above, 840 is used: the tiles take 740 and the remaining 100 is split over three gaps. The row
// must have been sized by sizeRow first, or tiles may wrap onto a second line.
void HomeView::layOutRow (juce::Component& row, juce::Array<juce::Component*> tiles)
{
    juce::FlexBox box;
    box.flexDirection = juce::FlexBox::Direction::row;
    box.flexWrap = juce::FlexBox::Wrap::wrap;
    box.alignContent = juce::FlexBox::AlignContent::center;
    box.alignItems = juce::FlexBox::AlignItems::stretch;
    box.justifyContent = juce::FlexBox::JustifyContent::spaceBetween;
    for (auto* tile : tiles)
        box.items.add (juce::FlexItem (*tile).withWidth (float (tile->getWidth())).withHeight (float (tile->getHeight())));
    // The minimum keeps the width from going negative when the row is narrower than one gap.
    const int width = row.getWidth();
    box.performLayout (juce::Rectangle<int> (0, 0, width - std::min (width, rowGap), row.getHeight()));
}

void HomeView::loadHowToPlays()
{
    // Deletes the old tiles first, so a second call replaces the row instead of doubling it.
    howToPlayThumbnails.clear (true);
    for (const auto& entry : readHowToPlayList (getFactoryProjectsFolder().getChildFile ("HowToPlaysList.json")))
    {
        auto* tile = howToPlayThumbnails.add (new HowToPlayThumbnail (dataRoot, entry));
        juce::Component::SafePointer<HowToPlayThumbnail> safeTile (tile);
        tile->onOptionsClicked = [this, safeTile] {
            if (safeTile != nullptr)
                showHowToPlayMenu (*safeTile);
        };
        howToPlaysRow.addAndMakeVisible (tile);
    }
    juce::Array<juce::Component*> tiles;
    for (auto* tile : howToPlayThumbnails)
        tiles.add (tile);
    sizeRow (howToPlaysRow, tiles);
    resized();
}

// Several triggers can merge into one call, so the row is rebuilt from the full product list
// rather than extended. Running this also closes the settings page.
void HomeView::handleAsyncUpdate()
{
    settingsHome->setVisible (false);
    artistPackThumbnails.clear (true);
    for (const auto& product : artistPackCatalogue->products)
    {
        if (product == nullptr)
            continue;
        auto* tile = artistPackThumbnails.add (new ArtistPackThumbnail (dataRoot, product));
        // The tile refers to the page without keeping it alive; a click after the page is gone
        // does nothing.
        juce::Component::SafePointer<DialogArtistPack> page (artistPackPage.get());
        tile->onOpen = [page] (std::shared_ptr<Data::ArtistPackProduct> pack) {
            if (page != nullptr)
                page->setPack (std::move (pack));
        };
        artistPacksRow.addAndMakeVisible (tile);
    }
    juce::Array<juce::Component*> tiles;
    for (auto* tile : artistPackThumbnails)
        tiles.add (tile);
    sizeRow (artistPacksRow, tiles);
    resized();
}

// Also called after any change of tiles, not only when the window changes, because the grid takes
// its row heights from the current rows.
void HomeView::resized()
{
    const int W = getWidth(), H = getHeight();
    mainViewport.setBounds (0, 0, W, H);
    settingsHome->setTopLeftPosition (15, 15);
    // Leaves 8 pixels for the vertical scroll bar, the thickness set in setUpViewport. The menu
    // backdrops below copy this size, so it must be set before them.
    content.setSize (std::max (W - 8, 0), contentHeight);
    credits->setBounds (W / 2 - 325, H / 2 - 262, 650, 525);
    credits->backdrop.setBounds (0, 0, W, H);
    settingsHome->backdrop.setBounds (0, 0, W, H);
    projectMenu->backdrop.setBounds (0, 0, content.getWidth(), content.getHeight());
    howToPlayMenu->backdrop.setBounds (0, 0, content.getWidth(), content.getHeight());
    artistPackPage->backdrop.setBounds (0, 0, W, H);
    exportView->backdrop.setBounds (0, 0, W, H);
    // In a window smaller than 900 by 680 the position turns negative and the page overhangs
    // equally on both sides.
    artistPackPage->setBounds ((W - 900) / 2, (H - 680) / 2, 900, 680);

    juce::Array<juce::Component*> packs, entries;
    for (auto* tile : artistPackThumbnails)
        packs.add (tile);
    for (auto* tile : howToPlayThumbnails)
        entries.add (tile);
    layOutRow (artistPacksRow, packs);
    layOutRow (howToPlaysRow, entries);

    using Track = juce::Grid::TrackInfo;
    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    grid.templateColumns = { Track (juce::Grid::Fr (1)) };
    const auto title = [] (juce::Component& c) { return juce::GridItem (c).withSize (175.0f, 50.0f); };
    const auto row = [] (juce::Component& c, int height, int bottomMargin) {
        return juce::GridItem (c).withHeight (float (height)).withMargin (juce::GridItem::Margin (0.0f, 0.0f, float (bottomMargin), 0.0f));
    };
    grid.items.add (title (myProjectsLabel));
    // The extra 15 leaves room under the tiles for the 8 pixel horizontal scroll bar.
    grid.items.add (row (projectsViewport, projectThumbnails->getHeight() + 15, 15));
    grid.items.add (title (artistPacksLabel));
    grid.items.add (row (artistPacksViewport, artistPacksRow.getHeight(), 10));
    grid.items.add (title (howToPlayLabel));
    grid.items.add (row (howToPlaysViewport, howToPlaysRow.getHeight() + 15, 0));
    auto area = content.getLocalBounds();
    // The right side gets no inset, so the rows run to the page's edge.
    area.removeFromLeft (pageInset);
    area.removeFromTop (pageInset);
    area.removeFromBottom (pageInset);
    grid.performLayout (area);

    // Valid only after performLayout has placed the title. With the title at 32 and 175 wide, the
    // button starts at 247 and its caption at 302, 5 pixels after the button ends.
    const auto label = myProjectsLabel.getBounds();
    const int y0 = label.getY() + (label.getHeight() - 50) / 2;
    newProjectButton->setBounds (label.getRight() + 40, y0, 50, 50);
    newProjectLabel.setBounds (label.getRight() + 95, y0, 150, 50);
    exportView->setBounds (W / 2 - 150, H / 2 - 170, 300, 340);
    // Lies over the projects viewport, in front of it because it was added later.
    noProjectLabel->setBounds (projectsViewport.getBounds());
}

} // namespace Zelo::Vemo::GUI
