// The shared interface constants: function-local statics, so they exist before any unit uses them.
#include "editor/shell/UiConstants.h"

namespace halvek::ui
{
// Defines the accessors behind the shared identifiers, tooltips, colours and one rectangle. Each
// accessor returns its static by const reference, and the language makes the first construction
// thread-safe. Two macros, undefined again right after use, write out the identifier and colour
// accessors; the rest are spelled out by hand.
#define HALVEK_ID(fn, text)                                                                                    \
    const juce::Identifier& fn()                                                                               \
    {                                                                                                          \
        static const juce::Identifier value (text);                                                           \
        return value;                                                                                          \
    }

// Identifiers compare by their text, so a changed string no longer finds properties stored under
// the old one.
HALVEK_ID (paramNodeType, "PARAM")
HALVEK_ID (paramIdProperty, "id")
HALVEK_ID (paramValueProperty, "value")
HALVEK_ID (testIdProperty, "test-id")
HALVEK_ID (valueHintProperty, "halvek.valueHint")
HALVEK_ID (volatileProperty, "halvek.parity.volatile")
#undef HALVEK_ID

const juce::String& auditionTip()
{
    static const juce::String text ("Audition");
    return text;
}

const juce::String& notDownloadedTip()
{
    static const juce::String text ("Not downloaded yet: click to download the rest of the kit");
    return text;
}

namespace colours
{
// The argument is a packed value in the order alpha, red, green, blue: 0xffc9a04a gives alpha 255,
// red 201, green 160, blue 74.
#define HALVEK_COLOUR(fn, argb)                                                                                \
    const juce::Colour& fn()                                                                                   \
    {                                                                                                          \
        static const juce::Colour value (juce::uint32 (argb));                                                \
        return value;                                                                                          \
    }

// Every value in this list starts with ff and is therefore opaque.
HALVEK_COLOUR (dialogFill, 0xff18191b)
HALVEK_COLOUR (dialogOutline, 0xff3a3d43)
HALVEK_COLOUR (dialogMessage, 0xffafb6bb)
HALVEK_COLOUR (dialogButtonText, 0xfff2f2f2)
HALVEK_COLOUR (dialogButtonOutline, 0xff5e6065)
HALVEK_COLOUR (accent, 0xffc9a04a)
HALVEK_COLOUR (accentHover, 0xffd2ac5c)
HALVEK_COLOUR (destructiveText, 0xffe69e95)
HALVEK_COLOUR (aboutBand, 0xff151618)
HALVEK_COLOUR (aboutBandLine, 0xff2b2d30)
HALVEK_COLOUR (aboutWordmark, 0xfff0f2f3)
HALVEK_COLOUR (aboutTrademark, 0xff949ba1)
HALVEK_COLOUR (aboutLink, 0xffd6b778)
HALVEK_COLOUR (keyLines, 0xff2c2f34)
HALVEK_COLOUR (alertMark, 0xffd75547)
#undef HALVEK_COLOUR
} // namespace colours

const juce::Rectangle<int>& aboutPictureArea()
{
    // Given as x, y, width and height, not as two corners: the area runs from 84 to 765 across and
    // from 225 to 611 down.
    static const juce::Rectangle<int> area (84, 225, 681, 386);
    return area;
}
} // namespace halvek::ui
