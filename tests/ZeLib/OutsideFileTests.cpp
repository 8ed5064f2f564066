// The readers of files from others: UTF-8 checks, "inside" on path
// components, the folder lister, the picture reader and the zip unpacker, on
// the small hostile fixtures in tests/fixtures/outside (made by
// make_fixtures.py there) and real files in a temporary folder.

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeLib/Utilities/FileUtilities.h"
#include "ZeLib/Utilities/FolderListing.h"
#include "ZeLib/Utilities/PictureReader.h"
#include "ZeLib/Utilities/Utf8.h"
#include "ZeLib/Utilities/ZipUnpacking.h"

namespace
{
using namespace Zelo::ZeLib::Utilities;
using ::Zelo::Test::CapturedOutput;
using ::Zelo::Test::makeTemporaryFolder;

juce::File fixture (const char* name) { return juce::File (ZELO_OUTSIDE_FIXTURES).getChildFile (name); }

// Joined as plain bytes, because getChildFile would take the name through a framework string and
// could change it, or expand a leading '~'.
std::string rawPath (const juce::File& folder, const std::string& rawName)
{
    return folder.getFullPathName().toStdString() + "/" + rawName;
}

// Makes a file whose name is exactly these bytes, which no framework string
// can hold (the framework's own clean-up of the folder cannot remove it).
void createRawFile (const juce::File& folder, const std::string& rawName)
{
    const auto path = rawPath (folder, rawName);
    const int fd = ::open (path.c_str(), O_CREAT | O_WRONLY, 0644);
    // A fatal assertion in a helper leaves only the helper. The test goes on without the file, and
    // its later counts fail as well.
    ASSERT_GE (fd, 0) << path;
    ::close (fd);
}

TEST (Utf8, OnlyShortestFormsOfScalarValuesAreValidAndDecodeToThemselves)
{
    struct Case
    {
        std::string text;
        bool valid;
    };
    // Both functions must give the same verdict on these rows. The rows sit at the edges of the
    // encoding: U+10FFFF is the last code point and F4 90 80 80 would be the one after it, while
    // C1 BF spells 0x7F in two bytes although one is enough.
    const std::vector<Case> cases {
        { "", true },
        { "Plain ASCII.preset", true },
        { "Gu\xc3\xb0r\xc3\xban", true },               // Guðrún
        { "\xe2\x82\xac \xf0\x9f\x8e\xb9", true },      // € and a keyboard emoji
        { "\xf4\x8f\xbf\xbf", true },                   // U+10FFFF
        { "Gu\xf0r\xfan", false },                      // the same in Latin-1
        { "\xc0\xae\xc0\xae\xc0\xaf", false },          // overlong "../"
        { "\xe0\x80\xae", false },                      // overlong '.' in three bytes
        { "\xf0\x80\x80\xae", false },                  // and in four
        { "\xc1\xbf", false },                          // overlong 0x7F
        { "\xed\xa0\x80", false },                      // a UTF-16 surrogate
        { "\xf4\x90\x80\x80", false },                  // above U+10FFFF
        { "\xf8\x88\x80\x80\x80", false },              // five-byte form
        { "abc\xe2\x82", false },                       // cut short
        { "\x80", false },                              // a lone continuation byte
        { "\xff/a", false },
        // Past the first eight bytes, where ASCII is taken a word at a time.
        { "Project name Gu\xc3\xb0r\xc3\xban.zproj", true },
        { "Project name Gu\xf0r\xfan.zproj", false },
        { "12345678\xc0\xae", false },
    };
    for (const auto& c : cases)
    {
        // The text is escaped for the failure message, as the raw bytes of the invalid rows would
        // garble the test output.
        EXPECT_EQ (isValidUtf8 (c.text), c.valid) << escapedForLog (c.text);
        EXPECT_EQ (decodesToItself (c.text), c.valid) << escapedForLog (c.text);
    }
    // The explicit length 3 keeps the NUL inside the string. Here the two checks part: NUL is
    // valid UTF-8, as the table of the next test has it, but the text does not come back whole
    // from the framework.
    EXPECT_FALSE (decodesToItself (std::string ("a\0b", 3))); // the framework stops at NUL
    EXPECT_TRUE (hasControlCharacters ("a\tb"));
    EXPECT_TRUE (hasControlCharacters ("a\x7f"));
    // The bytes above 0x7F that make up the two accented letters must not be taken for control
    // characters.
    EXPECT_FALSE (hasControlCharacters ("Gu\xc3\xb0r\xc3\xban"));
    // The input holds a real backslash followed by 'n'. The backslash itself comes out as \x5c, so
    // a name that spells out "\xf0" in plain characters cannot be confused with one that holds
    // that byte.
    EXPECT_EQ (escapedForLog ("Gu\xf0r\\n"), "Gu\\xf0r\\x5cn");
}

// Long texts are checked by another path than short ones: the same sequences,
// at the start, in the middle and at the end of long ASCII text, are judged alike.
TEST (Utf8, LongTextsAreJudgedAsShortOnes)
{
    // The NUL row needs the constructor with a length, since a plain literal would end at once and
    // give a sequence of no bytes.
    const struct
    {
        std::string sequence;
        bool valid;
    } cases[] = {
        { "\xc3\xb0", true }, { "\xe2\x82\xac", true }, { "\xf0\x9f\x8e\xb9", true }, { "\xf4\x8f\xbf\xbf", true },
        { "\xf0", false }, { "\xc0\xae", false }, { "\xe0\x80\xae", false }, { "\xf0\x80\x80\xae", false },
        { "\xc1\xbf", false }, { "\xed\xa0\x80", false }, { "\xf4\x90\x80\x80", false }, { "\xf8\x88\x80\x80\x80", false },
        { "\xe2\x82", false }, { "\x80", false }, { "\xff", false }, { std::string ("\0", 1), true },
    };
    for (const auto& c : cases)
        for (const size_t length : { 255u, 256u, 300u, 5000u })
            for (const size_t at : { size_t (0), length / 2, length - c.sequence.size() })
            {
                // The sequence replaces as many 'a' as it has bytes, so the length stays as
                // chosen. At the last position a cut sequence such as E2 82 meets the end of the
                // text, at the other two it meets an 'a', and it must be refused in both
                // situations.
                auto text = std::string (length, 'a');
                text.replace (at, c.sequence.size(), c.sequence);
                EXPECT_EQ (isValidUtf8 (text), c.valid) << escapedForLog (c.sequence) << " at " << at << " of " << length;
            }
}

TEST (PathInside, DecidesOnNormalisedComponentsAndEndsOnPathsTheFrameworkCannotShorten)
{
    const juce::File folder ("/home/user/Content");
    struct Case
    {
        const char* path;
        bool inside;
    };
    // ContentOther begins with the same characters as Content but is another component, so
    // comparing text prefixes would be wrong. In Sub/../../Content2/x the two steps up lead to
    // /home/user, which makes the path /home/user/Content2/x. The folder does not count as inside
    // itself.
    const std::vector<Case> cases {
        { "/home/user/Content/Kit.preset", true },
        { "/home/user/Content/Sub/Deeper/Kit.preset", true },
        { "/home/user/Content", false },
        { "/home/user/Content/", false },
        { "/home/user/ContentOther/Kit.preset", false },
        { "/home/user/Content/../Kit.preset", false },
        { "/home/user/Content/Sub/../../Content2/x", false },
        { "/home/user/Content/./Sub/x", true },
        { "/home/user", false },
        { "/", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isPathInside (juce::File (c.path), folder), c.inside) << c.path;
    // In the framework the parent of an empty File is again empty and the parent of "/" is again
    // "/", so a walk up the parents has to stop once the path no longer changes.
    EXPECT_FALSE (isPathInside (juce::File(), folder));
    EXPECT_FALSE (isPathInside (folder.getChildFile ("x"), juce::File()));
}

TEST (FolderListing, NamesThatAreNotUtf8AreSkippedWithALineAndTheRestListedSorted)
{
    const auto folder = makeTemporaryFolder ("listing");
    createRawFile (folder, "Gu\xf0r\xfan.zproj");  // Latin-1, as FAT sticks hold it
    createRawFile (folder, "Gu\xc3\xb0r\xc3\xban.zproj");
    createRawFile (folder, "Beat.zproj");
    createRawFile (folder, "~Home.zproj");
    createRawFile (folder, ".hidden.zproj");
    createRawFile (folder, "notes.txt");
    // This folder matches the pattern *.zproj by name, which shows that the kind of entry is
    // looked at and not just the name.
    folder.getChildFile ("Folder.zproj").createDirectory();

    CapturedOutput output;
    // With false as the last argument .hidden.zproj is left out. Of the four readable .zproj files
    // three remain, and notes.txt and the folder drop out by pattern and kind.
    const auto files = listFolder (folder, FolderEntries::files, "*.zproj", false);
    ASSERT_EQ (files.size(), 3);
    EXPECT_EQ (files[0], folder.getChildFile ("Beat.zproj"));
    EXPECT_EQ (files[1].getFileName(), juce::String::fromUTF8 ("Gu\xc3\xb0r\xc3\xban.zproj"));
    // The expected path is put together as text because getChildFile reads a leading '~' as a home
    // folder. The lister must return the entry of this folder instead.
    EXPECT_EQ (files[2].getFullPathName(), folder.getFullPathName() + "/~Home.zproj");
    // The line shows the bad bytes in escaped form, hence the doubled backslashes in this literal.
    EXPECT_NE (output.out().find ("Skipped \"Gu\\xf0r\\xfan.zproj\""), std::string::npos) << output.out();

    EXPECT_EQ (listFolder (folder, FolderEntries::files, "*.zproj", true).size(), 4);
    // Patterns are separated by semicolons, and an entry needs to match just one: notes.txt by the
    // first, Beat.zproj by the second.
    EXPECT_EQ (listFolder (folder, FolderEntries::files, "*.txt;Beat.*").size(), 2);
    const auto folders = listFolder (folder, FolderEntries::folders);
    ASSERT_EQ (folders.size(), 1);
    EXPECT_EQ (folders[0].getFileName(), "Folder.zproj");
    // Five files with readable names and one folder make six. The count includes .hidden.zproj, so
    // hidden entries are listed when the last argument is left out.
    EXPECT_EQ (listFolder (folder, FolderEntries::filesAndFolders).size(), 6);
    // A folder that does not exist gives an empty list, the same answer as an empty folder.
    EXPECT_TRUE (listFolder (folder.getChildFile ("missing"), FolderEntries::files).isEmpty());
    ::unlink (rawPath (folder, "Gu\xf0r\xfan.zproj").c_str());
}

TEST (PictureReader, BrokenOrOversizedFilesGiveNoPictureAndALine)
{
    struct Case
    {
        const char* file;
        int width; // 0: refused
        const char* line;
    };
    // A picture of 65500 x 65500 has about 4.29 billion pixels, over 17 GB at four bytes a pixel,
    // and is refused with its size in the line. The 4097 x 1 picture is refused although it has
    // few pixels, so the limit applies to a side and not only to the area.
    const std::vector<Case> cases {
        { "picture-good.jpg", 8, "" },
        { "picture-size-bomb.jpg", 0, "65500 x 65500 pixels" },
        { "picture-missing-table.jpg", 0, "not a readable JPEG" },
        { "picture-bad-filter.png", 0, "not a readable PNG" },
        { "picture-broken-palette.png", 0, "not a readable PNG" },
        { "picture-too-wide.png", 0, "4097 x 1 pixels" },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock bytes;
        // Asserted, because a fixture that could not be loaded would otherwise pass for a refused
        // picture in the rows with width 0.
        ASSERT_TRUE (fixture (c.file).loadFileAsData (bytes)) << c.file;
        CapturedOutput output;
        const auto image = readPicture (bytes.getData(), bytes.getSize(), c.file);
        // An invalid image counts as width 0, which lets one comparison cover both the refused and
        // the accepted rows.
        EXPECT_EQ (image.isValid() ? image.getWidth() : 0, c.width) << c.file;
        EXPECT_NE (output.out().find (c.line), std::string::npos) << c.file << ": " << output.out();
    }

    juce::MemoryBlock good;
    fixture ("picture-good.jpg").loadFileAsData (good);
    const auto grey = readPicture (good.getData(), good.getSize(), "good");
    EXPECT_EQ (grey.getPixelAt (3, 3), juce::Colour (0xff808080));
    // The last argument sets a smaller size limit for this call: the same file, 8 pixels wide, was
    // read above and is too wide for 4 x 4.
    EXPECT_FALSE (readPicture (good.getData(), good.getSize(), "good", { 4, 4 }).isValid());
    // These six bytes are the signature of a GIF file, a format the reader does not take. No data
    // at all is refused in the same quiet way, without a crash on the null pointer.
    EXPECT_FALSE (readPicture ("GIF89a", 6, "gif").isValid());
    EXPECT_FALSE (readPicture (nullptr, 0, "nothing").isValid());
}

TEST (PictureReader, PngAndJpegPicturesReadAsTheFrameworkWroteThem)
{
    juce::Image source (juce::Image::ARGB, 20, 10, true);
    // The left half is opaque red and the right half half-transparent, so the points read back
    // below, (2, 5) and (15, 5), lie well within one half each and away from the edge at x = 10.
    source.clear ({ 0, 0, 10, 10 }, juce::Colours::red);
    source.clear ({ 10, 0, 10, 10 }, juce::Colour (0x80ffffff)); // half-transparent white
    for (bool png : { true, false })
    {
        juce::MemoryOutputStream out;
        if (png)
        {
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (source, out));
        }
        else
        {
            ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (source, out));
        }
        const auto image = readPicture (out.getData(), out.getDataSize(), png ? "png" : "jpeg");
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 20);
        EXPECT_EQ (image.getHeight(), 10);
        const auto red = image.getPixelAt (2, 5);
        // JPEG is lossy, so red is checked with some room instead of exactly.
        EXPECT_GT (red.getRed(), 240);
        EXPECT_LT (red.getGreen(), 20);
        if (png)
        {
            // Only PNG is asked for its alpha, since JPEG stores none.
            EXPECT_EQ (image.getPixelAt (15, 5).getAlpha(), 0x80);
        }
    }
}

