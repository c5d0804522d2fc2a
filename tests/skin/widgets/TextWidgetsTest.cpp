// The text widgets: glyph strips read by their markers, text shrunk to fit and the dimmed
// placeholder; the groove name's two parts and its favourite star clicked through the window.
#include "skin/widgets/BitmapText.h"
#include "skin/widgets/GrooveName.h"
#include "skin/widgets/TextLabel.h"
#include "tests/skin/widgets/WidgetFixtures.h"

namespace halvek::drums::skin
{
namespace
{
using namespace test;

// A glyph strip `height` high with marker pixels at the given x positions and every glyph pixel
// below the marker band white.
juce::Image glyphStrip (int width, int height, int band, const std::vector<int>& marks)
{
    juce::Image strip (juce::Image::ARGB, width, height, true);
    // The top rows stay transparent to hold the markers, so only the glyph area counts as ink when
    // it is drawn.
    strip.clear ({ 0, band, width, height - band }, juce::Colours::white);
    for (const int x : marks)
        strip.setPixelAt (x, 0, juce::Colour (0xffd03020));
    // Markers here have red 208 (0xd0), and this pixel with 200 tests the limit from below. If it
    // were counted, the strip would gain a glyph starting at its last column.
    strip.setPixelAt (width - 1, 0, juce::Colour (0xffc83020)); // red 200: no marker
    return strip;
}

TEST (BitmapText, MarkersSplitTheStripIntoGlyphsByCharacterCode)
{
    BitmapText label (glyphStrip (300, 12, 1, { 10, 20, 35 }), 1);
    // The strip's width is added as a last entry, so glyph i runs from entry i to entry i + 1 and
    // the final glyph has an end too.
    EXPECT_EQ (label.markers, (std::vector<int> { 10, 20, 35, 300 }));
    // The length is given because the text holds a zero, which would otherwise end it. The literal
    // is split before A, since A is a hex digit and would be read as part of \x02.
    label.setText (std::string ("\x01\x00\x02" "A", 4));
    const auto glyphs = label.glyphs();
    ASSERT_EQ (glyphs.size(), 3u) << "A (65) has no glyph";
    // Code 1 runs from marker 20 to 35, so it is 15 wide; code 0 runs from 10 to 20, and code 2
    // from 35 to the strip's end at 300.
    EXPECT_EQ (glyphs[0].x, 20);
    EXPECT_EQ (glyphs[0].width, 15);
    EXPECT_EQ (glyphs[1].x, 10);
    EXPECT_EQ (glyphs[1].width, 10);
    EXPECT_EQ (glyphs[2].x, 35);
    EXPECT_EQ (glyphs[2].width, 265);
}

TEST (BitmapText, UtfEightDecodesToLatinCodesAndEverythingElseIsAQuestionMark)
{
    struct Case
    {
        std::string text;
        std::vector<int> codes;
    };
    // For é the two bytes carry the bits 3 and 0x29, so 3 x 64 + 41 = 233. A sequence that is cut
    // short or decodes above 255 gives one question mark for the whole sequence, not one per byte.
    const Case cases[] = {
        { "Az", { 65, 122 } },
        { "\xc3\xa9", { 233 } },             // é
        { "\xe2\x82\xac", { 63 } },          // the euro sign is above 255
        { "\xc3", { 63 } },                  // cut short
        { "a\x80" "b", { 97, 63, 98 } },     // a stray continuation byte
        { "\xf0\x9f\x8e\xb5", { 63 } },      // four bytes, far above 255
    };
    for (const auto& c : cases)
        EXPECT_EQ (latinCodes (c.text), c.codes) << c.text;

    std::vector<int> marks;
    // Markers at 0, 2, up to 466 give glyphs for the codes 0 to 233, so é is the last one and
    // starts at 233 x 2 = 466. Both of its raw bytes would have glyphs as well, so a single glyph
    // proves that setText decodes first.
    for (int i = 0; i < 234; ++i)
        marks.push_back (i * 2);
    BitmapText wide (glyphStrip (470, 6, 1, marks), 1);
    wide.setText ("\xc3\xa9");
    ASSERT_EQ (wide.glyphs().size(), 1u);
    EXPECT_EQ (wide.glyphs()[0].x, 466);
}

// Columns that hold any ink, as first and last x; (-1, -1) for none.
std::pair<int, int> inkColumns (const juce::Image& image)
{
    // Columns are scanned from left to right, so the first hit fixes the left end and each later
    // one moves the right end. Pixels at or below half alpha are ignored, which keeps soft edges
    // and dimmed text out of the result.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last };
}

TEST (BitmapText, TextShrinksToFitAndNeverGrowsAndIsCentred)
{
    // Scale 2: two strip pixels per unit. Glyph 0 is 100 pixels wide: two of them sum to 200 = 4 x 50.
    const auto strip = glyphStrip (100, 42, 2, { 0 });
    // The glyphs are 42 - 2 = 40 pixels or 20 units high and fit the 30 of the bounds, so only the
    // width calls for shrinking.
    BitmapText label (strip, 2);
    label.setBounds (0, 0, 50, 30);
    label.setText (std::string ("\0\0", 2));
    auto [first, last] = inkColumns (drawn (label));
    EXPECT_EQ (first, 0) << "fit 0.5, 0.25 units per pixel: 200 pixels fill 50";
    EXPECT_EQ (last, 49);

    BitmapText small (glyphStrip (40, 42, 2, { 0 }), 2);
    small.setBounds (0, 0, 50, 30);
    small.setText (std::string ("\0", 1));
    std::tie (first, last) = inkColumns (drawn (small));
    // The free 50 - 20 = 30 units are shared equally, which puts the ink in columns 15 to 34.
    EXPECT_EQ (first, 15) << "40 pixels at fit 1 are 20 units, centred";
    EXPECT_EQ (last, 34);
}

TEST (BitmapText, AnEmptyTextShowsThePlaceholderDimmedAndNothingWithoutOne)
{
    BitmapText label (glyphStrip (40, 11, 1, { 0, 10, 20, 30 }), 1);
    label.setBounds (0, 0, 40, 10);
    EXPECT_EQ (inkColumns (drawn (label)).first, -1);
    // Two glyphs of 10 pixels take columns 10 to 29 of the 40, so the pixel at x = 20 lies in the
    // placeholder. The single glyph set later takes 15 to 24 and covers the same pixel at full
    // alpha.
    label.setPlaceholder (std::string ("\x01\x01", 2));
    const auto image = drawn (label);
    EXPECT_EQ (image.getPixelAt (20, 5).getAlpha(), juce::roundToInt (0.45 * 255));
    label.setText (std::string ("\x01", 1));
    EXPECT_EQ (drawn (label).getPixelAt (20, 5).getAlpha(), 255);
}

TEST (GrooveName, TheSeparatorSplitsTheNameAndNumberedPartsGetABlank)
{
    struct Case
    {
        const char* text;
        const char* first;
        const char* second;
    };
    // A number that runs into a word gets a blank (02Fill), while one that already has a blank or
    // stands alone is left as it is. Blanks around the separator and at the end are trimmed, and a
    // name without a separator is all first part.
    const Case cases[] = {
        { "Funk Kit - 02Fill", "Funk Kit", "02 Fill" },
        { "Funk Kit - 120 bpm", "Funk Kit", "120 bpm" },
        { "Funk Kit  -  Verse ", "Funk Kit", "Verse" },
        { "Plain", "Plain", "" },
        { "Beat - 12", "Beat", "12" },
    };
    for (const auto& c : cases)
    {
        GrooveName name (juce::Colours::white, juce::Colours::grey, 14.0f);
        name.setBounds (0, 0, 400, 20);
        name.setText (c.text);
        const auto parts = name.split();
        EXPECT_EQ (parts.first, c.first) << c.text;
        EXPECT_EQ (parts.second, c.second) << c.text;
    }
    GrooveName narrow (juce::Colours::white, juce::Colours::grey, 14.0f);
    narrow.setBounds (0, 0, 60, 20);
    narrow.setText ("A Very Long Groove Name Indeed - 03Fill");
    // The bytes are the ellipsis in UTF-8 and need fromUTF8, as a plain char literal is taken as
    // ASCII by juce::String.
    EXPECT_TRUE (narrow.split().first.contains (juce::String::fromUTF8 ("\xe2\x80\xa6"))) << "shortened in the middle";
}

TEST (GrooveName, TheStarSitsLeftOfTheCentredTextAndTogglesOnlyOnAReleaseInsideIt)
{
    WidgetWindow window (300, 40);
    GrooveName name (juce::Colours::white, juce::Colours::grey, 14.0f);
    name.setBounds (10, 10, 280, 20);
    name.setText ("Funk Kit - 02Fill");
    window.addAndMakeVisible (name);
    drawn (name);
    EXPECT_FALSE (name.star.isVisible()) << "hidden until favourites are on";
    const auto alone = inkColumns (drawn (name));

    bool favourite = false;
    int toggles = 0;
    // The flag lives in the test: the star asks for it through isFavourite and requests a change
    // through toggle, which has to flip it.
    name.star.isFavourite = [&] { return favourite; };
    name.star.toggle = [&] { favourite = ! favourite; ++toggles; };
    name.star.baseColour = juce::Colours::grey;
    name.star.hoverColour = juce::Colours::gold;
    name.star.setVisible (true);
    // Measured after the star is shown, so the ink now spans star and text. The middle of the 280
    // wide name is 140; the tolerance allows for glyphs that do not fill their cells.
    const auto withStar = inkColumns (drawn (name));
    EXPECT_EQ (name.star.getBounds().getWidth(), 20);
    EXPECT_LT (withStar.first, alone.first) << "the group moves left to make room";
    EXPECT_NEAR ((withStar.first + withStar.second) / 2.0, 140.0, 3.0) << "and stays centred";

    // Taken after the drawing above, when the star has its place beside the text.
    const auto star = window.centreOf (name.star);
    window.mouse.click (star);
    EXPECT_EQ (toggles, 1);
    EXPECT_TRUE (favourite);
    window.mouse.press (star);
    // The star is 20 wide, so 40 pixels from its centre is 30 beyond its right edge when the
    // button is released.
    window.mouse.drag (star.translated (40, 0));
    window.mouse.release (star.translated (40, 0));
    EXPECT_EQ (toggles, 1) << "released outside the star";
    window.mouse.click (window.at (name, { 250, 10 }));
    EXPECT_EQ (toggles, 1) << "the name itself takes no clicks";
}

TEST (TextLabel, ALongTextEndsWithAnEllipsisInsideItsBounds)
{
    TextLabel label (juce::Font (13.0f), juce::Colours::white);
    label.setBounds (0, 0, 40, 16);
    label.setText ("a text far too long for forty pixels");
    const auto [first, last] = inkColumns (drawn (label));
    // inkColumns gives -1 for an empty image, so this also demands that some text is drawn.
    EXPECT_GE (first, 0);
    EXPECT_LE (last, 39);
}
} // namespace
} // namespace halvek::drums::skin
