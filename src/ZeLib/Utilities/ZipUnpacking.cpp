/*
 * Goes over the opened archive twice. The first pass checks each entry's name, kind, encryption
 * and declared size and writes nothing; the second unpacks into a staging folder while counting
 * the real bytes, and a final move gives that folder its proper name. A failure before the staging
 * folder exists only logs, and a later one also deletes the folder. The libzip handles are
 * released by their owners on every return.
 */
#include "ZeLib/Utilities/ZipUnpacking.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include <zip.h>

#include "ZeLib/Log.h"
#include "ZeLib/Utilities/FileUtilities.h"
#include "ZeLib/Utilities/Utf8.h"

namespace Zelo::ZeLib::Utilities
{

namespace
{
constexpr size_t maxComponentBytes = 255;
constexpr size_t maxNameBytes = 4096;
constexpr zip_int64_t maxEntries = 100000;

// zip_discard closes the archive without writing anything back, which suits one that is only read.
struct ArchiveCloser
{
    void operator() (zip_t* archive) const { zip_discard (archive); }
};
struct EntryCloser
{
    void operator() (zip_file_t* entry) const { zip_fclose (entry); }
};

// Archives made on Unix keep the file mode in the upper 16 bits of the attributes. For 0xA1FF0000
// the shift gives 0xA1FF, and the type bits 0xA000 are those of a symbolic link.
bool isLink (zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes (archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}
} // namespace

// The tests build on each other: front() and back() need the name to be non-empty, and the split
// below needs '/' to be the one separator, hence the refusal of backslashes.
std::string whyZipEntryNameIsRefused (std::string_view name)
{
    if (name.empty())
        return "it has no name";
    if (name.size() > maxNameBytes)
        return "its name is too long";
    if (! isValidUtf8 (name))
        return "its name is not valid UTF-8";
    if (hasControlCharacters (name))
        return "its name holds control characters";
    if (name.find ('\\') != std::string_view::npos)
        return "its name holds a backslash";
    if (name.front() == '/' || name.front() == '~')
        return "it leaves the folder";

    // Components between slashes; a trailing slash marks a folder.
    const auto body = name.back() == '/' ? name.substr (0, name.size() - 1) : name;
    size_t start = 0;
    // "a/b/" has the body "a/b": the parts are "a" and "b", then start is 4 and the loop ends. The
    // <= matters for "a//", whose body "a/" leaves start at 2, equal to the size, where the last,
    // empty part is found and refused.
    while (start <= body.size())
    {
        auto end = body.find ('/', start);
        if (end == std::string_view::npos)
            end = body.size();
        const auto part = body.substr (start, end - start);
        if (part.empty() || part == ".")
            return "its name has an empty or \".\" part";
        // Only a whole part of two dots is refused; "a..b" passes.
        if (part == "..")
            return "it leaves the folder";
        if (part.size() > maxComponentBytes)
            return "a part of its name is longer than 255 bytes";
        start = end + 1;
    }
    return {};
}

bool unpackZipArchive (const juce::File& archive, const juce::File& folder, juce::int64 maxBytes)
{
    const auto archivePath = archive.getFullPathName().toStdString();
    const auto fail = [&archivePath] (const std::string& why) {
        log ("Failed to unpack {}: {}", archivePath, why);
        return false;
    };
    if (folder.exists())
        return fail ("its folder exists already");
    if (! archive.existsAsFile())
        return fail ("there is no such file");

    int openError = 0;
    // ZIP_CHECKCONS adds consistency checks on the archive's records, and opening fails when they
    // do not agree.
    std::unique_ptr<zip_t, ArchiveCloser> zip (zip_open (archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
    if (zip == nullptr)
    {
        zip_error_t error;
        zip_error_init_with_code (&error, openError);
        // Copied into a string, because zip_error_fini frees the text.
        const std::string why = zip_error_strerror (&error);
        zip_error_fini (&error);
        return fail ("it is not a readable zip archive (" + why + ")");
    }
    const auto count = zip_get_num_entries (zip.get(), 0);
    if (count <= 0)
        return fail ("no readable entries");
    if (count > maxEntries)
        return fail ("it has more than " + std::to_string (maxEntries) + " entries");

    // Every entry is checked before one byte is written.
    juce::int64 declared = 0;
    for (zip_int64_t i = 0; i < count; ++i)
    {
        // Raw means the bytes as stored, without libzip's conversion to UTF-8. The second pass
        // reads the names the same way, so what was checked here is what becomes a path.
        const char* raw = zip_get_name (zip.get(), (zip_uint64_t) i, ZIP_FL_ENC_RAW);
        if (raw == nullptr)
            return fail ("entry " + std::to_string (i) + " has no readable name");
        const std::string_view name (raw);
        // Escaped before the check, since the name may be refused for bytes that do not belong in
        // a log line.
        const auto shown = escapedForLog (name);
        if (const auto why = whyZipEntryNameIsRefused (name); ! why.empty())
            return fail ("entry \"" + shown + "\" is refused: " + why);
        if (isLink (zip.get(), (zip_uint64_t) i))
            return fail ("entry " + shown + " is a link");
        zip_stat_t stat;
        zip_stat_init (&stat);
        if (zip_stat_index (zip.get(), (zip_uint64_t) i, ZIP_FL_ENC_RAW, &stat) != 0
            || (stat.valid & ZIP_STAT_SIZE) == 0)
            return fail ("entry " + shown + " cannot be read");
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE)
            return fail ("entry " + shown + " is encrypted");
        // Each entry counts for at most maxBytes + 1, enough to cross the limit alone, so a huge
        // declared size does not turn negative in the cast. With maxBytes 1000, sizes of 600 and
        // 5000 add up to 600 + 1001 = 1601 and are refused.
        declared += (juce::int64) std::min<zip_uint64_t> (stat.size, (zip_uint64_t) maxBytes + 1);
        if (declared > maxBytes)
            return fail ("it unpacks to more than " + std::to_string (maxBytes) + " bytes");
    }

    // For a folder "Pack" this is ".Pack.unpacking", or a numbered variant when that name is
    // taken. Lying in the same parent, it can normally be moved into place by a rename.
    const auto staging = folder.getParentDirectory().getNonexistentChildFile ("." + folder.getFileName() + ".unpacking", "", false);
    if (! staging.createDirectory())
        return fail ("cannot make a folder beside " + folder.getFullPathName().toStdString());
    const auto abandon = [&staging, &fail] (const std::string& why) {
        staging.deleteRecursively();
        return fail (why);
    };

    // Counts bytes really unpacked, since the declared sizes are only the archive's claim.
    juce::int64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i)
    {
        const char* raw = zip_get_name (zip.get(), (zip_uint64_t) i, ZIP_FL_ENC_RAW);
        if (raw == nullptr)
            return abandon ("entry " + std::to_string (i) + " has no readable name");
        const std::string name (raw); // checked above
        const auto text = juce::String::fromUTF8 (name.data(), (int) name.size());
        const auto target = juce::File (staging.getFullPathName() + "/" + text);
        // A second barrier after the name check, this time on the path the framework made of the
        // name.
        if (! isPathInside (target, staging))
            return abandon ("entry " + name + " leaves the folder");
        // A folder may exist already because an earlier entry lay in it: "a/b.txt" followed by
        // "a/" is accepted, a second "a/b.txt" is not. Names that the disk treats as equal, such
        // as by ignoring case, are caught here too.
        if (target.exists() && ! (name.back() == '/' && target.isDirectory()))
            return abandon ("entry " + name + " is given twice");
        if (name.back() == '/')
        {
            if (! target.createDirectory())
                return abandon ("cannot make " + target.getFullPathName().toStdString());
            continue;
        }
        // Archives need not list their folders, so the parents are made on demand.
        if (! target.getParentDirectory().createDirectory())
            return abandon ("cannot make " + target.getParentDirectory().getFullPathName().toStdString());

        std::unique_ptr<zip_file_t, EntryCloser> input (zip_fopen_index (zip.get(), (zip_uint64_t) i, 0));
        if (input == nullptr)
            return abandon ("entry " + name + " cannot be read");
        zip_stat_t stat;
        zip_stat_init (&stat);
        if (zip_stat_index (zip.get(), (zip_uint64_t) i, 0, &stat) != 0)
            return abandon ("entry " + name + " cannot be read");
        juce::int64 written = 0;
        {
            // The inner block closes the stream before the file's size is read from the disk
            // below.
            juce::FileOutputStream output (target);
            if (! output.openedOk())
                return abandon ("cannot write " + target.getFullPathName().toStdString());
            char buffer[16384];
            for (;;)
            {
                // Read on until 0: libzip compares the checksum when it reaches the end of the
                // data and reports a mismatch as a negative result.
                const auto read = zip_fread (input.get(), buffer, sizeof (buffer));
                if (read < 0)
                    return abandon ("entry " + name + " is damaged (" + zip_file_strerror (input.get()) + ")");
                if (read == 0)
                    break;
                total += read;
                written += read;
                if (total > maxBytes)
                    return abandon ("it unpacks to more than " + std::to_string (maxBytes) + " bytes");
                if (! output.write (buffer, (size_t) read))
                    return abandon ("cannot write " + target.getFullPathName().toStdString());
            }
            // The stream buffers its writes, so a full disk may show only once they are flushed.
            output.flush();
            if (! output.getStatus().wasOk())
                return abandon ("cannot write " + target.getFullPathName().toStdString());
        }
        // The declared size, the bytes read and the file on disk must all agree.
        if (written != (juce::int64) stat.size || target.getSize() != written)
            return abandon ("entry " + name + " is damaged");
    }

    if (! staging.moveFileTo (folder))
        return abandon ("cannot move it into " + folder.getFullPathName().toStdString());
    return true;
}

} // namespace Zelo::ZeLib::Utilities
