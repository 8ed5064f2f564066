// Writes the demo content beside the factory instruments, at build time:
// the factory projects in "Projects" (drums, a bass line and chords, written
// by the project's own writer with factory instruments only), and in
// "ArtistPacks" a catalogue of one pack with its pictures, its audio previews
// (rendered by the project's own bounce) and its bundle archive of projects,
// presets and samples.
//
// Usage: zelo_make_demo_content <absolute resources folder>, after the
// factory content has been written there.

#include <array>
#include <cstdio>
#include <map>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Data/ContentFolders.h"
#include "Data/Pads/PadTables.h"
#include "Data/SafeFileWriter.h"
#include "Data/Zelo.h"
#include "HW/Midi/VirtualMidiBackend.h"
#include "Player/TaggedMidiMessage.h"

namespace Zelo::Vemo::Data::Content
{
namespace
{
using Bytes = std::vector<uint8_t>;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// One track of a demo song: its module, instrument, module options and notes
// (beat, note, length in beats, velocity, MIDI channel), looping over the
// clip. Every note lies on the module's playing surface at octave 0 with
// those options, so the surface shows where each one is played.
struct Note
{
    double beat;
    int note;
    double length;
    int velocity;
    int channel = 1;
};

struct DemoTrack
{
    Module type;
    std::string instrument;
    int colour;
    float volume;
    std::vector<Note> notes;
    std::map<std::string, std::string> options = {};
};

struct DemoSong
{
    std::string name;
    float bpm;
    int bars;
    std::vector<DemoTrack> tracks;
};

std::vector<Note> drumPattern (int bars, bool busy)
{
    // General MIDI drum notes: kick 36, snare 38, closed hat 42.
    std::vector<Note> notes;
    for (int bar = 0; bar < bars; ++bar)
    {
        const double start = 4.0 * bar;
        for (double beat : { 0.0, 2.0 })
            notes.push_back ({ start + beat, 36, 0.25, 120 });
        if (busy)
            notes.push_back ({ start + 2.5, 36, 0.25, 100 });
        for (double beat : { 1.0, 3.0 })
            notes.push_back ({ start + beat, 38, 0.25, 110 });
        for (int eighth = 0; eighth < 8; ++eighth)
            notes.push_back ({ start + 0.5 * eighth, 42, 0.2, eighth % 2 == 0 ? 90 : 60 });
    }
    return notes;
}

std::vector<Note> bassLine (int bars, const std::vector<int>& roots)
{
    std::vector<Note> notes;
    for (int bar = 0; bar < bars; ++bar)
    {
        const int root = roots[(size_t) bar % roots.size()];
        const double start = 4.0 * bar;
        notes.push_back ({ start, root, 1.5, 110 });
        notes.push_back ({ start + 1.5, root, 0.5, 90 });
        notes.push_back ({ start + 2.0, root + 7, 1.0, 100 });
        notes.push_back ({ start + 3.0, root + 12, 0.75, 95 });
    }
    return notes;
}

std::vector<Note> chords (int bars, const std::vector<std::vector<int>>& progression)
{
    std::vector<Note> notes;
    for (int bar = 0; bar < bars; ++bar)
    {
        const auto& chord = progression[(size_t) bar % progression.size()];
        for (double beat : { 0.0, 2.0 })
            for (int note : chord)
                notes.push_back ({ 4.0 * bar + beat, note, 1.75, 85 });
    }
    return notes;
}

// The strings of the guitar module (standard tuning, as the module has it
// without a tuning option) each play eight frets, each on its own channel
// (string 1, the lowest, on channel 1). Every note goes to the lowest string
// that can play it and is not sounding then, as a player's hand would take
// it; a chord thus spreads over several strings.
std::vector<Note> onGuitarStrings (std::vector<Note> notes)
{
    const auto& strings = standardTuningNotes();
    constexpr int frets = 8;
    std::vector<double> freeFrom (strings.size(), -1.0);
    std::stable_sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b) { return a.beat < b.beat; });
    for (auto& note : notes)
    {
        for (size_t string = 0; string < strings.size(); ++string)
        {
            if (note.note < strings[string] || note.note >= strings[string] + frets || freeFrom[string] > note.beat)
                continue;
            note.channel = static_cast<int> (string) + 1;
            freeFrom[string] = note.beat + note.length;
            break;
        }
    }
    return notes;
}

