/*
 * Parses a complete XML text with a single call to expat and builds the framework's element tree
 * from its events. The string and file variants both end in the parseXml that takes bytes. There,
 * C callbacks pass each event to an ElementBuilder on the stack, which hangs new elements under
 * the innermost open one. A document type, a processing instruction, too much depth or a name
 * beyond plain ASCII stops the parser with a refusal. On failure the result is null, and the
 * reason is written to the error string if one was given.
 */
#include "ZeLib/XmlReader.h"

#include <string>
#include <vector>

#include <sys/stat.h>

#include <expat.h>


namespace Zelo::ZeLib
{

namespace
{
// Digits, '-' and '.' are allowed only after the first character: "a1" passes, "1a" does not.
bool isAsciiNameCharacter (char c, bool first) noexcept
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return first ? letter : letter || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Names the framework's elements take without complaint (expat has already
// checked the XML name grammar, which allows far more than these).
bool isPlainName (const char* name) noexcept
{
    if (name == nullptr || *name == 0)
        return false;
    for (auto* c = name; *c != 0; ++c)
        if (! isAsciiNameCharacter (*c, c == name))
            return false;
    return true;
}

// Builds the framework's elements from the parser's events. The open
// elements are kept on an explicit stack, so depth costs heap, not the call
// stack; the depth limit is enforced as each element opens. The first refusal
// stops the parser and is kept as the reason.
class ElementBuilder
{
public:
    // The parser is borrowed, only to be stopped, and must outlive the builder's use.
    explicit ElementBuilder (XML_Parser parserToStop) : parser (parserToStop) {}

    // Owns the whole tree; the stack of open elements only points into it.
    std::unique_ptr<juce::XmlElement> root;
    juce::String refusal;

    void startElement (const char* name, const char** attributes)
    {
        // expat may still deliver an event or two after XML_StopParser, such as the end of an
        // empty element, so the handlers test this flag.
        if (stopped)
            return;
        if (open.size() >= (size_t) XmlLimits::maxDepth)
            return refuse ("elements nested deeper than " + juce::String (XmlLimits::maxDepth));
        if (! isPlainName (name))
            return refuse ("an element name that is not plain ASCII");
        // expat passes names and values in turn, ending with null, hence the steps of two. All
        // names are checked before the element is made, so a refusal adds nothing to the tree.
        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            if (! isPlainName (attribute[0]))
                return refuse ("an attribute name that is not plain ASCII");

        // Text gathered so far comes before this child and has to be added first: "<a>x<b/>y</a>"
        // gives the children "x", b and "y" in that order.
        flushText();
        auto element = std::make_unique<juce::XmlElement> (juce::String (name));
        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            element->setAttribute (juce::Identifier (attribute[0]), juce::String::fromUTF8 (attribute[1]));

        // The plain pointer is taken before the root or the parent takes over ownership.
        auto* opened = element.get();
        if (open.empty())
            root = std::move (element);
        else
            open.back()->addChildElement (element.release());
        open.push_back (opened);
    }

    void endElement()
    {
        if (stopped || open.empty())
            return;
        // Flushed before the pop, while the element that holds the text is still on top of the
        // stack.
        flushText();
        open.pop_back();
    }

    // expat may hand over one run of text in several pieces, as around the entity in "a&amp;b".
    // They are collected until the next tag, so the result is a single text element "a&b".
    void text (const char* characters, int length)
    {
        // Only whitespace can come outside the top element, and it is dropped.
        if (! stopped && ! open.empty() && length > 0)
            pendingText.append (characters, (size_t) length);
    }

    // XML_FALSE means that the parse cannot be resumed; XML_Parse then returns an error status.
    void refuse (const juce::String& reason)
    {
        if (stopped)
            return;
        stopped = true;
        refusal = reason;
        XML_StopParser (parser, XML_FALSE);
    }

private:
    void flushText()
    {
        // Text is gathered only inside an element and flushed before that element is popped, so
        // pendingText with content implies that open.back() exists.
        if (pendingText.empty())
            return;
        const auto content = juce::String::fromUTF8 (pendingText.data(), (int) pendingText.size());
        pendingText.clear();
        // Indentation between tags is dropped, but text with any other character keeps its
        // surrounding spaces.
        if (content.containsNonWhitespaceChars())
            open.back()->addChildElement (juce::XmlElement::createTextElement (content));
    }

