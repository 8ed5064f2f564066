// Replacing a file in one rename, on real files: what stands at the target
// (a link, a mode, a read-only file) is kept or refused as the user set it.

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Data/SafeFileWriter.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::Data;
using ::Zelo::Test::CapturedOutput;
using ::Zelo::Test::makeTemporaryFolder;

mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    return info.st_mode & 07777;
}

bool isLink (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

int filesIn (const juce::File& folder) { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }

int openDescriptors() { return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"); }

// Text of a few megabytes, longer than one part of a write and no multiple
// of it, different for each seed.
std::string songText (size_t size, char seed)
{
    std::string text (size, ' ');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char> ('a' + (i * 7 + static_cast<size_t> (seed)) % 26);
    return text;
}

std::string contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    return bytes.toString().toStdString();
}

TEST (SafeFileWriter, WritingThroughALinkReplacesTheFileItLeadsToAndKeepsTheLink)
{
    const auto songs = makeTemporaryFolder ("songs");
    const auto elsewhere = makeTemporaryFolder ("elsewhere");
    const auto real = elsewhere.getChildFile ("Real.zproj");
    ASSERT_TRUE (real.replaceWithText ("old song"));
    const auto link = songs.getChildFile ("Song.zproj");
    ASSERT_EQ (::symlink (real.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (writeFileAtomically (link, juce::String ("new song")));
    EXPECT_TRUE (isLink (link));
    EXPECT_EQ (real.loadFileAsString(), "new song");
    EXPECT_EQ (filesIn (songs), 1);
    EXPECT_EQ (filesIn (elsewhere), 1);
}

TEST (SafeFileWriter, TheNewFileHasTheOldFilesMode)
{
    const auto folder = makeTemporaryFolder ("modes");
    for (const mode_t mode : { 0600, 0640, 0664, 0755 })
    {
        SCOPED_TRACE (mode);
        const auto file = folder.getChildFile ("Song.zproj");
        ASSERT_TRUE (file.replaceWithText ("old"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), mode), 0);
        ASSERT_TRUE (writeFileAtomically (file, juce::String ("new")));
        EXPECT_EQ (file.loadFileAsString(), "new");
        EXPECT_EQ (modeOf (file), mode);
    }
}

TEST (SafeFileWriter, AFileNobodyMayWriteOrALinkToNothingIsRefusedWithALine)
{
    const auto folder = makeTemporaryFolder ("readonly");
    const auto file = folder.getChildFile ("Song.zproj");
    ASSERT_TRUE (file.replaceWithText ("kept"));
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    {
        CapturedOutput output;
        EXPECT_FALSE (writeFileAtomically (file, juce::String ("new")));
        EXPECT_NE (output.out().find ("not writable"), std::string::npos) << output.out();
    }
    EXPECT_EQ (file.loadFileAsString(), "kept");
    EXPECT_EQ (modeOf (file), 0444u);
    EXPECT_EQ (filesIn (folder), 1);

    const auto dangling = folder.getChildFile ("Gone.zproj");
    ASSERT_EQ (::symlink (folder.getChildFile ("missing").getChildFile ("x").getFullPathName().toRawUTF8(),
                          dangling.getFullPathName().toRawUTF8()),
               0);
    {
        CapturedOutput output;
        EXPECT_FALSE (writeFileAtomically (dangling, juce::String ("new")));
        EXPECT_NE (output.out().find ("leads to no file"), std::string::npos) << output.out();
    }
    EXPECT_TRUE (isLink (dangling));
    EXPECT_EQ (filesIn (folder), 2);
}

TEST (SafeFileWriter, ANewFileIsMadeReadableByOthersAsBefore)
{
    const auto file = makeTemporaryFolder ("new").getChildFile ("Song.zproj");
    ASSERT_TRUE (writeFileAtomically (file, juce::String ("new")));
    EXPECT_EQ (file.loadFileAsString(), "new");
    EXPECT_EQ (modeOf (file), 0644u);
}
// A reader that has the old file open keeps reading the old bytes whole; the
// name has the new ones.
TEST (SafeFileWriter, AFileOpenElsewhereIsReplacedWhileItsReaderKeepsTheOldBytes)
{
    const auto folder = makeTemporaryFolder ("open");
    const auto file = folder.getChildFile ("Song.zproj");
    const auto oldText = songText (3 * 1024 * 1024 + 17, 1);
    ASSERT_TRUE (file.replaceWithData (oldText.data(), oldText.size()));
    // Read by descriptor: the framework's streams take their length from the
    // name, which by then has the new file.
    const int reader = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (reader, 0);

    const auto newText = songText (2 * 1024 * 1024 + 5, 2);
    ASSERT_TRUE (writeFileAtomically (file, newText.data(), newText.size()));
    EXPECT_TRUE (contentsOf (file) == newText);
    std::string oldBytes;
    char part[65536];
    for (ssize_t read = 0; (read = ::read (reader, part, sizeof part)) > 0;)
        oldBytes.append (part, static_cast<size_t> (read));
    ::close (reader);
    EXPECT_TRUE (oldBytes == oldText);
    EXPECT_EQ (filesIn (folder), 1);
}

// A write the system cuts short part of the way (here by the file size
// limit, as a full disk would) fails with a line, leaves the old file whole
// and no temporary file.
TEST (SafeFileWriter, AWriteCutShortPartOfTheWayKeepsTheOldFile)
{
    const auto folder = makeTemporaryFolder ("limited");
    const auto file = folder.getChildFile ("Song.zproj");
    const auto oldText = songText (100000, 3);
    ASSERT_TRUE (file.replaceWithData (oldText.data(), oldText.size()));
    const auto newText = songText (3 * 1024 * 1024, 4);

    rlimit before {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &before), 0);
    auto* const oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 1536 * 1024; // the second part is written in half
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limited), 0);
    bool written = true;
    std::string out;
    {
        CapturedOutput output;
        written = writeFileAtomically (file, newText.data(), newText.size());
        out = output.out();
    }
    ::setrlimit (RLIMIT_FSIZE, &before);
    std::signal (SIGXFSZ, oldHandler);

    EXPECT_FALSE (written);
    EXPECT_NE (out.find ("Failed to write"), std::string::npos) << out;
    EXPECT_TRUE (contentsOf (file) == oldText);
    EXPECT_EQ (filesIn (folder), 1);
}

// Saves in a row over the same file: each leaves its bytes, no temporary
// file stays behind, and the replaced files are all closed.
TEST (SafeFileWriter, RepeatedSavesLeaveNoTemporaryFileAndNoOpenDescriptor)
{
    const auto folder = makeTemporaryFolder ("repeated");
    const auto file = folder.getChildFile ("Song.zproj");
    const auto before = openDescriptors();
    for (char save = 0; save < 12; ++save)
    {
        SCOPED_TRACE (static_cast<int> (save));
        const auto text = songText (static_cast<size_t> (1024 * 1024 + 4096 * save + 3), save);
        ASSERT_TRUE (writeFileAtomically (file, text.data(), text.size()));
        EXPECT_TRUE (contentsOf (file) == text);
        EXPECT_EQ (filesIn (folder), 1);
    }
    // The replaced files are closed in the background: soon, not at once.
    for (int wait = 0; wait < 500 && openDescriptors() > before; ++wait)
        juce::Thread::sleep (10);
    EXPECT_EQ (openDescriptors(), before);
}
} // namespace