// The Tonvex keys in C major from C3 (the module's scale and root options):
// seventeen keys from note 48 to 76.
const std::map<std::string, std::string> tonvexInCMajor { { "scale", "majorionien" }, { "rootNote", "c" } };

// A clip as the track's filter records it from the module: each message
// followed by its tagged twin, whose id counts the note-offs the filter had
// passed on that message's channel before it. A note-on and the note-off
// that ends it then carry the same id when the channel's notes do not
// overlap, which is how the playing surface tells one finger from another.
std::shared_ptr<Clip> recordedClip (const std::vector<Note>& notes, int lengthInBeats)
{
    struct Timed
    {
        double beat;
        juce::MidiMessage message;
    };
    std::vector<Timed> played;
    for (const auto& note : notes)
    {
        played.push_back ({ note.beat, juce::MidiMessage::noteOn (note.channel, note.note, static_cast<juce::uint8> (note.velocity)) });
        played.push_back ({ note.beat + note.length, juce::MidiMessage::noteOff (note.channel, note.note) });
    }
    // A note-off and a note-on at the same time come in that order (the
    // note-offs were added after their note-ons, so sort them first).
    std::stable_sort (played.begin(), played.end(), [] (const Timed& a, const Timed& b) {
        if (a.beat != b.beat)
            return a.beat < b.beat;
        return a.message.isNoteOff() && ! b.message.isNoteOff();
    });

    auto clip = std::make_shared<Clip> (lengthInBeats);
    std::array<int32_t, 17> counters {}; // 0: system messages, 1-16: channels
    for (const auto& [beat, message] : played)
    {
        const auto* bytes = message.getRawData();
        auto& counter = counters[static_cast<size_t> (Player::channelOfStatus (bytes[0]))];
        const auto twin = Player::encodeTaggedMidiMessage ({ counter, message });
        clip->addEvent (beat, { bytes, bytes + message.getRawDataSize() });
        clip->addEvent (beat, { twin.getRawData(), twin.getRawData() + twin.getRawDataSize() });
        if (message.isNoteOff())
            ++counter;
    }
    return clip;
}

std::vector<DemoSong> factorySongs()
{
    return {
        { "Demo Groove", 96.0f, 4,
          { { Module::VemoPads, "Hip Hop", 1, 0.5f, drumPattern (4, false) },
            { Module::VemoTonvex, "Synth Wave", 2, 0.5f, bassLine (4, { 48, 48, 53, 55 }), tonvexInCMajor },
            { Module::VemoKeys, "Synth Pluck", 6, 0.55f, chords (4, { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } }) } } },
        { "Demo Drive", 124.0f, 4,
          { { Module::VemoPads, "Hip Hop", 13, 0.45f, drumPattern (4, true) },
            { Module::VemoLirado, "Guitar Clean", 7, 0.9f, onGuitarStrings (bassLine (4, { 40, 40, 45, 47 })) },
            { Module::VemoKeys, "Synth Pluck", 9, 0.45f, chords (4, { { 64, 67, 71 }, { 62, 66, 69 }, { 60, 64, 67 }, { 62, 66, 69 } }) } } },
        { "Demo Night", 84.0f, 4,
          { { Module::VemoPads, "Hip Hop", 4, 0.5f, drumPattern (4, false) },
            { Module::VemoTonvex, "Synth Wave", 10, 0.5f, bassLine (4, { 57, 57, 53, 55 }), tonvexInCMajor },
            { Module::VemoLirado, "Guitar Clean", 5, 0.4f,
              onGuitarStrings (chords (4, { { 57, 60, 64 }, { 53, 57, 60 }, { 48, 52, 55 }, { 55, 59, 62 } })) } } },
    };
}

