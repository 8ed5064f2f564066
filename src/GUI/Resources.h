#pragma once

// The pictures and fonts compiled into the program: 24 white icons, the
// pictures of the modules that have one, the dialogs' board picture and logo,
// and the two faces of the user-interface typeface. Views take icons, module
// pictures and fonts from here only. Message thread only (the font caches have
// no lock).

#include <cstddef>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "HW/ModuleTypes.h"
#include "ZeLib/GUI/SVGComponent.h"

namespace Zelo::Vemo::GUI
{

// Bytes inside the program image; never freed. A null pointer and size 0
// stand for "none".
struct EmbeddedData
{
    const void* data = nullptr;
    size_t size = 0;
};

enum class Icon : int
{
    Plus = 0,
    Back,
    Grid,
    Duplicate,
    Close,
    Dot,
    Delete,
    Eye,
    ProjectFolder,
    Person,
    Mark,
    Metronome,
    Play,
    MagnetOutline,
    MagnetFilled,
    MoreDots,
    Pencil,
    Gear,
    Share,
    Pulse,
    Speaker,
    TuningFork,
    VideoBadge,
    Waveform
};

constexpr int iconCount = 24;

// The icon's SVG text; none for a value outside 0 to 23.
EmbeddedData getIconData (Icon icon);
// The picture of a module type; none for a type without picture.
EmbeddedData getModulePictureData (Data::Module module);

// The board seen from above (SVG, 499 x 183) and the maker's logo (PNG).
EmbeddedData getBoardPictureData();
EmbeddedData getLogoData();

// A new SVG component showing the icon or picture; empty for a value without
// one. Each call parses the drawing anew.
std::shared_ptr<ZeLib::GUI::SVGComponent> createIcon (Icon icon);
std::shared_ptr<ZeLib::GUI::SVGComponent> createModulePicture (Data::Module module);

// A new drawable of the data (SVG or image); null when it does not decode.
std::unique_ptr<juce::Drawable> createDrawable (EmbeddedData data);

// The bold (700) and regular (400) faces at a point height of size. Each face
// is built once while the framework runs, each size once per face.
juce::Font getBoldFont (int size);
juce::Font getNormalFont (int size);

// How many times a face was built from its data (for the tests of the cache).
int fontFaceBuildCount();

} // namespace Zelo::Vemo::GUI
