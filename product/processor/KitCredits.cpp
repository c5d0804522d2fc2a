// Reads a kit's content record for its licence and credits.
#include "product/processor/KitCredits.h"

#include "kit/container/KitText.h"

namespace kiru
{
namespace
{
// A record that large is not one of ours; its texts are cut well below it.
constexpr int maxRecordBytes = 256 * 1024;
constexpr int maxLineCharacters = 2000, maxLicenceCharacters = 8000, maxCreditLines = 32;

// Printable text: control characters become spaces (line breaks too, unless kept), runs of spaces
// at the ends go, and a text longer than `limit` ends in an ellipsis.
juce::String printable (const juce::String& text, bool keepLines, int limit)
{
    juce::String clean;
    for (const auto c : text)
    {
        if (c == '\n' && keepLines)
            clean << "\n";
        else if (c < 32 || c == 127)
            clean << " ";
        else
            clean << juce::String::charToString (c);
    }
    clean = clean.trim();
    if (clean.length() > limit)
        clean = clean.substring (0, limit).trimEnd() + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
    return clean;
}
} // namespace

std::optional<KitCredits> readKitCredits (const juce::String& kit, const juce::String& path)
{
    const auto record = path.endsWithIgnoreCase (".json")
                            ? juce::File (path).getSiblingFile ("content.json").getFullPathName()
                            : path + "/content.json";
    std::string error;
    const auto text = halvek::sampler::readKitText (record.toStdString(), &error);
    if (!text || text->size() > (std::size_t)maxRecordBytes)
        return std::nullopt;
    const auto json = juce::JSON::parse (juce::String::fromUTF8 (text->data(), (int)text->size()));
    if (!json.isObject())
        return std::nullopt;

    KitCredits found;
    found.kit = kit;
    if (json["licence"].isString())
        found.licence = printable (json["licence"].toString(), true, maxLicenceCharacters);
    if (const auto* lines = json["credits"].getArray())
        for (const auto& line : *lines)
            if (line.isString() && found.credits.size() < maxCreditLines)
                if (const auto clean = printable (line.toString(), false, maxLineCharacters);
                    clean.isNotEmpty())
                    found.credits.add (clean);
    if (found.licence.isEmpty() && found.credits.isEmpty())
        return std::nullopt;
    return found;
}
} // namespace kiru
