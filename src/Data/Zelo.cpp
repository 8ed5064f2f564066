#include "Data/Zelo.h"

#include <algorithm>
#include <cstring>

#include <juce_gui_basics/juce_gui_basics.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Data/ContentFolders.h"
#include "Data/SafeFileWriter.h"
#include "Data/SafeNames.h"
#include "Sampler/SampleLoader.h"
#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonReader.h"
#include "ZeLib/Log.h"
#include "ZeLib/Utilities/FileUtilities.h"
#include "ZeLib/Utilities/Utf8.h"

namespace Zelo::Vemo::Data
{

namespace
{
const juce::String projectExtension { ".zproj" };
// Project files are small; a larger file is no project of this program.
constexpr juce::int64 maxProjectFileBytes = 64 * 1024 * 1024;

// Every track reserves megabytes of event room it rarely fills. Freed by the
// old song, that memory stays resident with the allocator, and the new song's
// reservations land on it: untouched room then counts as resident, and the
// process grew by megabytes with every song opened. Handing the freed pages
// back first keeps the new song's unused room untouched.
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim (0);
#endif
}

// The stream's bytes to its end, read in place.
std::string readWholeStream (juce::InputStream& stream)
{
    constexpr size_t chunk = 1 << 16;
    std::string bytes;
    const auto expected = stream.getTotalLength();
    if (expected > 0 && expected <= maxProjectFileBytes)
        bytes.reserve (static_cast<size_t> (expected) + chunk);
    for (;;)
    {
        const auto used = bytes.size();
        bytes.resize (used + chunk);
        const auto got = stream.read (bytes.data() + used, static_cast<int> (chunk));
        bytes.resize (used + static_cast<size_t> (std::max (got, 0)));
        if (got <= 0)
            return bytes;
    }
}
} // namespace

juce::File withDefaultExtension (const juce::File& file, const juce::String& extension)
{
    if (file == juce::File() || extension.isEmpty() || file.getFileExtension().isNotEmpty())
        return file;
    return file.getSiblingFile (file.getFileName() + extension);
}

juce::File showNativeSaveDialog (const SaveDialogRequest& request)
{
    juce::FileChooser chooser (request.title, request.startFolder, request.filePattern, true);
    if (! chooser.browseForFileToSave (true))
        return {};
    const auto typed = chooser.getResult();
    const auto chosen = withDefaultExtension (typed, request.defaultExtension);
    // The dialog asked about the typed name only.
    if (chosen != typed && chosen.exists()
        && ! juce::NativeMessageBox::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File already exists",
                                                      "There's already a file called: " + chosen.getFullPathName()
                                                          + "\n\nAre you sure you want to overwrite it?"))
        return {};
    return chosen;
}

Zelo::Zelo() : Zelo (HW::MidiDeviceManager::Options {}) {}

Zelo::Zelo (const HW::MidiDeviceManager::Options& deviceOptions)
    : project (std::make_shared<Project> (this, deviceOptions)),
      playProcessing (std::make_shared<PlayProcessing>()),
      previewPlayProcessing (std::make_shared<PreviewPlayProcessing>()),
      workspace (std::make_shared<Workspace> (this))
{
}

Zelo::~Zelo()
{
    // The player callback lets go of the player before the project (which
    // owns the player) goes, and the project goes while both callbacks still
    // exist: nothing the project's teardown reaches is destroyed before it.
    playProcessing->setPlayer (nullptr);
    project.reset();
    workspace.reset();
    previewPlayProcessing.reset();
    playProcessing.reset();
}

void Zelo::initPlayer()
{
    project->initPlayer();
    if (project->isPlayerReady())
        playProcessing->setPlayer (project->getPlayer());
}

// ---- project files

bool Zelo::loadProject (const juce::File& file, bool userProject, std::function<void (bool)> tracksLoaded)
{
    bool ok = file != juce::File() && file.existsAsFile();

    std::string text;
    if (ok && file.getSize() > maxProjectFileBytes)
    {
        ZeLib::log ("Failed to open file for read: {} is too large", file.getFullPathName().toStdString());
        ok = false;
    }
    else if (ok)
    {
        juce::FileInputStream stream (file);
        if (! stream.openedOk())
        {
            ZeLib::logLine ("Failed to open file for read");
            ok = false;
        }
        else
        {
            // Checked as bytes: the framework's strings decode invalid and
            // overlong UTF-8 into other characters than the bytes say (C0 AE
            // is '.'), and names read from the text become file names.
            text = readWholeStream (stream);
            if (ZeLib::Utilities::isValidUtf8 (text))
            {
                // The text ends at a NUL, as it would in the framework's strings.
                text.resize (std::strlen (text.c_str()));
            }
            else
            {
                ZeLib::log ("Project file {} is not UTF-8 text", file.getFullPathName().toStdString());
                text.clear();
                ok = false;
            }
        }
    }

    // Songs opened one after the other mostly play the same instruments: the
    // old song's decoded samples are held until the new one's patches have
    // taken theirs, rather than freed and decoded again.
    auto previousSamples = Sampler::Data::holdSharedSamples();
    project->clear();
    releaseFreedMemory();
    project->setTracksLoadedCallback (std::move (tracksLoaded));

    juce::var document;
    ClipEventsReader clipEvents;
    // The text was found valid UTF-8 above.
    if (! text.empty() && ! ZeLib::parseJson (text, document, nullptr, { ClipEventsReader::arrayKey(), &clipEvents, true }))
        ZeLib::log ("Project file {} is not JSON", file.getFullPathName().toStdString());

    if (! ZeLib::loadChunk (document, *project))
    {
        project->clear();
        ok = ok && project->readChunk (document, 0);
    }

    previousSamples.clear();

    project->file = file;
    project->name = fileDisplayName (file);
    project->setUserProject (userProject);
    project->refreshModules();

    if (! ok)
    {
        // A failed load must not call back later, in the middle of another
        // project's loading.
        project->setTracksLoadedCallback (nullptr);
        project->newProject();
        project->refreshModules();
    }
    return ok;
}

