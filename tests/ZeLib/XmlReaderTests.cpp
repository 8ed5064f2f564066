/*
 * Checks which documents the XML reader accepts, what it makes of them and how it refuses the
 * rest. Accepted text is compared element by element and by writing it out and reading it again.
 * Refusals come from a table of malformed or unwanted documents, each of which must give null and
 * an error text but print nothing. Limits on depth and size are tried through XmlLimits, so the
 * tests follow when those constants change.
 */
#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeLib/XmlReader.h"

namespace
{
using namespace Zelo::ZeLib;

// Passes pointer and length, so text with NUL bytes or a cut-off end reaches the reader whole.
std::unique_ptr<juce::XmlElement> parse (const std::string& text, juce::String* error = nullptr)
{
    return parseXml (text.data(), text.size(), error);
}

// Balanced tags, such as <E><E></E></E> for 2, leave the depth as the only ground for refusal.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<E>";
    for (int i = 0; i < depth; ++i)
        text += "</E>";
    return text;
}

TEST (XmlReader, BuildsTheFrameworksElementsWithTheirAttributesAndText)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a comment -->\n"
                             "<PRESET version=\"2\">\r\n  <INSTRUMENT type=\"zelosampler\" name=\"K&amp;it &#233;&#x263A;\"/>\n"
                             "  <STATE>QUJD<![CDATA[REVG]]>&lt;</STATE>\n  <OPTION name='a' value=\"&quot;x&apos;\"/>\n"
                             "  <E>\xc3\xa9t\xc3\xa9</E>\n</PRESET>\n";
    juce::String error;
    const auto root = parse (text, &error);
    ASSERT_NE (root, nullptr) << error;
    EXPECT_EQ (root->getTagName(), "PRESET");
    EXPECT_EQ (root->getStringAttribute ("version"), "2");
    // Whitespace between elements is dropped, as the framework's parser does.
    ASSERT_EQ (root->getNumChildElements(), 4);
    const auto* instrument = root->getChildElement (0);
    EXPECT_EQ (instrument->getTagName(), "INSTRUMENT");
    // &#233; is decimal for U+00E9 (bytes c3 a9) and &#x263A; is hexadecimal for U+263A (e2 98
    // ba).
    EXPECT_EQ (instrument->getStringAttribute ("name"), juce::String (juce::CharPointer_UTF8 ("K&it \xc3\xa9\xe2\x98\xba")));
    EXPECT_EQ (instrument->getNumChildElements(), 0);
    // Plain text, the CDATA section and the entity have to come out joined, in document order.
    EXPECT_EQ (root->getChildElement (1)->getAllSubText(), "QUJDREVG<");
    EXPECT_EQ (root->getChildElement (2)->getStringAttribute ("value"), "\"x'");
    EXPECT_EQ (root->getChildElement (3)->getAllSubText(), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9")));

    // What the framework writes reads back the same.
    const auto written = root->toString();
    const auto again = parseXml (written);
    ASSERT_NE (again, nullptr);
    // The false means that the order of attributes has to match as well.
    EXPECT_TRUE (again->isEquivalentTo (root.get(), false));
}

TEST (XmlReader, RefusesWhatTheFrameworksParserCannotSurvive)
{
    std::string unclosed;
    for (int i = 0; i < 30000; ++i)
        unclosed += "<R>";
    const struct
    {
        const char* what;
        // Cases with a NUL, and the truncated one, give their length explicitly, because a string
        // built from a bare literal ends at its first NUL. "<P>\0</P>" is 3 + 1 + 4 = 8 bytes.
        // When editing such a case, count again.
        std::string text;
    } cases[] = {
        { "truncated after a byte that is not UTF-8", std::string ("<R\xec", 3) },
        { "invalid UTF-8 in a value", "<P a=\"\xc3\x28\"/>" },
        { "overlong UTF-8", "<P a=\"\xc0\xae\"/>" },
        { "a declared encoding other than UTF-8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><P a=\"\xe9\"/>" },
        { "a processing instruction inside an attribute", "<P a=<?x ?>\"b\" c=<? \"d\"/>" },
        { "a processing instruction", "<P><?x y?></P>" },
        { "30,000 unclosed tags", unclosed },
        { "nesting past the limit", nested (XmlLimits::maxDepth + 1) },
        { "a document type", "<!DOCTYPE P><P/>" },
        { "an entity declaration", "<!DOCTYPE P [<!ENTITY a \"aaaa\">]><P a=\"&a;\"/>" },
        { "an external entity", "<!DOCTYPE P [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><P>&e;</P>" },
        { "an undeclared entity", "<P a=\"&nbsp;\"/>" },
        { "a name the framework does not take", "<P\xc3\xa9/>" },
        { "an attribute name the framework does not take", "<P \xc3\xa9=\"1\"/>" },
        { "a NUL byte", std::string ("<P>\0</P>", 8) },
        { "a second top element", "<P/><Q/>" },
        { "text only", "just text" },
        { "nothing", "" },
        { "a UTF-16 file", std::string ("\xff\xfe<\0P\0/\0>\0", 10) },
    };
    for (const auto& c : cases)
    {
        // New for each case, so a message left by an earlier refusal cannot satisfy the check
        // below.
        juce::String error;
        Zelo::Test::CapturedOutput output;
        EXPECT_EQ (parse (c.text, &error), nullptr) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
        EXPECT_EQ (output.out() + output.err(), "") << c.what;  // the caller says which document
    }

    // The deepest nesting allowed still parses; with maxDepth + 1 refused in the table, this fixes
    // the limit exactly.
    EXPECT_NE (parse (nested (XmlLimits::maxDepth)), nullptr);
}

TEST (XmlReader, FilesAreCheckedForKindAndSizeBeforeTheyAreRead)
{
    const auto folder = Zelo::Test::makeTemporaryFolder ("xml");
    const auto good = folder.getChildFile ("good.xml");
    ASSERT_TRUE (good.replaceWithText ("<P a=\"1\"/>"));
    // Shows that a file in this folder can be read at all, so the refusals below are due to the
    // files themselves.
    ASSERT_NE (readXmlFile (good), nullptr);

    // Just over the limit, though well-formed: refused before parsing.
    const auto large = folder.getChildFile ("large.xml");
    // The tags add seven bytes to maxBytes, so the document is over the limit by just that much.
    std::string text = "<P>" + std::string (XmlLimits::maxBytes, 'x') + "</P>";
    ASSERT_TRUE (large.replaceWithData (text.data(), text.size()));
    juce::String error;
    EXPECT_EQ (readXmlFile (large, &error), nullptr);
    EXPECT_TRUE (error.contains ("larger than")) << error;
    // The same text is refused from memory too, so the limit does not hold for files alone.
    EXPECT_EQ (parse (text), nullptr);

    EXPECT_EQ (readXmlFile (folder, &error), nullptr);  // a folder
    EXPECT_EQ (readXmlFile (folder.getChildFile ("missing.xml"), &error), nullptr);
    // On Linux this is a device that yields zeros without end and reports no size, so a size check
    // alone would let it through. Where the path does not exist, it is refused as missing.
    EXPECT_EQ (readXmlFile (juce::File ("/dev/zero"), &error), nullptr);  // never read to the end
}

} // namespace
