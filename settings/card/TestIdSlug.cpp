// Test-id slugs.
#include "settings/card/TestIdSlug.h"

namespace halvek
{
// Builds the slug in one pass: a dash is added only after a letter or digit, which prevents
// leading and doubled dashes, so just the end needs trimming afterwards.
juce::String testIdSlug (const juce::String& text)
{
    juce::String slug;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isLetterOrDigit (c))
            slug << juce::String::charToString (juce::CharacterFunctions::toLowerCase (c));
        else if (slug.isNotEmpty() && !slug.endsWithChar ('-'))
            slug << "-";
    }
    while (slug.endsWithChar ('-'))
        slug = slug.dropLastCharacters (1);
    return slug;
}
} // namespace halvek
