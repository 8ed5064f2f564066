// The home view's actions on project files: the tile menus, new project,
// rename, duplicate, delete and the two exports.
//
// Every file operation's result is checked: a typed name must be one plain
// file name, no file is ever overwritten, and an operation that failed says
// so and leaves the tile as it was. When the file is the model's current
// project, the model follows the file, so a later save writes the right path.

#include "GUI/Home/HomeView.h"

#include "Data/SafeFileWriter.h"
#include "Data/SafeNames.h"
#include "GUI/Alerts.h"
#include "GUI/ContentFolders.h"
#include "GUI/DialogRename.h"
#include "GUI/Home/VideoLink.h"
#include "GUI/ProjectNames.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::GUI
{

namespace
{
const juce::String projectExtension (".zproj");
// Project files are small; a larger file is no project of this program.
constexpr juce::int64 maxProjectFileBytes = 64 * 1024 * 1024;

std::string nameOf (const juce::File& file) { return projectDisplayName (file); }

// Copies source to target only when target does not exist: the bytes go to a
// temporary sibling first, which is then moved into place without replacing
// anything that appeared meanwhile.
bool copyWithoutOverwriting (const juce::File& source, const juce::File& target)
{
    if (target.exists() || ! source.existsAsFile() || source.getSize() > maxProjectFileBytes)
        return false;
    juce::MemoryBlock bytes;
    if (! source.loadFileAsData (bytes))
        return false;
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".copy").getNonexistentSibling();
    if (! Data::writeFileAtomically (temporary, bytes.getData(), bytes.getSize()))
        return false;
    if (Data::moveFileWithoutOverwriting (temporary, target))
        return true;
    temporary.deleteFile();
    return false;
}

bool isAcceptableName (const std::string& name)
{
    return ! name.empty() && whyProjectNameIsRefused (name).empty() && Data::isSafeFileName (name);
}
} // namespace

// ---- menus

void HomeView::showProjectMenu (ProjectThumbnail& thumbnail)
{
    selectedProjectFile = thumbnail.getFile();
    const int visibleX = projectsViewport.getViewPositionX();
    projectMenu->setTopLeftPosition (thumbnail.getX() - visibleX + pageInsetForMenus, projectsViewport.getY());

    auto copy = std::make_unique<ProjectThumbnail> (dataRoot, thumbnail.getFile(), thumbnail.getColour());
    copy->inMenu = true;
    auto* menu = projectMenu.get();
    copy->onOptionsClicked = [menu] { menu->setVisible (false); };
    const bool nearRightEdge = std::abs (thumbnail.getWidth() + thumbnail.getX() - visibleX + pageInsetForMenus
                                         - content.getWidth() - content.getX()) < 70;
    projectMenu->show (std::move (copy), nearRightEdge);
}

void HomeView::showHowToPlayMenu (HowToPlayThumbnail& thumbnail)
{
    selectedVideoUrl = thumbnail.videoUrl;
    selectedHowToPlayFile = thumbnail.projectFile;
    const int visibleX = howToPlaysViewport.getViewPositionX();
    howToPlayMenu->setTopLeftPosition (thumbnail.getX() - visibleX + pageInsetForMenus, howToPlaysViewport.getY());

    auto copy = std::make_unique<HowToPlayThumbnail> (thumbnail);
    copy->inMenu = true;
    auto* menu = howToPlayMenu.get();
    copy->onOptionsClicked = [menu] { menu->setVisible (false); };
    const bool nearRightEdge = std::abs (thumbnail.getWidth() + thumbnail.getX() - visibleX + pageInsetForMenus
                                         - content.getWidth() - content.getX()) < 70;
    howToPlayMenu->show (std::move (copy), nearRightEdge);
}

void HomeView::openVideoOfSelectedEntry() { openWebAddress (selectedVideoUrl); }

// ---- new project

void HomeView::onNewProject()
{
    dataRoot->getProject()->newProject();
    dataRoot->getProject()->refreshModules();
    dataRoot->getWorkspace()->reset();
}

// ---- rename

void HomeView::renameProjectFile (const juce::File& file)
{
    const auto current = nameOf (file);
    DialogRename dialog ("Rename", "Enter a new name for this song", current, "Cancel", "Rename", false);
    dialog.setSize (500, 270);
    showDialog (dialog, this);
    if (dialog.enteredText == nullptr)
        return;
    const auto text = *dialog.enteredText;
    if (text.empty() || text == current)
    {
        hideContextMenus();
        return;
    }
    if (! isAcceptableName (text))
    {
        ZeLib::log ("Refusing to rename {} to \"{}\": not a plain file name", file.getFullPathName().toStdString(), text);
        hideContextMenus();
        showErrorAlert ("Could not rename " + current);
        return;
    }

    auto target = file.getSiblingFile (juce::String::fromUTF8 (text.c_str()) + projectExtension);
    if (target.exists())
        target = target.getNonexistentSibling (true);
    if (! Data::moveFileWithoutOverwriting (file, target))
    {
        ZeLib::log ("Could not rename {} to {}", file.getFullPathName().toStdString(), target.getFullPathName().toStdString());
        hideContextMenus();
        showErrorAlert ("Could not rename " + current);
        return;
    }

    auto project = dataRoot->getProject();
    if (project->file == file)
    {
        project->file = target;
        project->name = Data::fileDisplayName (target);
    }
    projectThumbnails->removeThumbnail (projectThumbnails->findThumbnail (file));
    auto* tile = projectThumbnails->addThumbnail (target);
    juce::Component::SafePointer<ProjectThumbnail> safeTile (tile);
    tile->onOptionsClicked = [this, safeTile] {
        if (safeTile != nullptr)
            showProjectMenu (*safeTile);
    };
    hideContextMenus();
    resized();
}

