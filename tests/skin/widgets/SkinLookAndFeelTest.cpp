// The skin's look for menus: the flat menu background, the menu colours and font from the style,
// and typefaces loaded from the skin's font files (a missing file keeps the one loaded before).
#include "editor/look/fonts/EmbeddedFonts.h"
#include "skin/widgets/SkinLookAndFeel.h"
#include "tests/skin/widgets/WidgetFixtures.h"
#include "tests/support/TestEnvironment.h"

namespace halvek::drums::skin
{
namespace
{
using namespace test;

// Applies styles to a SkinLookAndFeel and reads back the menu colours, the menu font and the two
// typefaces it holds. The style names its fonts by file, so writeFace first turns embedded font
// data into a real file under the given folder. The font test applies one changing Style to the
// same look again and again, so every step starts from the typefaces the step before left behind.
juce::File writeFace (const juce::File& folder, const char* name, fonts::FaceData face)
{
    const auto file = folder.getChildFile (name);
    file.replaceWithData (face.data, (size_t) face.size);
    return file;
}

TEST (SkinLookAndFeel, MenusGetTheStyleColoursOnAFlatBackgroundAndTheMenuFontSize)
{
    SkinLookAndFeel look;
    Style style;
    style.menuBackground = 0xff102030;
    style.menuText = 0xffe0e0e0;
    style.menuHighlight = 0xff805020;
    style.menuHighlightText = 0xff000000;
    style.menuFontSize = 17.0f;
    look.applyStyle (style);
    EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId), juce::Colour (0xffe0e0e0));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xff805020));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xff000000));
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 17.0f);
    juce::Image image (juce::Image::ARGB, 30, 20, true);
    {
        // The inner scope ends the Graphics before the pixels are read, so drawing that a context
        // may still hold back is finished by then.
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 30, 20);
    }
    // strayFrom gives the worst channel difference over all 600 pixels, so even a one-pixel border
    // in another shade would make this more than 0.
    EXPECT_EQ (strayFrom (image, juce::Colour (0xff102030)), 0) << "no outline";
}

TEST (SkinLookAndFeel, FontFilesGiveTheTypefacesAndAMissingFileKeepsThePreviousOne)
{
    halvek::test::TestEnvironment env;
    SkinLookAndFeel look;
    EXPECT_EQ (look.styleTypeface(), nullptr);
    EXPECT_EQ (look.popupTypeface(), nullptr);
    Style style;
    style.font = writeFace (env.root(), "medium.ttf", fonts::mediumData());
    look.applyStyle (style);
    ASSERT_NE (look.styleTypeface(), nullptr);
    EXPECT_EQ (look.popupTypeface(), look.styleTypeface()) << "popups fall back to the skin font";
    EXPECT_EQ (look.getPopupMenuFont().getTypefaceName(), look.styleTypeface()->getName());

    // style.font still names the medium face, so only the popup typeface may part from the skin
    // font here.
    style.valuePopup.font = writeFace (env.root(), "light.ttf", fonts::lightData());
    look.applyStyle (style);
    ASSERT_NE (look.popupTypeface(), nullptr);
    EXPECT_NE (look.popupTypeface(), look.styleTypeface());

    const auto before = look.styleTypeface();
    style.font = env.root().getChildFile ("gone.ttf");
    look.applyStyle (style);
    EXPECT_EQ (look.styleTypeface(), before);
    // Unlike gone.ttf this file exists but has no bytes, so a check for existence alone would not
    // be enough to keep the old typeface.
    style.font = env.root().getChildFile ("empty.ttf");
    style.font.create();
    look.applyStyle (style);
    EXPECT_EQ (look.styleTypeface(), before);
}
} // namespace
} // namespace halvek::drums::skin