class DemoWriter
{
public:
    explicit DemoWriter (const juce::File& resourcesToUse) : resources (resourcesToUse)
    {
        HW::MidiDeviceManager::Options options;
        options.startPolling = false;
        root = std::make_shared<Zelo> (options);
        root->initPlayer();
        if (auto* player = root->getProject()->getPlayer())
            player->prepare ({ sampleRate, blockSize });
    }

    ~DemoWriter()
    {
        root.reset();
        drain();
    }

    bool ready() const { return root->getProject()->isPlayerReady(); }

    bool makeSong (const DemoSong& song)
    {
        auto& project = *root->getProject();
        root->newProject();
        project.setBpm (song.bpm);
        project.getPlayer()->setClipDefaultLength (song.bars);
        for (const auto& demo : song.tracks)
        {
            auto track = project.addTrack (-1, project.makeUniqueTrackName (demo.type), nullptr, {}, demo.instrument, demo.options, {}, demo.type,
                                           static_cast<ModuleColor> (demo.colour), nullptr, {}, -1, demo.volume);
            size_t index = 0;
            if (! project.getTrackIndex (track, index) || project.isMissingInstrument (*track))
            {
                std::fprintf (stderr, "The factory content has no %s for %s\n", demo.instrument.c_str(), song.name.c_str());
                return false;
            }
            track->setClip (recordedClip (demo.notes, 4 * song.bars));
            track->clearPreviousClip();
            // Not armed and no module: the song plays its clips, and a
            // plugged module of a track's kind takes the track over.
            track->enabled = false;
            track->armed = false;
            project.getPlayer()->setTrackArmed (track->name, false);
            loadClipIntoPlayer (*project.getPlayer(), *track);
        }
        project.name = song.name;
        return true;
    }

    bool writeSong (const juce::File& file) { return root->writeProject (file); }

    // Renders the current song into a WAV file through the project's bounce.
    bool bounce (const juce::File& wav)
    {
        bool finished = false, rendered = false;
        if (! root->getProject()->startBounce (wav.getFullPathName().toStdString(), [&] (bool ok, const std::string&) {
                finished = true;
                rendered = ok;
            }))
            return false;
        for (int i = 0; i < 6000 && ! finished; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        root->getProject()->joinBounce();
        return finished && rendered;
    }

private:
    static void drain()
    {
        for (int i = 0; i < 4; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    juce::File resources;
    std::shared_ptr<Zelo> root;
};

// A picture of the pack: a gradient in its colour with rings, drawn here.
bool writePicture (const juce::File& file, juce::Colour colour, int seed)
{
    juce::Image image (juce::Image::ARGB, 256, 256, true);
    {
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, colour.darker (0.8f), 256.0f, 256.0f, false));
        g.fillAll();
        for (int ring = 0; ring < 6; ++ring)
        {
            const float radius = 20.0f + 18.0f * (float) ring + 4.0f * (float) seed;
            g.setColour (juce::Colours::white.withAlpha (0.15f + 0.1f * (float) (ring % 3)));
            g.drawEllipse (128.0f - radius, 128.0f - radius, 2.0f * radius, 2.0f * radius, 3.0f);
        }
    }
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, bytes) && writeFileAtomically (file, bytes.getData(), bytes.getDataSize());
}