    XML_Parser parser;
    std::vector<juce::XmlElement*> open;
    std::string pendingText;
    bool stopped = false;
};

ElementBuilder& builderOf (void* userData) { return *static_cast<ElementBuilder*> (userData); }

void XMLCALL onStartElement (void* userData, const XML_Char* name, const XML_Char** attributes)
{
    builderOf (userData).startElement (name, attributes);
}

void XMLCALL onEndElement (void* userData, const XML_Char*) { builderOf (userData).endElement(); }

void XMLCALL onText (void* userData, const XML_Char* characters, int length) { builderOf (userData).text (characters, length); }

// Called as the declaration begins, so the parse ends before entities declared inside it can be
// expanded.
void XMLCALL onDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    builderOf (userData).refuse ("a document type declaration");
}

void XMLCALL onProcessingInstruction (void* userData, const XML_Char*, const XML_Char*)
{
    builderOf (userData).refuse ("a processing instruction");
}

struct ParserDeleter
{
    void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
};

void setError (juce::String* error, const juce::String& text)
{
    if (error != nullptr)
        *error = text;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size, juce::String* error)
{
    if (size > XmlLimits::maxBytes)
    {
        setError (error, "larger than " + juce::String ((juce::int64) XmlLimits::maxBytes) + " bytes");
        return {};
    }

    // The encoding given to the parser overrides any the document declares,
    // but not a byte-order mark of UTF-16.
    const auto* bytes = static_cast<const unsigned char*> (data);
    // The size test also keeps an empty input, whose pointer may be null, from being read.
    if (size >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe)))
    {
        setError (error, "UTF-16 text, not UTF-8");
        return {};
    }

    // The encoding given here overrides any the document declares.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
    {
        setError (error, "out of memory");
        return {};
    }

    ElementBuilder builder (parser.get());
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), onStartElement, onEndElement);
    XML_SetCharacterDataHandler (parser.get(), onText);
    XML_SetStartDoctypeDeclHandler (parser.get(), onDoctype);
    XML_SetProcessingInstructionHandler (parser.get(), onProcessingInstruction);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // XML_TRUE marks this as the last piece, so an element still open at the end is an error, as
    // is an empty text.
    const auto status = XML_Parse (parser.get(), static_cast<const char*> (data), (int) size, XML_TRUE);
    // Looked at before the status, since expat itself would report only that parsing was aborted.
    if (builder.refusal.isNotEmpty())
    {
        setError (error, "refused: " + builder.refusal + " at line "
                             + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get())));
        return {};
    }
    if (status != XML_STATUS_OK || builder.root == nullptr)
    {
        const auto* message = XML_ErrorString (XML_GetErrorCode (parser.get()));
        setError (error, juce::String (message != nullptr ? message : "not XML") + " at line "
                             + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get())) + ", column "
                             + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser.get())));
        // A tree built halfway is freed with the builder.
        return {};
    }
    // The move must be written out, as a member is not moved implicitly on return.
    return std::move (builder.root);
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String* error)
{
    return parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::String* error)
{
    // Not a pipe or a device: opening one could wait for ever.
    struct stat info {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
    {
        setError (error, "not a readable file");
        return {};
    }
    // Refused by its size before any of it is read into memory.
    if ((juce::uint64) info.st_size > XmlLimits::maxBytes)
    {
        setError (error, "larger than " + juce::String ((juce::int64) XmlLimits::maxBytes) + " bytes");
        return {};
    }

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
    {
        setError (error, "not a readable file");
        return {};
    }
    // One byte past the limit shows a file that grew since its size was read.
    juce::MemoryBlock bytes;
    // A file that has grown past the limit arrives here with maxBytes + 1 bytes, and the size
    // check in parseXml refuses it.
    stream.readIntoMemoryBlock (bytes, (ssize_t) XmlLimits::maxBytes + 1);
    return parseXml (bytes.getData(), bytes.getSize(), error);
}

} // namespace Zelo::ZeLib
