/*
 * Turns a track into its saved payload and back, keeps both ends of a template link in step, and
 * swaps clips. On reading, expectedKeys lists what a version must hold, readChunk checks the
 * payload against it, and only then does applyProperty convert the values one by one, so it relies
 * on their kinds. The two writers put out the same ten keys in the same order. A new key therefore
 * needs a change in expectedKeys, applyProperty, writeChunk and writeJson together.
 */
#include "Data/Track.h"

#include "Data/SafeNames.h"
#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data
{

namespace
{
using ZeLib::PropertyKind;

const juce::Identifier optionsKey { "options" };
const juce::Identifier clipKey { "clip" };
const juce::Identifier quantizationDivKey { "quantizationDiv" };
const juce::Identifier quantizationLevelKey { "quantizationLevel" };
const juce::Identifier colorKey { "color" };
const juce::Identifier instrumentKey { "instrument" };
const juce::Identifier lockedKey { "locked" };
const juce::Identifier nameKey { "name" };
const juce::Identifier typeKey { "type" };
const juce::Identifier volumeKey { "volume" };

// Each version adds to the one before: 7 keys at version 0, 8 at version 1, 10 from version 2 on.
// A field whose key an older version lacks keeps its value, so quantizationDiv stays 4 on a fresh
// track.
std::vector<ZeLib::PropertySpec> expectedKeys (int version)
{
    std::vector<ZeLib::PropertySpec> specs {
        { clipKey, PropertyKind::Object },       { colorKey, PropertyKind::Int },  { instrumentKey, PropertyKind::String },
        { lockedKey, PropertyKind::Bool },       { nameKey, PropertyKind::String }, { typeKey, PropertyKind::Int },
        { volumeKey, PropertyKind::Double },
    };
    if (version >= 1)
        specs.push_back ({ optionsKey, PropertyKind::Object });
    if (version >= 2)
    {
        specs.push_back ({ quantizationDivKey, PropertyKind::Int });
        specs.push_back ({ quantizationLevelKey, PropertyKind::Double });
    }
    return specs;
}

bool isPlainName (const char* what, const std::string& value)
{
    if (isSafeFileName (value))
        return true;
    ZeLib::log ("ERROR: Refusing track {} \"{}\": not a plain file name", what, value);
    return false;
}
} // namespace

// Four beats to a bar, as in setTrackClipLength: 8 bars give 32. The two clips are separate
// objects, and previousClip stays null, which means there is nothing to undo.
Track::Track (int clipLengthBars)
    : clip (std::make_shared<Clip> (4 * clipLengthBars)), quantizedClip (std::make_shared<Clip> (4 * clipLengthBars))
{
}

std::map<std::string, std::string> Track::getInstrumentData() const
{
    auto data = presetOptions;
    // With preset {a:1, b:2} and user {b:3, c:4} the result is {a:1, b:3, c:4}; presetOptions
    // itself is not changed.
    for (const auto& [key, value] : userOptions)
        data[key] = value;
    return data;
}

void Track::link (const std::shared_ptr<Track>& other)
{
    if (other == nullptr)
        return;

    // This stays empty until a shared pointer owns the track, so link cannot be called from the
    // constructor.
    auto self = weak_from_this();
    if (self.expired())
        throw std::bad_weak_ptr();

    // A track has one template and one derived track: relinking first
    // releases the partners either side had, so none keeps a stale link.
    if (auto oldTemplate = templateTrack.lock(); oldTemplate != nullptr && oldTemplate != other)
        if (oldTemplate->derivedTrack.lock().get() == this)
            oldTemplate->derivedTrack.reset();
    // If B is derived from A and C now links to A, B loses its template here. When B links to A
    // again, the test against this leaves B alone.
    if (auto oldDerived = other->derivedTrack.lock(); oldDerived != nullptr && oldDerived.get() != this)
        if (oldDerived->templateTrack.lock() == other)
            oldDerived->templateTrack.reset();

    templateTrack = other;
    other->derivedTrack = self;
}

void Track::unlink()
{
    // The partner's pointer is cleared only while it still leads back here; the link fields are
    // public and it may already belong to another track.
    if (auto partner = templateTrack.lock())
        if (partner->derivedTrack.lock().get() == this)
            partner->derivedTrack.reset();
    if (auto partner = derivedTrack.lock())
        if (partner->templateTrack.lock().get() == this)
            partner->templateTrack.reset();
    // These go last, because the partners above are reached through them.
    templateTrack.reset();
    derivedTrack.reset();
}

std::shared_ptr<Track> Track::linkedTrack() const
{
    if (auto partner = templateTrack.lock())
        return partner;
    return derivedTrack.lock();
}

void Track::setClip (std::shared_ptr<Clip> newClip)
{
    if (newClip == nullptr)
    {
        ZeLib::log ("Cannot set uninitialized clip");
        return;
    }
    // Compares contents, not pointers: an equal clip in another object is not taken over.
    if (clip != nullptr && *newClip == *clip)
        return;
    // Going from A to B to C keeps A until clearPreviousClip. Undo passes previousClip itself in
    // here, and since it is set, the clip being undone does not replace it.
    if (previousClip == nullptr)
        previousClip = clip;
    clip = std::move (newClip);
}

void Track::setQuantizedClip (std::shared_ptr<Clip> newClip)
{
    if (newClip == nullptr)
    {
        ZeLib::log ("Cannot set uninitialized clip");
        return;
    }
    // Unlike setClip this keeps no undo copy and does not compare.
    quantizedClip = std::move (newClip);
}

bool Track::readChunk (const juce::var& payload, int version)
{
    auto* object = payload.getDynamicObject();
    if (object == nullptr || payload.isArray())
        return false;
    const auto& properties = object->getProperties();
    if (! ZeLib::checkProperties (expectedKeys (version), properties))
        return false;

    // Values are applied in the payload's own order, so that order decides which fields have
    // changed when a later one fails.
    for (const auto& property : properties)
        if (! applyProperty (property.name, property.value))
            return false;
    return true;
}

bool Track::applyProperty (const juce::Identifier& key, const juce::var& value)
{
    if (key == optionsKey)
    {
        // Needs no null test, since checkProperties has already required an object here. The
        // options are merged into userOptions: keys it already held and the payload lacks remain.
        for (const auto& option : value.getDynamicObject()->getProperties())
        {
            if (! option.value.isString())
                return false;
            userOptions[option.name.toString().toStdString()] = option.value.toString().toStdString();
        }
    }
    else if (key == clipKey)
    {
        auto read = std::make_shared<Clip>();
        if (! read->readChunk (value))
            return false;
        // Set directly, not through setClip, so that loading makes no undo copy.
        clip = std::move (read);
    }
    else if (key == quantizationDivKey)
    {
        quantizationDiv = static_cast<int> (value);
    }
    else if (key == quantizationLevelKey)
    {
        quantizationLevel = static_cast<float> (static_cast<double> (value));
    }
    else if (key == colorKey)
    {
        const int index = value;
        // Tested as an int before the cast, so a number outside the range never becomes a colour.
        if (index < firstModuleColorValue || index > lastModuleColorValue)
            return false;
        colour = static_cast<ModuleColor> (index);
    }
    else if (key == instrumentKey)
    {
        const auto text = value.toString().toStdString();
        if (! isPlainName ("instrument", text))
            return false;
        instrument = text;
    }
    else if (key == lockedKey)
    {
        locked = static_cast<bool> (value);
    }
    else if (key == nameKey)
    {
        const auto text = value.toString().toStdString();
        if (! isPlainName ("name", text))
            return false;
        name = text;
    }
    else if (key == typeKey)
    {
        const int type = value;
        if (type < firstModuleValue || type > lastModuleValue)
            return false;
        moduleType = static_cast<Module> (type);
    }
    else if (key == volumeKey)
    {
        const double level = value;
        // Written as a negated range so that NaN is refused too: every comparison with NaN is
        // false. Both 0 and 1 are accepted.
        if (! (level >= 0.0 && level <= 1.0))
            return false;
        volume = static_cast<float> (level);
    }
    // A key without a branch also ends here and counts as read, so one added only to expectedKeys
    // would be dropped without a line.
    return true;
}

juce::var Track::writeChunk() const
{
    // The var built from this pointer below takes ownership through the reference count.
    auto* options = new juce::DynamicObject();
    for (const auto& [key, value] : userOptions)
        options->setProperty (juce::Identifier (juce::String::fromUTF8 (key.c_str())), juce::String::fromUTF8 (value.c_str()));

    auto* object = new juce::DynamicObject();
    object->setProperty (optionsKey, juce::var (options));
    // The clip key is required at every version, so a track without a clip writes a default one.
    object->setProperty (clipKey, clip != nullptr ? clip->writeChunk() : Clip().writeChunk());
    object->setProperty (quantizationDivKey, quantizationDiv);
    // Widening to double is exact: 0.8f goes out as about 0.8000000119 and reads back as the same
    // float.
    object->setProperty (quantizationLevelKey, static_cast<double> (quantizationLevel));
    object->setProperty (colorKey, static_cast<int> (colour));
    object->setProperty (instrumentKey, juce::String::fromUTF8 (instrument.c_str()));
    object->setProperty (lockedKey, locked);
    object->setProperty (nameKey, juce::String::fromUTF8 (name.c_str()));
    object->setProperty (typeKey, static_cast<int> (moduleType));
    object->setProperty (volumeKey, static_cast<double> (volume));
    return juce::var (object);
}

void Track::writeJson (ZeLib::JsonTextWriter& writer) const
{
    writer.beginObject();
    writer.key (optionsKey);
    writer.beginObject();
    // The map gives its keys sorted, the order in which writeChunk inserts them.
    for (const auto& [key, value] : userOptions)
    {
        writer.key (key);
        writer.value (value);
    }
    writer.endObject();
    writer.key (clipKey);
    if (clip != nullptr)
        clip->writeJson (writer);
    else
        Clip().writeJson (writer);
    writer.key (quantizationDivKey);
    writer.value (static_cast<int> (quantizationDiv));
    writer.key (quantizationLevelKey);
    writer.value (static_cast<double> (quantizationLevel));
    writer.key (colorKey);
    writer.value (static_cast<int> (colour));
    writer.key (instrumentKey);
    writer.value (instrument);
    writer.key (lockedKey);
    writer.value (locked);
    writer.key (nameKey);
    writer.value (name);
    writer.key (typeKey);
    writer.value (static_cast<int> (moduleType));
    writer.key (volumeKey);
    writer.value (static_cast<double> (volume));
    writer.endObject();
}

int64_t findTrackIndex (const std::vector<std::shared_ptr<Track>>& tracks, const std::string& name)
{
    // Null entries are skipped but still counted: in {null, "Bass", "Bass"} the name "Bass" gives
    // 1.
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i] != nullptr && tracks[i]->name == name)
            return static_cast<int64_t> (i);
    return -1;
}

} // namespace Zelo::Vemo::Data