juce::String catalogueText (const juce::String& packName)
{
    auto* preset1 = new juce::DynamicObject();
    preset1->setProperty ("type", static_cast<int> (Module::VemoKeys));
    preset1->setProperty ("color", 9);
    preset1->setProperty ("name", "Night Pluck");
    preset1->setProperty ("audioPreviewFile", "night_pluck.wav");
    auto* preset2 = new juce::DynamicObject();
    preset2->setProperty ("type", static_cast<int> (Module::VemoPads));
    preset2->setProperty ("color", 4);
    preset2->setProperty ("name", "Night Kit");
    preset2->setProperty ("audioPreviewFile", "night_kit.wav");

    auto* full = new juce::DynamicObject();
    full->setProperty ("versionName", "Full song");
    full->setProperty ("destination", "Night Drive.zproj");
    auto* drums = new juce::DynamicObject();
    // The version buttons are narrow: one short word each.
    drums->setProperty ("versionName", "Rhythm");
    drums->setProperty ("destination", "Night Drive Rhythm.zproj");

    auto* pack = new juce::DynamicObject();
    pack->setProperty ("id", 1);
    pack->setProperty ("identifier", "com.zelo.vemo.nightdrive");
    pack->setProperty ("artistName", "The Zelo Session Band");
    pack->setProperty ("description", "A slow night ride: a soft kit, a round bass and plucked chords.");
    pack->setProperty ("songName", "Night Drive");
    pack->setProperty ("year", "2026");
    pack->setProperty ("versionsLabel", "Versions");
    pack->setProperty ("name", packName);
    pack->setProperty ("artistImageFile", "zelo_session_band.png");
    pack->setProperty ("bundleZipName", "night_drive.zip");
    pack->setProperty ("assetsFile", "night_drive.assets");
    pack->setProperty ("coverImageFile", "night_drive.png");
    pack->setProperty ("audioPreviewFile", "night_drive.wav");
    pack->setProperty ("color", "FF0076CC");
    pack->setProperty ("presets", juce::Array<juce::var> { juce::var (preset1), juce::var (preset2) });
    pack->setProperty ("versions", juce::Array<juce::var> { juce::var (full), juce::var (drums) });
    return juce::JSON::toString (juce::Array<juce::var> { juce::var (pack) });
}

// The pack's instruments: factory presets under the pack's own names (they
// use the factory sounds, found through the factory location).
bool writePackPreset (const juce::File& factoryPresets, const juce::File& folder, const char* from, const char* to)
{
    const auto source = factoryPresets.getChildFile (juce::String (from) + ".preset");
    juce::MemoryBlock bytes;
    return source.loadFileAsData (bytes) && writeFileAtomically (folder.getChildFile (juce::String (to) + ".preset"), bytes.getData(), bytes.getSize());
}

bool addFolderToZip (juce::ZipFile::Builder& builder, const juce::File& folder, const juce::String& prefix)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
        builder.addFile (file, 6, prefix + file.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));
    return true;
}