TEST (ZipUnpacking, EntryNamesAreCheckedRawBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* file;
        const char* line;
    };
    const std::vector<Case> cases {
        { "bundle-invalid-utf8.zip", "entry \"\\xff/a\" is refused: its name is not valid UTF-8" },
        { "bundle-latin1-name.zip", "Gu\\xf0r\\xfan.zproj\" is refused: its name is not valid UTF-8" },
        { "bundle-overlong-parent.zip", "is refused: its name is not valid UTF-8" },
        { "bundle-control-character.zip", "is refused: its name holds control characters" },
        { "bundle-long-part.zip", "a part of its name is longer than 255 bytes" },
    };
    const auto root = makeTemporaryFolder ("unpacking");
    const auto target = root.getChildFile ("Pack");
    for (const auto& c : cases)
    {
        // Captured anew for each archive, so a line from an earlier one cannot satisfy the search.
        CapturedOutput output;
        EXPECT_FALSE (unpackZipArchive (fixture (c.file), target, 1 << 20)) << c.file;
        EXPECT_NE (output.out().find (c.line), std::string::npos) << c.file << ": " << output.out();
        // The framework's count leaves hidden entries out. The listing after it includes them, and
        // so also catches a hidden staging folder that was left behind.
        EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
        EXPECT_TRUE (listFolder (root, FolderEntries::filesAndFolders).isEmpty()) << c.file;
    }

    // The refused archives have left no target folder, so this call has to create Pack itself.
    ASSERT_TRUE (unpackZipArchive (fixture ("bundle-good.zip"), target, 1 << 20));
    EXPECT_TRUE (target.getChildFile ("Projects").getChildFile (juce::String::fromUTF8 ("Gu\xc3\xb0r\xc3\xban.zproj")).existsAsFile());
    EXPECT_EQ (listFolder (root, FolderEntries::filesAndFolders).size(), 1); // no staging folder left
}

