// One-line JSON writing with fixed decimal places, and parsing behind a nesting limit.
#include "mixer/mix/JsonText.h"

#include "core/platform/TextFile.h"
#include "kit/text/JsonIntegers.h"
#include "kit/text/JsonKeys.h"
#include "kit/text/JsonNesting.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <cmath>

namespace halvek::drums
{
namespace
{
void write (juce::String& out, const juce::var& value);

void writeString (juce::String& out, const juce::String& text)
{
    out << '"' << juce::JSON::escapeString (text) << '"';
}

void write (juce::String& out, const juce::var& value)
{
    if (value.isString())
        writeString (out, value.toString());
    else if (value.isVoid())
        out << "null";
    else if (value.isUndefined())
        out << "undefined";
    else if (value.isBool())
        out << ((bool)value ? "true" : "false");
    else if (value.isInt() || value.isInt64())
        out << juce::String ((juce::int64)value);
    else if (value.isDouble())
        out << formatJsonNumber ((double)value);
    else if (const auto* array = value.getArray())
    {
        out << '[';
        for (int i = 0; i < array->size(); ++i)
        {
            if (i > 0)
                out << ", ";
            write (out, array->getReference (i));
        }
        out << ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out << '{';
        const auto& properties = object->getProperties();
        for (int i = 0; i < properties.size(); ++i)
        {
            if (i > 0)
                out << ", ";
            writeString (out, properties.getName (i).toString());
            out << ": ";
            write (out, properties.getValueAt (i));
        }
        out << '}';
    }
    else
        out << "null";
}
} // namespace

juce::var parseJsonText (const juce::String& text)
{
    // juce::JSON parses recursively and reads integer parts into an unbounded 64-bit sum: deep
    // texts and over-long integers are refused before it sees them (the scans look at the
    // characters as JUCE decodes them).
    // JUCE's parser steps through UTF-8 without bounds: a truncated sequence would take it past
    // the text's end, so only well-formed UTF-8 reaches it.
    const auto* raw = text.toRawUTF8();
    const auto length = std::strlen (raw);
    if (length > (std::size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (raw, (int) length))
        return {};
    const auto projected = platform::asciiProjection (text);
    if (! sampler::jsonNestsWithin (projected, maxJsonDepth) || ! sampler::jsonIntegersFit (projected)
        || ! sampler::jsonKeysWithin (projected))
        return {};
    juce::var result;
    if (juce::JSON::parse (text, result).failed())
        return {};
    return result;
}

juce::String writeJsonText (const juce::var& value)
{
    juce::String out;
    write (out, value);
    return out;
}

juce::String formatJsonNumber (double value)
{
    if (!std::isfinite (value))
        return "null";
    char buffer[400];
    if (value == std::trunc (value) && std::abs (value) < 1.0e15)
    {
        const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 1);
        return juce::String (buffer, (size_t)(end.ptr - buffer));
    }
    const auto end = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 15);
    auto* last = end.ptr;
    while (last > buffer + 1 && last[-1] == '0' && last[-2] != '.')
        --last;
    return juce::String (buffer, (size_t)(last - buffer));
}
} // namespace halvek::drums
