#include "Data/SafeFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data
{

namespace
{
// The text goes to the file in parts of this size, each part's write-back
// to the disk started as soon as it is written, so that the disk works
// while the rest is copied and the final sync has little left to wait for.
constexpr size_t writePartSize = size_t { 1 } << 20;

// Every byte, through partial writes and interrupted calls.
bool writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    size_t done = 0;
    while (done < size)
    {
        const auto part = std::min (writePartSize, size - done);
        const auto written = ::write (fd, bytes + done, part);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // Only a hint: the sync after the last part is what makes the bytes
        // safe, and it reports any failure.
        ::sync_file_range (fd, static_cast<off_t> (done), static_cast<off_t> (written), SYNC_FILE_RANGE_WRITE);
        done += static_cast<size_t> (written);
    }
    return true;
}

// Puts the written bytes, and the file's size and mode, on the disk before
// the rename makes them the file.
bool syncToDisk (int fd, size_t size)
{
    struct stat info {};
    return ::fsync (fd) == 0 && ::fstat (fd, &info) == 0 && info.st_size == static_cast<off_t> (size);
}

// The file a rename replaces, kept open across it: the rename then only
// takes its name, and its blocks are freed when it is closed, which is done
// off the saving thread (freeing a large file's pages and blocks takes
// milliseconds). Nothing of it is needed any more once the rename is done,
// and a rename that fails leaves it as it was.
class ReplacedFile final
{
public:
    explicit ReplacedFile (const juce::File& file, const struct stat& info)
    {
        // Only a regular file (never a device or a pipe, whose opening could
        // wait), and only one this process may read; otherwise the rename
        // frees it, as any rename would.
        if (S_ISREG (info.st_mode))
            fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    ~ReplacedFile()
    {
        if (fd >= 0)
            ::close (fd);
    }
    ReplacedFile (const ReplacedFile&) = delete;
    ReplacedFile& operator= (const ReplacedFile&) = delete;

    void closeInBackground()
    {
        if (fd < 0)
            return;
        try
        {
            std::thread ([fd = fd] { ::close (fd); }).detach();
            fd = -1;
        }
        catch (const std::system_error&)
        {
            // No thread to spare: the destructor closes it here.
        }
    }

private:
    int fd = -1;
};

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
// so that a private file is never readable by others, not even while written;
// its descriptor, or -1.
int createTemporary (const juce::File& temporary, mode_t mode)
{
    const auto* path = temporary.getFullPathName().toRawUTF8();
    const int fd = ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    // The creation mask may have taken bits off.
    if (::fchmod (fd, mode) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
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
    const int fd = createTemporary (temporary, mode);
    if (fd >= 0)
    {
        written = writeAll (fd, data, size) && syncToDisk (fd, size);
        written = ::close (fd) == 0 && written;
    }
    if (written)
    {
        ReplacedFile replaced (target, existing);
        if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            replaced.closeInBackground();
            return true;
        }
    }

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