bool Zelo::writeProject (const juce::File& file)
{
    const auto text = project->writeDocumentText();
    if (! writeFileAtomically (file, text.data(), text.size()))
    {
        ZeLib::logLine ("Failed to open file for write");
        return false;
    }
    project->file = file;
    project->name = fileDisplayName (file);
    project->isNewProject = false;
    return true;
}

bool Zelo::saveProject()
{
    const auto userFolder = App::getUserProjectsFolder();
    if (project->file != juce::File())
    {
        if (userFolder == juce::File() || ! ZeLib::Utilities::isPathInside (project->file, userFolder))
            return false;
        return writeProject (project->file);
    }
    if (project->getTrackCount() == 0)
    {
        ZeLib::logLine ("Trying to save an empty project");
        return false;
    }
    if (userFolder == juce::File())
        return false;
    if (! isSafeFileName (project->name) || project->name.empty())
    {
        ZeLib::log ("Refusing to save under the name \"{}\": not a plain file name", project->name);
        return false;
    }
    auto target = userFolder.getChildFile (juce::String::fromUTF8 (project->name.c_str()) + projectExtension);
    if (target.exists())
        target = target.getNonexistentSibling();
    return writeProject (target);
}

void Zelo::renameProject (const std::string& newName)
{
    if (newName.empty())
        return;
    if (! isSafeFileName (newName))
    {
        ZeLib::log ("Refusing to rename the project to \"{}\": not a plain file name", newName);
        return;
    }
    if (project->file == juce::File())
    {
        project->name = newName;
        return;
    }
    auto target = project->file.getParentDirectory().getChildFile (juce::String::fromUTF8 (newName.c_str()) + projectExtension);
    if (target.exists())
        target = target.getNonexistentSibling();
    if (! moveFileWithoutOverwriting (project->file, target))
        return; // the project keeps its file and name
    project->file = target;
    project->name = fileDisplayName (target);
}

juce::File Zelo::chooseFileToSave (const juce::String& title, const juce::String& extension) const
{
    // The native dialog adds the extension itself (to ask before overwriting
    // that file); a chooser a test gives may not.
    const SaveDialogRequest request { title, juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*" + extension,
                                      extension };
    return withDefaultExtension (saveFileChooser (request), extension);
}

bool Zelo::exportProject (const juce::File& source)
{
    const auto chosen = chooseFileToSave ("Export project", projectExtension);
    if (chosen == juce::File())
        return false;
    juce::MemoryBlock bytes;
    if (! source.loadFileAsData (bytes))
        return false;
    return writeFileAtomically (chosen, bytes.getData(), bytes.getSize());
}

bool Zelo::exportAudio (std::function<void (bool)> done)
{
    const auto chosen = chooseFileToSave ("Save audio recording", ".wav");
    if (chosen == juce::File())
    {
        if (done)
            done (false);
        return true;
    }
    std::weak_ptr<Zelo> weak = weak_from_this();
    return project->startBounce (chosen.getFullPathName().toStdString(), [weak, done] (bool rendered, const std::string&) {
        if (auto self = weak.lock())
            self->onBounceFinished (rendered, done);
    });
}

void Zelo::onBounceFinished (bool rendered, const std::function<void (bool)>& done)
{
    if (! rendered)
        ZeLib::logLine ("Failed to bounce project");
    if (done)
        done (rendered);
    project->joinBounce();
}

void Zelo::newProject()
{
    project->newProject();
    project->refreshModules();
}

// ---- recordings

void Zelo::eraseTrackRecording (Track* track)
{
    auto* player = project->getPlayer();
    if (player == nullptr || track == nullptr || track->clip == nullptr || track->clip->events.empty())
        return;
    track->clearPreviousClip();
    if (! player->clearTrackSequence (track->name))
        ZeLib::logLine ("Failed to erase track recording !");
}

void Zelo::undoTrackRecording (Track* track)
{
    auto* player = project->getPlayer();
    if (player == nullptr || track == nullptr || track->previousClip == nullptr)
        return;
    track->setClip (track->previousClip);
    loadClipIntoPlayer (*player, *track);
    track->clearPreviousClip();
}

void Zelo::setTrackClipLength (Track* track, int bars)
{
    auto* player = project->getPlayer();
    if (player == nullptr || track == nullptr)
        return;
    const double beats = 4.0 * juce::jlimit (1, 256, bars);
    // Only the length changes: events after the new end stay in the clip
    // and its undo copy (and so in the file), silent until it is lengthened.
    for (auto* clip : { track->clip.get(), track->previousClip.get() })
        if (clip != nullptr)
            clip->length = beats;
    loadClipIntoPlayer (*player, *track);
}

} // namespace Zelo::Vemo::Data
