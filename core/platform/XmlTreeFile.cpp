// The plain-form scan in front of JUCE's XML parser, and reading XML files into value trees.
#include "core/platform/XmlTreeFile.h"

#include "core/platform/TextFile.h"

#include <cstdio>
#include <string_view>
#include <unordered_set>

#include <sys/stat.h>

namespace halvek::platform
{
namespace
{
bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

bool isDigit (char c, bool hex)
{
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Works on the text's asciiProjection: the characters JUCE's parser reads, non-ASCII ones as 0x80.
class PlainXmlScan
{
public:
    explicit PlainXmlScan (std::string_view text) : s (text) {}

    bool within (int maxDepth)
    {
        int depth = 0;
        while (at < s.size())
        {
            if (s[at] != '<')
            {
                if (depth == 0)
                {
                    if (!isSpace (s[at]))
                        return false;
                    ++at;
                }
                else if (s[at] == '&')
                {
                    if (!reference())
                        return false;
                }
                else
                    ++at;
                continue;
            }
            if (startsWith ("<!--"))
            {
                if (!skipPast (4, "-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                // Inside an element JUCE's parser loops forever on an instruction followed by text.
                if (depth > 0 || !skipPast (2, "?>"))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (depth == 0 || !skipPast (9, "]]>"))
                    return false;
            }
            else if (startsWith ("</"))
            {
                // JUCE closes the open element at any "</", whatever name follows.
                if (depth == 0 || !skipPast (2, ">"))
                    return false;
                if (--depth == 0)
                    return true; // JUCE reads no further than the document element
            }
            else
            {
                bool opened = false;
                if (!startTag (opened))
                    return false;
                if (!opened && depth == 0)
                    return true; // an empty document element
                if (opened && ++depth > maxDepth)
                    return false;
            }
        }
        return false; // no document element, or one left open
    }

private:
    bool startsWith (std::string_view literal) const { return s.substr (at, literal.size()) == literal; }

    bool startsWithIgnoringCase (std::string_view lowerCaseLiteral) const
    {
        if (s.size() - at < lowerCaseLiteral.size())
            return false;
        for (std::size_t i = 0; i < lowerCaseLiteral.size(); ++i)
        {
            auto c = s[at + i];
            if (c >= 'A' && c <= 'Z')
                c = (char)(c - 'A' + 'a');
            if (c != lowerCaseLiteral[i])
                return false;
        }
        return true;
    }

    // Moves past the terminator, searched from `prefix` bytes on, as JUCE's parser does.
    bool skipPast (std::size_t prefix, std::string_view terminator)
    {
        const auto found = s.find (terminator, at + prefix);
        if (found == std::string_view::npos)
            return false;
        at = found + terminator.size();
        return true;
    }

    // A name; element and attribute names are counted as JUCE would intern them.
    bool name()
    {
        const auto start = at;
        while (at < s.size() && isNameChar (s[at]))
            ++at;
        if (at == start)
            return false;
        names.insert (s.substr (start, at - start));
        return names.size() <= maxXmlNames;
    }

    void spaces()
    {
        while (at < s.size() && isSpace (s[at]))
            ++at;
    }

    // "&amp;" and its kin, or "&#digits;" / "&#xhex;"; JUCE would skip to any later ';' for others.
    bool reference()
    {
        for (const std::string_view named : {"&amp;", "&quot;", "&apos;", "&lt;", "&gt;"})
        {
            if (startsWithIgnoringCase (named))
            {
                at += named.size();
                return true;
            }
        }
        if (!startsWith ("&#"))
            return false;
        at += 2;
        const bool hex = at < s.size() && (s[at] == 'x' || s[at] == 'X');
        if (hex)
            ++at;
        std::size_t digits = 0;
        while (at < s.size() && isDigit (s[at], hex) && digits < 7)
            ++at, ++digits;
        if (digits == 0 || at >= s.size() || s[at] != ';')
            return false;
        ++at;
        return true;
    }

    // At '<' of a start tag; `opened` tells whether it ends in '>' (content follows) or "/>".
    bool startTag (bool& opened)
    {
        ++at;
        if (!name())
            return false;
        for (std::size_t attributes = 0;; ++attributes)
        {
            if (attributes > maxXmlAttributes)
                return false;
            spaces();
            if (startsWith ("/>"))
            {
                at += 2;
                opened = false;
                return true;
            }
            if (at < s.size() && s[at] == '>')
            {
                ++at;
                opened = true;
                return true;
            }
            if (!name())
                return false;
            spaces();
            if (at >= s.size() || s[at] != '=')
                return false;
            ++at;
            spaces();
            if (at >= s.size() || (s[at] != '"' && s[at] != '\''))
                return false;
            const char quote = s[at++];
            while (at < s.size() && s[at] != quote)
            {
                if (s[at] != '&')
                    ++at;
                else if (!reference())
                    return false;
            }
            if (at >= s.size())
                return false;
            ++at;
        }
    }

    std::string_view s;
    std::size_t at = 0;
    std::unordered_set<std::string_view> names;
};
} // namespace

bool isPlainXmlWithin (const juce::String& text, int maxDepth)
{
    return PlainXmlScan (asciiProjection (text)).within (maxDepth);
}

std::unique_ptr<juce::XmlElement> parseXmlWithin (const juce::String& text, int maxDepth)
{
    if (!isPlainXmlWithin (text, maxDepth))
        return nullptr;
    return juce::parseXML (text);
}

juce::ValueTree readXmlTreeFile (const juce::File& file, juce::int64 maxBytes)
{
    const auto text = readTextFile (file, maxBytes);
    const auto xml = text.has_value() ? parseXmlWithin (*text) : nullptr;
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

std::optional<juce::File> keepUnreadableFile (const juce::File& file)
{
    // A FIFO, a device or a link is left where it is: copying one could wait for ever or never
    // end, and the next write replaces the name anyway. A regular file is moved, never copied, so
    // a huge or sparse one costs nothing.
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;
    const auto bad = file.getSiblingFile (file.getFileName() + ".bad");
    if (::rename (file.getFullPathName().toRawUTF8(), bad.getFullPathName().toRawUTF8()) != 0)
        return std::nullopt;
    return bad;
}
} // namespace halvek::platform
