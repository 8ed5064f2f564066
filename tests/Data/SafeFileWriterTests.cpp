// Replacing a file in one rename, on real files: what stands at the target
// (a link, a mode, a read-only file) is kept or refused as the user set it.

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
} // namespace