TEST (ZipUnpacking, NamesOfEveryKindOfEscapeAreRefused)
{
    // A name is refused for a part that is "..", "." or empty, for a start at the root or at '~',
    // and for a backslash. In a/../../x the second step up would leave the folder.
    for (const char* name : { "../x", "a/../../x", "/etc/x", "~/x", "a\\x", "a//b", "./a", "a/./b", "" })
        EXPECT_FALSE (whyZipEntryNameIsRefused (name).empty()) << name;
    // A slash at the end marks a folder entry and is fine, unlike the empty part in a//b. Dots
    // within a longer part, as in a..b, are ordinary characters.
    for (const char* name : { "a", "Projects/", "Projects/Song.zproj", "a..b/c", "Samples/Kick 1.wav" })
        EXPECT_TRUE (whyZipEntryNameIsRefused (name).empty()) << name;
    // A part of exactly 255 bytes is the longest that passes; the long-part archive above covers
    // the other side of the limit.
    EXPECT_TRUE (whyZipEntryNameIsRefused (std::string (255, 'a')).empty());
}

TEST (ZipUnpacking, APlaceThatCannotBeWrittenFailsCleanly)
{
    const auto root = makeTemporaryFolder ("notafolder");
    const auto file = root.getChildFile ("file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    CapturedOutput output;
    // The target's parent is a regular file, so the folder cannot be created whoever runs the
    // test, root included.
    EXPECT_FALSE (unpackZipArchive (fixture ("bundle-good.zip"), file.getChildFile ("Pack"), 1 << 20));
    EXPECT_NE (output.out().find ("cannot make a folder"), std::string::npos) << output.out();
    // The one entry is the file made above, so the failed call has added nothing beside it.
    EXPECT_EQ (listFolder (root, FolderEntries::filesAndFolders).size(), 1);
}

TEST (ZipUnpacking, AReadOnlyPlaceFailsCleanly)
{
    // Root is not held back by permission bits, so the unpacking would succeed and the test would
    // fail for no reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const auto root = makeTemporaryFolder ("readonly");
    ASSERT_TRUE (root.setReadOnly (true));
    EXPECT_FALSE (unpackZipArchive (fixture ("bundle-good.zip"), root.getChildFile ("Pack"), 1 << 20));
    // Made writable again because entries of a read-only folder cannot be removed, which would get
    // in the way of a later clean-up.
    root.setReadOnly (false);
    EXPECT_TRUE (listFolder (root, FolderEntries::filesAndFolders).isEmpty());
}

} // namespace