// ---- duplicate

void HomeView::duplicateProjectFile (const juce::File& file)
{
    const auto folder = getUserProjectsFolder();
    auto name = nameOf (file);
    const int answer = askNewProjectName (getParentComponent() != nullptr ? getParentComponent() : this, "Cancel", false, name);
    if (answer == 0)
    {
        const auto target = folder.getChildFile (juce::String::fromUTF8 (name.c_str()) + projectExtension);
        if (folder != juce::File() && isAcceptableName (name) && copyWithoutOverwriting (file, target))
        {
            auto* tile = projectThumbnails->addThumbnail (target);
            juce::Component::SafePointer<ProjectThumbnail> safeTile (tile);
            tile->onOptionsClicked = [this, safeTile] {
                if (safeTile != nullptr)
                    showProjectMenu (*safeTile);
            };
            resized();
        }
        else
        {
            ZeLib::log ("Could not duplicate {} to {}", file.getFullPathName().toStdString(),
                        target.getFullPathName().toStdString());
        }
    }
    hideContextMenus();
}

// ---- delete

void HomeView::deleteProjectFile (const juce::File& file)
{
    DialogOkCancel dialog ("Delete song", "Are you sure?", "Delete", "Cancel");
    dialog.setSize (500, 212);
    showDialog (dialog, this);
    if (! dialog.accepted)
        return;
    if (! file.existsAsFile() || ! file.deleteFile())
    {
        ZeLib::log ("Could not delete {}", file.getFullPathName().toStdString());
        hideContextMenus();
        showErrorAlert ("Could not delete " + nameOf (file));
        return; // the tile stays: the file is still there
    }
    auto project = dataRoot->getProject();
    if (project->file == file)
    {
        // The song lives on only in memory: a later save asks for a name
        // instead of writing the deleted file back.
        project->file = juce::File();
        project->isNewProject = true;
    }
    hideContextMenus();
    projectThumbnails->removeThumbnail (projectThumbnails->findThumbnail (file));
    resized();
}

// ---- export

void HomeView::showExportChoice()
{
    exportView->setWaiting (false);
    exportView->setVisible (true);
    exportView->toFront (false);
}

void HomeView::onExportProject()
{
    const auto file = selectedProjectFile;
    exportView->setVisible (false);
    if (! dataRoot->exportProject (file))
        showErrorAlert ("Could not export " + nameOf (file));
}

void HomeView::onExportAudio()
{
    const auto file = selectedProjectFile;
    const auto name = nameOf (file);
    dropPendingExport();
    auto token = std::make_shared<int> (0);
    pendingExport = token;
    std::weak_ptr<int> weakToken = token;
    juce::Component::SafePointer<HomeView> self (this);
    auto* root = dataRoot;

    // Runs once on the message thread when the project's tracks have loaded.
    auto tracksLoaded = [self, weakToken, root, name] (bool loaded) {
        if (self == nullptr || weakToken.expired())
            return; // the export view was closed meanwhile
        self->exportView->setWaiting (true);
        if (loaded)
        {
            // A dismissed file chooser answers false at once, inside
            // exportAudio; a false that comes later is a bounce that failed
            // after it started, which must not look like a finished export.
            auto asking = std::make_shared<bool> (true);
            auto done = [self, root, name, asking] (bool rendered) {
                // The exported project does not stay behind the home page.
                if (self != nullptr)
                    self->exportFinished();
                root->getProject()->newProject();
                if (! rendered && ! *asking)
                    showErrorAlert ("Could not export " + name);
            };
            const bool started = root->exportAudio (done);
            *asking = false;
            if (started)
                return;
        }
        self->pendingExport.reset();
        self->exportView->setVisible (false);
        showErrorAlert ("Could not export " + name);
    };

    if (! dataRoot->loadProject (file, true, tracksLoaded))
    {
        pendingExport.reset();
        exportView->setVisible (false);
        showErrorAlert ("Could not load " + name);
        return;
    }
    if (dataRoot->getProject()->getTrackCount() == 0)
    {
        // No track means no preset will report loading: the callback would
        // never come (or come much later, for another project's tracks).
        dataRoot->getProject()->setTracksLoadedCallback (nullptr);
        pendingExport.reset();
        exportView->setVisible (false);
        showErrorAlert ("Could not export " + name);
    }
}

void HomeView::exportFinished()
{
    pendingExport.reset();
    exportView->setVisible (false);
}

void HomeView::dropPendingExport()
{
    if (pendingExport == nullptr)
        return;
    pendingExport.reset();
    // Still waiting for the tracks: the project must not call back later.
    dataRoot->getProject()->setTracksLoadedCallback (nullptr);
}

} // namespace Zelo::Vemo::GUI
