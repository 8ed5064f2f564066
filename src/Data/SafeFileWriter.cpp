#include "Data/SafeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
} // namespace

bool writeFileAtomically (const juce::File& target, const void* data, size_t size)
{
    if (target == juce::File() || target.isDirectory())
    {
        ZeLib::log ("Failed to write {}: not a file path", target.getFullPathName().toStdString());
        return false;
    }
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
    {
        ZeLib::log ("Failed to write {}: its folder does not exist", target.getFullPathName().toStdString());
        return false;
    }

    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + ".part", "", false);
    bool written = false;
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