int run (const juce::File& resources)
{
    // The factory content is found where the application finds it; nothing
    // of the user's folders is touched.
    App::FolderRoots::setApplicationFile (resources.getSiblingFile ("ZeloVemo"));
    const auto scratch = juce::File::createTempFile ("zelo-demo");
    scratch.createDirectory();
    App::FolderRoots::setApplicationDataFolder (scratch);
    App::FolderRoots::setMusicFolder (scratch);
    HW::setMidiBackend (std::make_shared<HW::VirtualMidiBackend>());

    const auto projects = resources.getChildFile ("Projects");
    const auto packs = resources.getChildFile ("ArtistPacks");
    projects.deleteRecursively();
    packs.deleteRecursively();
    if (! projects.createDirectory() || ! packs.createDirectory())
        return 1;

    int result = 0;
    {
        DemoWriter writer (resources);
        if (! writer.ready())
        {
            std::fprintf (stderr, "The player did not start\n");
            return 1;
        }

        for (const auto& song : factorySongs())
        {
            if (! writer.makeSong (song) || ! writer.writeSong (projects.getChildFile (juce::String (song.name) + ".zproj")))
            {
                std::fprintf (stderr, "Couldn't write %s\n", song.name.c_str());
                return 1;
            }
        }

        // The pack: its song in two versions, its previews and its bundle.
        const juce::String packName = "Night Drive";
        const auto bundle = juce::File::createTempFile ("zelo-pack");
        const auto bundleProjects = bundle.getChildFile ("Projects");
        const auto bundlePresets = bundle.getChildFile ("Presets");
        const auto bundleSamples = bundle.getChildFile ("Samples");
        bundleProjects.createDirectory();
        bundlePresets.createDirectory();
        bundleSamples.createDirectory();
        const auto previews = packs.getChildFile ("audio_previews").getChildFile (packName);
        previews.createDirectory();

        auto night = factorySongs()[2];
        night.name = "Night Drive";
        auto rhythm = night;
        rhythm.name = "Night Drive Rhythm";
        rhythm.tracks.pop_back();
        DemoSong pluck { "Night Pluck", night.bpm, 2, { { Module::VemoKeys, "Synth Pluck", 9, 0.8f, chords (2, { { 57, 60, 64 }, { 53, 57, 60 } }) } } };
        DemoSong kit { "Night Kit", night.bpm, 2, { { Module::VemoPads, "Hip Hop", 4, 0.9f, drumPattern (2, true) } } };

        bool ok = writer.makeSong (night) && writer.writeSong (bundleProjects.getChildFile ("Night Drive.zproj"))
               && writer.bounce (previews.getChildFile ("night_drive.wav"))
               && writer.makeSong (rhythm) && writer.writeSong (bundleProjects.getChildFile ("Night Drive Rhythm.zproj"))
               && writer.makeSong (pluck) && writer.bounce (previews.getChildFile ("night_pluck.wav"))
               && writer.makeSong (kit) && writer.bounce (previews.getChildFile ("night_kit.wav"));

        const auto factoryPresets = resources.getChildFile ("Presets");
        ok = ok && writePackPreset (factoryPresets, bundlePresets, "VemoKeys-SynthPluck", "VemoKeys-NightPluck")
                && writePackPreset (factoryPresets, bundlePresets, "VemoPads-HipHop", "VemoPads-NightKit");
        const auto samples = resources.getChildFile ("Samples").findChildFiles (juce::File::findFiles, false, "*.wav");
        ok = ok && ! samples.isEmpty() && samples[0].copyFileTo (bundleSamples.getChildFile ("night_" + samples[0].getFileName()));

        const auto colour = juce::Colour (0xFF0076CC);
        const auto covers = packs.getChildFile ("song_images");
        const auto artists = packs.getChildFile ("artist_images");
        ok = ok && covers.createDirectory() && artists.createDirectory()
             && writePicture (covers.getChildFile ("night_drive.png"), colour, 0)
             && writePicture (artists.getChildFile ("zelo_session_band.png"), colour.withRotatedHue (0.3f), 2);

        if (ok)
        {
            juce::ZipFile::Builder builder;
            addFolderToZip (builder, bundle, {});
            const auto zip = packs.getChildFile ("artistpacks_products_temp").getChildFile ("night_drive.zip");
            zip.getParentDirectory().createDirectory();
            juce::MemoryOutputStream zipped;
            ok = builder.writeToStream (zipped, nullptr) && writeFileAtomically (zip, zipped.getData(), zipped.getDataSize());
        }
        ok = ok && writeFileAtomically (packs.getChildFile ("ArtistPacksList.json"), catalogueText (packName));
        bundle.deleteRecursively();
        if (! ok)
        {
            std::fprintf (stderr, "Couldn't write the artist pack\n");
            result = 1;
        }
    }
    scratch.deleteRecursively();
    return result;
}

} // namespace
} // namespace Zelo::Vemo::Data::Content

int main (int argc, char** argv)
{
    if (argc != 2 || ! juce::File::isAbsolutePath (argv[1]))
    {
        std::fprintf (stderr, "usage: zelo_make_demo_content <absolute resources folder>\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI framework;
    return Zelo::Vemo::Data::Content::run (juce::File (argv[1]));
}
