// Reading Hydrogen's drumkit.xml: the kit's credits, its instruments and their layers.
#include "tools/kitimport/HydrogenKit.h"

#include "core/platform/TextFile.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace halvek::tools::kitimport
{
namespace
{
// JUCE's XML parser descends once per element: deeper documents are refused before it sees them.
constexpr int maxNesting = 64;

// Counts open elements in one pass over the raw text, without recursion, so the check itself can't
// run out of stack on a deep document. With a limit of 64, the 64th nested opening tag passes and
// the 65th returns false.
bool nestsWithin (const juce::String& text, int limit)
{
    int depth = 0;
    const auto* p = text.toRawUTF8();
    for (; *p != 0; ++p)
    {
        if (*p != '<')
            continue;
        // Closing tags step back out; declarations, comments and processing instructions leave the
        // depth alone.
        if (p[1] == '/')
            --depth;
        else if (p[1] != '!' && p[1] != '?')
        {
            // A tag that ends in "/>" opens nothing.
            const auto* end = std::strchr (p, '>');
            // A tag that never closes ends the count, and the text is left for the parser to
            // judge.
            if (end == nullptr)
                break;
            // The order matters: for a tag ending in "/>" the left side is false, so the depth
            // isn't raised.
            if (end[-1] != '/' && ++depth > limit)
                return false;
            p = end;
        }
    }
    return true;
}

// Kits from before UTF-8 was the rule are Latin-1: their bytes are characters one for one.
juce::String documentText (const std::string& bytes)
{
    if (auto text = platform::utf8Text (bytes))
        return *text;
    juce::String text;
    // A Latin-1 byte from 0x80 up takes two bytes in UTF-8, so twice the size is the most the text
    // can need.
    text.preallocateBytes (bytes.size() * 2);
    // The cast to unsigned char keeps a byte such as 0xE9 at character 233; where char is signed
    // it would otherwise turn negative.
    for (const char c : bytes)
        text += juce::juce_wchar ((unsigned char)c);
    return text;
}

// A child element's text by its name; Hydrogen's own files and older ones differ only in whether
// they carry the drum kit namespace, which JUCE keeps out of the tag names.
juce::XmlElement* child (const juce::XmlElement& parent, const char* name)
{
    return parent.getChildByName (name);
}

// Carries the place in the document that an error message names. readInstrument rewrites `where`
// as it goes, so a failure in any helper reads like "path: instrument 3 (Snare): problem".
struct Context
{
    std::string xmlPath;
    std::string where; // "instrument N"

    [[noreturn]] void fail (const std::string& problem) const
    {
        throw std::runtime_error (xmlPath + ": " + (where.empty() ? "" : where + ": ") + problem);
    }
};

// A missing or blank element gives the fallback, but text that is present must be a number from
// end to end: "0.5x" fails instead of being read as 0.5.
double number (const juce::XmlElement& parent, const char* name, double fallback, const Context& context)
{
    const auto* element = child (parent, name);
    if (element == nullptr)
        return fallback;
    const auto text = element->getAllSubText().trim().toStdString();
    if (text.empty())
        return fallback;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would condemn a
    // good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    // strtod also accepts "inf" and "nan", which only the isfinite test turns away.
    if (end == text.c_str() || *end != 0 || errno == ERANGE || !std::isfinite (value))
        context.fail ("<" + std::string (name) + "> " + text + " is not a number");
    return value;
}

std::string text (const juce::XmlElement& parent, const char* name)
{
    const auto* element = child (parent, name);
    return element != nullptr ? element->getAllSubText().trim().toStdString() : std::string();
}

// The sample a layer names, inside the kit folder: an absolute path, a ".." step or a link that
// leads out of the folder is refused.
std::filesystem::path samplePath (const std::filesystem::path& folder, const std::string& name,
                                  const Context& context)
{
    const std::filesystem::path relative (name);
    if (name.empty())
        context.fail ("a layer names no sample file");
    if (relative.is_absolute() || name.find ('\0') != std::string::npos)
        context.fail (name + ": a sample path outside the kit folder");
    // Compared step by step, so "../kick.wav" is refused while a file called "kick..wav" is
    // accepted.
    for (const auto& part : relative)
        if (part == "..")
            context.fail (name + ": a sample path outside the kit folder");
    const auto path = folder / relative;
    std::error_code error;
    // canonical follows links but needs the file to exist. For a missing sample it reports an
    // error, the link check is passed over, and the path is returned as named.
    const auto real = std::filesystem::canonical (path, error);
    if (!error)
    {
        const auto root = std::filesystem::canonical (folder, error);
        // Compares whole path components, not characters: with the root /kits/rock, a file in
        // /kits/rock2 differs at the second component and counts as outside.
        const auto inside =
            std::mismatch (root.begin(), root.end(), real.begin(), real.end()).first == root.end();
        if (error || !inside)
            context.fail (name + ": a sample path outside the kit folder");
    }
    return path;
}

// Takes either a layer element or, for old kits, the instrument element itself. The fallbacks for
// min and max then make the one sample cover the whole velocity range.
HydrogenLayer readLayer (const juce::XmlElement& element, const std::filesystem::path& folder,
                         const Context& context)
{
    HydrogenLayer layer;
    layer.fileName = text (element, "filename");
    layer.file = samplePath (folder, layer.fileName, context);
    layer.min = number (element, "min", 0.0, context);
    layer.max = number (element, "max", 1.0, context);
    layer.gain = number (element, "gain", 1.0, context);
    layer.pitch = number (element, "pitch", 0.0, context);
    return layer;
}

HydrogenInstrument readInstrument (const juce::XmlElement& element, const std::filesystem::path& folder,
                                   Context& context, int position)
{
    HydrogenInstrument instrument;
    // Set before the first number is read, so that even a bad id is reported with its instrument.
    // Positions start at 0, the message counts from 1.
    context.where = "instrument " + std::to_string (position + 1);
    const double id = number (element, "id", position, context);
    // Converting a double outside int's range is undefined behaviour, hence the test before the
    // cast; such an id is replaced by the position.
    instrument.id = id >= INT_MIN && id <= INT_MAX ? (int)id : position;
    instrument.name = text (element, "name");
    if (!instrument.name.empty())
        context.where += " (" + instrument.name + ")";
    instrument.volume = number (element, "volume", 1.0, context);
    instrument.gain = number (element, "gain", 1.0, context);
    instrument.panLeft = number (element, "pan_L", 1.0, context);
    instrument.panRight = number (element, "pan_R", 1.0, context);
    const double group = number (element, "muteGroup", -1.0, context);
    // Every negative group becomes -1, the value for no group.
    instrument.muteGroup = group >= 0 && group <= INT_MAX ? (int)group : -1;

    // Format 0.9.7 and later nest the layers in components, one per microphone.
    const juce::XmlElement* holder = &element;
    // Only components that hold a layer count, so empty ones beside a single filled one do no
    // harm. Without any, the holder stays the instrument and its direct layers are read.
    int components = 0;
    for (const auto* component : element.getChildWithTagNameIterator ("instrumentComponent"))
        if (component->getChildByName ("layer") != nullptr)
        {
            holder = component;
            ++components;
        }
    if (components > 1)
        context.fail (
            "layers for several microphones (instrument components), which this reader does not take");

    // Layers without a file name are skipped here, before samplePath would fail the whole kit over
    // them.
    for (const auto* layer : holder->getChildWithTagNameIterator ("layer"))
        if (!text (*layer, "filename").empty())
            instrument.layers.push_back (readLayer (*layer, folder, context));
    // Before layers, an instrument held one sample for every velocity.
    if (instrument.layers.empty() && !text (element, "filename").empty())
        instrument.layers.push_back (readLayer (element, folder, context));
    return instrument;
}
} // namespace

// The steps build on each other: the size limit comes first, then decoding, then the nesting
// check, which must precede the recursive parser. Any failure throws, so a caller never gets a
// partly read kit.
HydrogenKit readHydrogenKit (const std::filesystem::path& folder)
{
    Context context{(folder / "drumkit.xml").string(), {}};
    const auto file = platform::readWholeFile (context.xmlPath, maxDrumkitXmlBytes);
    if (!file.bytes)
        throw std::runtime_error (file.error());
    const auto document = documentText (*file.bytes);
    if (!nestsWithin (document, maxNesting))
        context.fail ("nested deeper than " + std::to_string (maxNesting) + " elements");
    juce::XmlDocument parser (document);
    // The root owns the whole element tree; the raw element pointers below are valid only while it
    // lives. The kit keeps copies of the texts.
    const auto root = parser.getDocumentElement();
    if (root == nullptr)
        context.fail ("not XML: " + parser.getLastParseError().toStdString());
    if (!root->hasTagName ("drumkit_info"))
        context.fail ("not a Hydrogen drum kit (its root element is <" + root->getTagName().toStdString() +
                      ">)");

    HydrogenKit kit;
    kit.folder = folder;
    kit.name = text (*root, "name");
    kit.author = text (*root, "author");
    kit.info = plainText (text (*root, "info"));
    // Both spellings are in use.
    kit.licence = plainText (text (*root, "license"));
    // Tested after the markup is removed, so a "license" holding only empty tags still gives way
    // to "licence".
    if (kit.licence.empty())
        kit.licence = plainText (text (*root, "licence"));
    const auto* list = child (*root, "instrumentList");
    if (list == nullptr)
        context.fail ("no <instrumentList>");
    // Counts every instrument element, including those without layers, since it serves as the
    // fallback id and as the number in messages.
    int position = 0;
    for (const auto* element : list->getChildWithTagNameIterator ("instrument"))
        kit.instruments.push_back (readInstrument (*element, folder, context, position++));
    return kit;
}

// Walks the markup once, holding each blank back until another character follows. "<p>Big<br/> kit
// </p>" gives "Big kit": the tag and the space fold into one blank, and nothing is added at either
// end.
std::string plainText (const std::string& markup)
{
    std::string out;
    bool inTag = false, blank = false;
    std::size_t styleDepth = 0;
    for (std::size_t i = 0; i < markup.size(); ++i)
    {
        const char c = markup[i];
        if (inTag)
        {
            inTag = c != '>';
            continue;
        }
        if (c == '<')
        {
            // What a style or head element holds is not text.
            const auto tag = markup.substr (i + 1, 6);
            // Six characters are enough for the longest name compared, "/style". The depth is
            // unsigned, so a stray closing tag must not lower it below zero.
            if (tag.rfind ("style", 0) == 0 || tag.rfind ("head", 0) == 0)
                ++styleDepth;
            else if ((tag.rfind ("/style", 0) == 0 || tag.rfind ("/head", 0) == 0) && styleDepth > 0)
                --styleDepth;
            inTag = true;
            blank = !out.empty();
            continue;
        }
        // Comes after the tag handling, so that the closing tag which ends the skipping is still
        // seen.
        if (styleDepth > 0)
            continue;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}
} // namespace halvek::tools::kitimport
