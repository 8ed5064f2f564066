// Writes the three firmware images that the application carries, as a C++
// source of byte arrays.
//
//     zelo_make_firmware_images <output.cpp>
//         Test images: deterministic, a version header and firmware
//         information block holding the image's version, then pseudo-random
//         firmware data from a fixed seed per generation. They are marked as
//         test images, so the program sends them to the simulated board only.
//
//     zelo_make_firmware_images --from <folder> <output.cpp>
//         The real images, read from firmware-main.bin, firmware-fw4.bin and
//         firmware-fw5.bin in the folder. Each must have its generation's size
//         and a version header with a version (major x 100 + minor and patch
//         both above 0); anything else fails the build.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "HW/Firmware/FirmwareImageLayout.h"

namespace
{
using namespace Zelo::Vemo::HW::FirmwareLayout;

struct ImageSpec
{
    const char* symbol;
    const char* fileName; // of a supplied real image
    size_t size;
    uint32_t major, minor, patch;
    uint32_t seed;
};

void putLittleEndian32 (std::vector<uint8_t>& image, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        image[at + i] = static_cast<uint8_t> (value >> (8 * i));
}

std::vector<uint8_t> makeImage (const ImageSpec& spec)
{
    std::vector<uint8_t> image (spec.size);
    for (auto block : { versionHeaderOffset, informationOffset })
    {
        putLittleEndian32 (image, block, spec.major * 100 + spec.minor);
        putLittleEndian32 (image, block + 4, spec.patch);
    }

    // xorshift32: every byte value occurs, top bits included, so the upload
    // exercises the whole 7-bit group encoding.
    uint32_t state = spec.seed;
    for (size_t i = dataOffset; i < image.size(); ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image[i] = static_cast<uint8_t> (state >> 24);
    }
    return image;
}

// A supplied image, or nothing (with the reason on the error stream).
std::optional<std::vector<uint8_t>> readImage (const std::string& folder, const ImageSpec& spec)
{
    const std::string path = folder + "/" + spec.fileName;
    std::FILE* in = std::fopen (path.c_str(), "rb");
    if (in == nullptr)
    {
        std::fprintf (stderr, "firmware image %s: cannot be read\n", path.c_str());
        return std::nullopt;
    }
    // One byte more than expected tells a longer file from a right one.
    std::vector<uint8_t> image (spec.size + 1);
    const size_t read = std::fread (image.data(), 1, image.size(), in);
    const bool failed = std::ferror (in) != 0;
    std::fclose (in);
    if (failed || read != spec.size)
    {
        std::fprintf (stderr, "firmware image %s: %s, expected exactly %zu bytes\n", path.c_str(),
                      failed ? "read error" : read > spec.size ? "too long" : "too short", spec.size);
        return std::nullopt;
    }
    image.resize (spec.size);

    const uint32_t number = readLittleEndian32 (image.data() + versionHeaderOffset);
    const uint32_t patch = readLittleEndian32 (image.data() + versionHeaderOffset + 4);
    // The board reports major x 100 + minor and the patch, and the program
    // takes 0 (or a negative number) for no version at all.
    if (number == 0 || patch == 0 || number > 0x7FFFFFFFu || patch > 0x7FFFFFFFu)
    {
        std::fprintf (stderr, "firmware image %s: its version header (%u, %u) holds no version\n", path.c_str(),
                      static_cast<unsigned> (number), static_cast<unsigned> (patch));
        return std::nullopt;
    }
    std::printf ("firmware image %s: version %u.%u.%u\n", path.c_str(), static_cast<unsigned> (number / 100),
                 static_cast<unsigned> (number % 100), static_cast<unsigned> (patch));
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    const bool supplied = argc == 4 && std::string (argv[1]) == "--from";
    if (argc != 2 && ! supplied)
    {
        std::fprintf (stderr, "usage: %s [--from <folder of firmware images>] <output.cpp>\n", argv[0]);
        return 2;
    }

    const ImageSpec specs[] = {
        { "firmwareImageMainData", "firmware-main.bin", mainImageSize, 1, 11, 82, 0x5A454C4Fu },
        { "firmwareImageFw4Data", "firmware-fw4.bin", fw4ImageSize, 1, 12, 86, 0x46573420u },
        { "firmwareImageFw5Data", "firmware-fw5.bin", fw5ImageSize, 1, 13, 92, 0x46573520u },
    };

    std::vector<std::vector<uint8_t>> images;
    for (const auto& spec : specs)
    {
        if (! supplied)
        {
            images.push_back (makeImage (spec));
            continue;
        }
        auto image = readImage (argv[2], spec);
        if (! image)
            return 1;
        images.push_back (std::move (*image));
    }

    const std::string path = argv[supplied ? 3 : 1];
    const std::string temporary = path + ".tmp";
    std::FILE* out = std::fopen (temporary.c_str(), "w");
    if (out == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", temporary.c_str());
        return 1;
    }

    std::fprintf (out, "// Generated by zelo_make_firmware_images; do not edit.\n");
    std::fprintf (out, "#include <cstddef>\n#include <cstdint>\n\nnamespace Zelo::Vemo::HW::FirmwareData\n{\n");
    std::fprintf (out, "extern const bool firmwareImagesAreTestImages;\nconst bool firmwareImagesAreTestImages = %s;\n\n",
                  supplied ? "false" : "true");
    for (size_t index = 0; index < images.size(); ++index)
    {
        const auto& spec = specs[index];
        const auto& image = images[index];
        std::fprintf (out, "extern const uint8_t %s[];\nextern const size_t %sSize;\n", spec.symbol, spec.symbol);
        std::fprintf (out, "const size_t %sSize = %zu;\nalignas (16) const uint8_t %s[] = {", spec.symbol, image.size(), spec.symbol);
        for (size_t i = 0; i < image.size(); ++i)
            std::fprintf (out, "%s%u,", i % 24 == 0 ? "\n" : "", static_cast<unsigned> (image[i]));
        std::fprintf (out, "\n};\n\n");
    }
    std::fprintf (out, "} // namespace Zelo::Vemo::HW::FirmwareData\n");

    const bool written = std::fclose (out) == 0;
    if (! written || std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::fprintf (stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
