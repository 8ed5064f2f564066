#include "Data/SafeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data
{

namespace
{
constexpr size_t writeBufferSize = 16384;

// Puts the written bytes on the disk before the rename makes them the file.
bool syncToDisk (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync (fd) == 0;
    ::close (fd);
    return synced;
}

// The file a write replaces: the target, or the file a symbolic link there
// leads to (renamed over, the link itself would become a plain file and its
// file would keep the old contents). False (with a line) for a link that
// leads nowhere.
bool resolveLinks (const juce::File& target, juce::File& real)
{
    struct stat info {};
    real = target;
    if (::lstat (target.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
        return true;
    char* resolved = ::realpath (target.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
    {
        ZeLib::log ("Failed to write {}: its link leads to no file ({})", target.getFullPathName().toStdString(),
                    std::strerror (errno));
        return false;
    }
    real = juce::File (juce::String::fromUTF8 (resolved));
    std::free (resolved);
    return true;
}

// The empty temporary file, made with the mode the written file is to have,
// so that a private file is never readable by others, not even while written.
bool createTemporary (const juce::File& temporary, mode_t mode)
{
    const auto* path = temporary.getFullPathName().toRawUTF8();
    const int fd = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // The creation mask may have taken bits off.
    const bool made = ::fchmod (fd, mode) == 0;
    ::close (fd);
    return made;
}
} // namespace

bool writeFileAtomically (const juce::File& requested, const void* data, size_t size)
{
    juce::File target;
    if (requested == juce::File() || requested.isDirectory())
    {
        ZeLib::log ("Failed to write {}: not a file path", requested.getFullPathName().toStdString());
        return false;
    }
    if (! resolveLinks (requested, target))
        return false;
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
    {
        ZeLib::log ("Failed to write {}: its folder does not exist", target.getFullPathName().toStdString());
        return false;
    }

    // A file that exists keeps its mode; one that nobody may write (even
    // where this process could) is left alone.
    mode_t mode = 0644;
    struct stat existing {};
    if (::stat (target.getFullPathName().toRawUTF8(), &existing) == 0)
    {
        if ((existing.st_mode & 0222) == 0 || ::access (target.getFullPathName().toRawUTF8(), W_OK) != 0)
        {
            ZeLib::log ("Failed to write {}: the file is not writable", target.getFullPathName().toStdString());
            return false;
        }
        mode = existing.st_mode & 07777;
    }

    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + ".part", "", false);
    bool written = false;
    if (createTemporary (temporary, mode))
    {
        juce::FileOutputStream stream (temporary, writeBufferSize);
        if (stream.openedOk())
        {
            written = stream.write (data, size);
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }
    }
    written = written && temporary.getSize() == static_cast<juce::int64> (size) && syncToDisk (temporary);
    if (written && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    ZeLib::log ("Failed to write {}", target.getFullPathName().toStdString());
    temporary.deleteFile();
    return false;
}

bool writeFileAtomically (const juce::File& target, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return writeFileAtomically (target, utf8, std::strlen (utf8));
}

bool moveFileWithoutOverwriting (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();
    // A hard link is made only when the name is free; the old name then goes.
    if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
    {
        ZeLib::log ("Failed to move {} to {}: {}", from.toStdString(), to.toStdString(), std::strerror (errno));
        return false;
    }
    if (::unlink (from.toRawUTF8()) != 0)
    {
        ::unlink (to.toRawUTF8());
        ZeLib::log ("Failed to move {} to {}: {}", from.toStdString(), to.toStdString(), std::strerror (errno));
        return false;
    }
    return true;
}

} // namespace Zelo::Vemo::Data
