// Reading small XML files that come from outside (the app-wide configuration, the notices store)
// through JUCE's parser, which recurses once per element level and expands the entities of a
// document type definition without limit. Only texts in the plain form that JUCE's own writer
// produces, nested no deeper than a fixed limit, reach the parser.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>

namespace halvek::platform
{
// Our files nest one or two levels.
inline constexpr int maxXmlNesting = 64;

// Far above any of our files: JUCE interns every element and attribute name in its identifier
// pool and a value tree keeps its properties in a list searched on every insert, so both cost
// time by the square of their count.
inline constexpr std::size_t maxXmlAttributes = 4096; // per element
inline constexpr std::size_t maxXmlNames = 16384;     // different names in one text

// Whether the text is one element (after an optional XML declaration, processing instructions,
// comments and ASCII white space) in plain form, with no element more than maxDepth levels deep,
// none with more than maxXmlAttributes attributes and no more than maxXmlNames different names.
// Plain form: names of ASCII letters, digits and "_-:.", attributes of the form name="value" or
// name='value', character data, comments and CDATA sections, and no entity references but &amp;
// &quot; &apos; &lt; &gt; and character references. A document type definition, and a processing
// instruction inside an element (on which JUCE's parser can loop forever), are not plain form.
// A text that passes is parsed by JUCE as the scan reads it.
bool isPlainXmlWithin (const juce::String& text, int maxDepth);

// The document element, or null when the text is not plain XML within maxDepth or does not parse.
std::unique_ptr<juce::XmlElement> parseXmlWithin (const juce::String& text, int maxDepth = maxXmlNesting);

// The file's document element as a value tree (attributes as properties, child elements as
// children), or an invalid tree when the file is missing, no regular file, larger than maxBytes,
// not UTF-8, or not plain XML within maxXmlNesting.
juce::ValueTree readXmlTreeFile (const juce::File& file, juce::int64 maxBytes);

// Moves a regular file that could not be read to "<name>.bad" beside it (replacing an older one),
// so that rewriting the file does not lose what it held. Returns the kept file; nothing when the
// name is not a regular file (a FIFO, a device, a link) or the move failed.
std::optional<juce::File> keepUnreadableFile (const juce::File& file);
} // namespace halvek::platform
