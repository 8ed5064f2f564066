/*
 * Checks the step that looks at a settings file before the framework's PropertiesFile opens it. A
 * file that the framework could not read, or could not save again, is renamed to a name ending in
 * .unreadable and a line is printed, so the program starts without it; other files stay untouched.
 * The values matter as much as the file itself, because the framework parses their text as XML
 * when it saves. The tests write a file, run the check and then look at both names and at the
 * output.
 */
#include <string>

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include "TestSupport.h"
#include "ZeLib/PropertiesFileCheck.h"

namespace
{
using namespace Zelo::ZeLib;

// The value goes into the attribute as it stands, so the caller has to escape it: markup is passed
// as &lt;R&gt; and becomes <R> once the file is parsed.
std::string withValue (const std::string& escapedValue)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"other\" val=\"1\"/>\n"
           "  <VALUE name=\"audioSetup\" val=\"" + escapedValue + "\"/>\n</PROPERTIES>\n";
}

std::string repeated (const std::string& part, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

// A fresh folder for every test. The members are initialised in the order of declaration, so
// folder has to stay before the two files made from it.
struct PropertiesFileCheck : ::testing::Test
{
    const juce::File folder = Zelo::Test::makeTemporaryFolder ("settings");
    const juce::File file = folder.getChildFile ("App.settings");
    const juce::File aside = folder.getChildFile ("App.settings.unreadable");

    void write (const std::string& text) { ASSERT_TRUE (file.replaceWithData (text.data(), text.size())); }

    // Compared as raw bytes and not as a framework string, since some of the texts are not valid
    // UTF-8.
    std::string asideBytes() const
    {
        juce::MemoryBlock kept;
        EXPECT_TRUE (aside.loadFileAsData (kept));
        return std::string (static_cast<const char*> (kept.getData()), kept.getSize());
    }
};

TEST_F (PropertiesFileCheck, AReadableFileStaysAndTheFrameworkReadsAndSavesIt)
{
    // True means that the program can go on, which includes having no file at all.
    EXPECT_TRUE (setAsideUnreadablePropertiesFile (file));  // none yet
    EXPECT_FALSE (aside.exists());

    write (withValue ("&lt;DEVICESETUP deviceType=&quot;JACK&quot;/&gt;"));
    EXPECT_TRUE (setAsideUnreadablePropertiesFile (file));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_FALSE (aside.exists());

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile properties (file, options);
    EXPECT_EQ (properties.getValue ("other"), "1");
    EXPECT_EQ (properties.getValue ("audioSetup"), "<DEVICESETUP deviceType=\"JACK\"/>");
    properties.setValue ("other", 2);
    ASSERT_TRUE (properties.save());
    // What the framework writes (the setup now as an element) is taken again.
    EXPECT_TRUE (setAsideUnreadablePropertiesFile (file));
    // Before the save the file held the setup in escaped form, &lt;DEVICESETUP, so finding the
    // bare tag proves that the framework has rewritten the value as an element.
    EXPECT_TRUE (file.loadFileAsString().contains ("<DEVICESETUP"));
}

TEST_F (PropertiesFileCheck, FilesAndValuesTheFrameworkCannotSurviveAreSetAsideWithALine)
{
    // The framework's parser calls itself for each nested tag, so 30,000 open ones could use up
    // the stack. Hidden in a value, they would do so only at the save, long after the file had
    // opened well.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        { "cut inside a character", std::string ("<PROPERTIES><VALUE name=\"a\" val=\"\xec") },
        { "a processing instruction in an attribute", "<PROPERTIES><VALUE name=<?x ?>\"a\" val=<? \"\"/></PROPERTIES>" },
        { "30,000 unclosed tags", repeated ("<R>", 30000) },
        { "another program's file", "<OTHER/>" },
        { "not XML", "this is not XML <<<" },
        // The framework parses every value when it saves.
        { "a value of 30,000 unclosed tags", withValue (repeated ("&lt;R&gt;", 30000)) },
        { "a value with an instruction in an attribute", withValue ("&lt;P a=&lt;?x ?&gt;&quot;b&quot;/&gt;") },
        { "a value of markup that is not closed", withValue ("&lt;P") },
        { "a value element spelt in lower case",
          "<PROPERTIES><value name=\"a\" val=\"" + repeated ("&lt;R&gt;", 30000) + "\"/></PROPERTIES>" },
        // Written back inside the file's two levels, it would not read again.
        { "a value nested to the limit", withValue (repeated ("&lt;E&gt;", 63) + repeated ("&lt;/E&gt;", 63)) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        write (c.text);
        Zelo::Test::CapturedOutput output;
        // Setting a file aside also counts as success. The folder is shared by the rows, so from
        // the second row on an older file of that name has to be replaced.
        EXPECT_TRUE (setAsideUnreadablePropertiesFile (file));
        EXPECT_FALSE (file.exists());
        EXPECT_EQ (asideBytes(), c.text);  // kept byte for byte
        const auto line = output.out();
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the line begins with the text.
        EXPECT_EQ (line.rfind ("Couldn't read " + file.getFullPathName().toStdString() + " : ", 0), 0u) << line;
        EXPECT_NE (line.find ("; set aside as App.settings.unreadable, starting without it\n"), std::string::npos) << line;
    }
}

// The counterpart to the value with 63 levels above: 62 levels inside the file's own two make 64,
// which still reads, while 63 make 65.
TEST_F (PropertiesFileCheck, PlainValuesAndMarkupThatReadsAreKept)
{
    // Text without '<' the framework's parser turns down at once.
    for (const auto& value : { withValue ("DEVICESETUP deviceType=JACK &amp; more &gt; less"),
                               withValue (repeated ("&lt;E&gt;", 62) + repeated ("&lt;/E&gt;", 62)) })
    {
        write (value);
        EXPECT_TRUE (setAsideUnreadablePropertiesFile (file));
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_FALSE (aside.exists());
    }
}

} // namespace
