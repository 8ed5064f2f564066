#pragma once

// The data root: the one object through which the application shell and the
// views reach the model. It owns the project, the two audio device callbacks
// and the workspace, and carries the operations on project files and on a
// track's recording.
//
// Message thread only, apart from the audio callbacks (see PlayProcessing.h).
// Shutdown: the application removes both callbacks from its audio device
// manager before it lets the data root go; the data root then empties the
// player callback before the project (and with it the player) goes, and the
// project before the callbacks.
//
// Make it with std::make_shared.

#include <functional>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>

#include "Data/PlayProcessing.h"
#include "Data/Project.h"
#include "Data/Workspace.h"

namespace Zelo::Vemo::Data
{

// What the save dialog is asked for; the answer is the chosen file, or the
// empty file when the user dismissed the dialog.
struct SaveDialogRequest
{
    juce::String title;
    juce::File startFolder;
    juce::String filePattern;
    // Added to a chosen name that has no extension (".wav").
    juce::String defaultExtension;
};
using SaveFileChooser = std::function<juce::File (const SaveDialogRequest&)>;

// The framework's native save dialog, asking before it overwrites a file,
// the file of the typed name with the default extension added included.
juce::File showNativeSaveDialog (const SaveDialogRequest& request);

// The file with the extension added when its name has none; the file as it
// is otherwise (and the empty file for the empty file).
juce::File withDefaultExtension (const juce::File& file, const juce::String& extension);

class Zelo : public std::enable_shared_from_this<Zelo>
{
public:
    Zelo();
    // The project's device manager with these options (tests scan on demand).
    explicit Zelo (const HW::MidiDeviceManager::Options& deviceOptions);
    ~Zelo();

    Zelo (const Zelo&) = delete;
    Zelo& operator= (const Zelo&) = delete;

    // Starts the player and hands it to the player callback.
    void initPlayer();

    std::shared_ptr<Project> getProject() const { return project; }
    std::shared_ptr<PlayProcessing> getPlayProcessing() const { return playProcessing; }
    std::shared_ptr<PreviewPlayProcessing> getPreviewPlayProcessing() const { return previewPlayProcessing; }
    std::shared_ptr<Workspace> getWorkspace() const { return workspace; }

    // ---- project files
    bool loadProject (const juce::File& file, bool userProject, std::function<void (bool)> tracksLoaded);
    bool writeProject (const juce::File& file);
    bool saveProject();
    void renameProject (const std::string& newName);
    bool exportProject (const juce::File& source);
    bool exportAudio (std::function<void (bool)> done);
    void newProject();

    // ---- recordings
    void eraseTrackRecording (Track* track);
    void undoTrackRecording (Track* track);
    void setTrackClipLength (Track* track, int bars);

    // The dialog behind exportProject and exportAudio; tests give their own.
    void setSaveFileChooser (SaveFileChooser chooser) { saveFileChooser = std::move (chooser); }

private:
    void onBounceFinished (bool rendered, const std::function<void (bool)>& done);
    // Asks the dialog for a file of that extension, starting in the home
    // folder; the extension is added to a chosen name that has none.
    juce::File chooseFileToSave (const juce::String& title, const juce::String& extension) const;

    std::shared_ptr<Project> project;
    std::shared_ptr<PlayProcessing> playProcessing;
    std::shared_ptr<PreviewPlayProcessing> previewPlayProcessing;
    std::shared_ptr<Workspace> workspace;
    SaveFileChooser saveFileChooser = showNativeSaveDialog;
};

} // namespace Zelo::Vemo::Data
