/*
 * Turns embedded bytes into icons, module pictures, drawables and fonts. Picture lookups return a
 * pointer and a size without copying; a key with no picture gives empty data, which the create
 * functions turn into a null pointer. Fonts come from a FontFaces object made on first use, which
 * keeps each typeface and its sizes until JUCE shuts down.
 */
#include "GUI/Resources.h"

#include <optional>
#include <unordered_map>

#include "ZeloGuiResources.h"

namespace Zelo::Vemo::GUI
{

namespace
{
EmbeddedData of (const char* data, int size) { return { data, static_cast<size_t> (size) }; }

// In the order of the Icon values.
const EmbeddedData& iconEntry (int index)
{
    using namespace ZeloGuiResources;
    // Rows are found by position alone: the compiler rejects more than iconCount of them but not a
    // misplaced one, which would show the wrong icon.
    static const EmbeddedData table[iconCount] = {
        of (Plus_svg, Plus_svgSize),
        of (Back_svg, Back_svgSize),
        of (Grid_svg, Grid_svgSize),
        of (Duplicate_svg, Duplicate_svgSize),
        of (Close_svg, Close_svgSize),
        of (Dot_svg, Dot_svgSize),
        of (Delete_svg, Delete_svgSize),
        of (Eye_svg, Eye_svgSize),
        of (ProjectFolder_svg, ProjectFolder_svgSize),
        of (Person_svg, Person_svgSize),
        of (Mark_svg, Mark_svgSize),
        of (Metronome_svg, Metronome_svgSize),
        of (Play_svg, Play_svgSize),
        of (MagnetOutline_svg, MagnetOutline_svgSize),
        of (MagnetFilled_svg, MagnetFilled_svgSize),
        of (MoreDots_svg, MoreDots_svgSize),
        of (Pencil_svg, Pencil_svgSize),
        of (Gear_svg, Gear_svgSize),
        of (Share_svg, Share_svgSize),
        of (Pulse_svg, Pulse_svgSize),
        of (Speaker_svg, Speaker_svgSize),
        of (TuningFork_svg, TuningFork_svgSize),
        of (VideoBadge_svg, VideoBadge_svgSize),
        of (Waveform_svg, Waveform_svgSize),
    };
    return table[index];
}

// Counts typefaces made, not fonts handed out: asking for sizes 27 and 20 of the normal face adds
// 1 in total.
int fontBuilds = 0;

// One face: the typeface made once from the embedded file, and one font per
// point height.
class FontFace
{
public:
    FontFace (const char* data, int size)
        : base (juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)))
    {
        ++fontBuilds;
    }

    juce::Font atPointHeight (int size)
    {
        auto found = sizes.find (size);
        if (found != sizes.end())
            return found->second;
        // withPointHeight returns a changed copy, so base stays as it is for other sizes and they
        // share its typeface.
        auto font = base.withPointHeight (static_cast<float> (size));
        sizes.emplace (size, font);
        return font;
    }

private:
    juce::Font base;
    std::unordered_map<int, juce::Font> sizes;
};

// The two faces, each built at its first use. They go when the framework
// shuts down rather than at the very end of the program: the typefaces hold
// framework objects that must not outlive it.
class FontFaces : public juce::DeletedAtShutdown
{
public:
    // Clearing the singleton pointer on deletion keeps it from pointing to the freed object.
    ~FontFaces() override { clearSingletonInstance(); }

    FontFace& bold()
    {
        // The optional starts empty, so the embedded font is loaded on the first request and the
        // face then stays in place with its cached sizes.
        if (! boldFace)
            boldFace.emplace (ZeloGuiResources::InterBold_otf, ZeloGuiResources::InterBold_otfSize);
        return *boldFace;
    }

    FontFace& normal()
    {
        if (! normalFace)
            normalFace.emplace (ZeloGuiResources::InterRegular_otf, ZeloGuiResources::InterRegular_otfSize);
        return *normalFace;
    }

    // This form of getInstance takes no lock, so fonts must be requested from one thread only.
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FontFaces)

private:
    std::optional<FontFace> boldFace, normalFace;
};

JUCE_IMPLEMENT_SINGLETON (FontFaces)
} // namespace

EmbeddedData getIconData (Icon icon)
{
    const auto index = static_cast<int> (icon);
    // A cast can give an Icon a value without a row; it gets empty data instead of a read outside
    // the table.
    if (index < 0 || index >= iconCount)
        return {};
    return iconEntry (index);
}

EmbeddedData getModulePictureData (Data::Module module)
{
    using namespace ZeloGuiResources;
    using Data::Module;
    // For a module without a case, createModulePicture returns null and EmptyViewItem::setModule
    // keeps the picture it had.
    switch (module)
    {
        case Module::Pads: return of (Pads_svg, Pads_svgSize);
        case Module::Lirado: return of (Lirado_svg, Lirado_svgSize);
        case Module::GrandLirado: return of (GrandLirado_svg, GrandLirado_svgSize);
        case Module::Synth: return of (Synth_svg, Synth_svgSize);
        case Module::Tonvex: return of (Tonvex_svg, Tonvex_svgSize);
        case Module::GrandKeyvo: return of (GrandKeyvo_svg, GrandKeyvo_svgSize);
        case Module::VemoKeys: return of (VemoKeys_svg, VemoKeys_svgSize);
        case Module::VemoTonvex: return of (VemoTonvex_svg, VemoTonvex_svgSize);
        case Module::VemoLirado: return of (VemoLirado_svg, VemoLirado_svgSize);
        case Module::VemoPads: return of (VemoPads_svg, VemoPads_svgSize);
        default: return {};
    }
}

EmbeddedData getBoardPictureData() { return of (ZeloGuiResources::Board_svg, ZeloGuiResources::Board_svgSize); }
EmbeddedData getLogoData() { return of (ZeloGuiResources::Logo_png, ZeloGuiResources::Logo_pngSize); }

namespace
{
std::shared_ptr<ZeLib::GUI::SVGComponent> componentShowing (EmbeddedData data)
{
    // Null rather than a blank component, so a caller can tell that there is no picture.
    if (data.data == nullptr)
        return {};
    auto component = std::make_shared<ZeLib::GUI::SVGComponent>();
    component->setImageData (data.data, data.size);
    return component;
}
} // namespace

std::shared_ptr<ZeLib::GUI::SVGComponent> createIcon (Icon icon) { return componentShowing (getIconData (icon)); }

std::shared_ptr<ZeLib::GUI::SVGComponent> createModulePicture (Data::Module module)
{
    return componentShowing (getModulePictureData (module));
}

std::unique_ptr<juce::Drawable> createDrawable (EmbeddedData data)
{
    // Null also comes back when JUCE cannot read the bytes as an image, so callers check the
    // result, as PlaySourceButton does with its play icon.
    if (data.data == nullptr || data.size == 0)
        return nullptr;
    return juce::Drawable::createFromImageData (data.data, data.size);
}

// The font is returned by value, so a caller can change its own without touching the cached one.
juce::Font getBoldFont (int size) { return FontFaces::getInstance()->bold().atPointHeight (size); }

juce::Font getNormalFont (int size) { return FontFaces::getInstance()->normal().atPointHeight (size); }

int fontFaceBuildCount() { return fontBuilds; }

} // namespace Zelo::Vemo::GUI
