// Tip lines.
#include "settings/card/TipText.h"

#include "settings/card/TabularText.h"

namespace halvek
{
// Breaks a tip greedily into lines by measured width, keeping the line being filled in current and
// the index of the next unplaced word in taken. Once maxLines - 1 lines are stored, the first word
// that does not fit ends the loop; the leftover words are then joined to current, which is cut
// back until the ellipsis fits too.
juce::StringArray wrapTipText (const juce::String& text, const juce::Font& font, int maxLines, float width)
{
    juce::StringArray words;
    words.addTokens (text, " \n\r", {});
    words.removeEmptyStrings();

    const auto fits = [&] (const juce::String& line) { return tabularWidth (font, line) <= width; };
    juce::StringArray lines;
    juce::String current;
    int taken = 0;
    for (; taken < words.size(); ++taken)
    {
        const auto& word = words[taken];
        if (current.isEmpty())
        {
            current = word;
            continue;
        }
        const auto candidate = current + " " + word;
        if (fits (candidate))
            current = candidate;
        else if (lines.size() == maxLines - 1)
            break;
        else
        {
            lines.add (current);
            current = word;
        }
    }
    if (maxLines <= 0 || current.isEmpty())
        return lines;
    // Having taken every word is not enough: a last word wider than the width still needs the
    // ellipsis path.
    if (taken == words.size() && fits (current))
    {
        lines.add (current);
        return lines;
    }
    for (int i = taken; i < words.size(); ++i)
        current << " " << words[i];
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar)0x2026);
    while (current.isNotEmpty() && !fits (current.trimEnd() + ellipsis))
        current = current.dropLastCharacters (1);
    lines.add (current.trimEnd() + ellipsis);
    return lines;
}
} // namespace halvek
