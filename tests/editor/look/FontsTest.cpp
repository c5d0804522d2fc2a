// The embedded faces and the named-resource table: what the table finds (and what it does not),
// the faces by weight, one shared typeface per face, and the display font's size rule.
#include "editor/look/KiruStyle.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/fonts/EmbeddedFonts.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
TEST (Fonts, TheNamedResourceTableHoldsTheBoldFaceAndTheStripDescription)
{
    // Starts at -1, so a size above zero can only have come from the table.
    int size = -1;
    const auto* bold = BinaryData::getNamedResource ("MontserratBold_ttf", size);
    ASSERT_NE (bold, nullptr);
    EXPECT_GT (size, 100000);
    // The name and style checked below are read from the font data itself, which shows that the
    // bytes are the right face.
    const auto face = juce::Typeface::createSystemTypefaceFor (bold, (size_t)size);
    EXPECT_EQ (face->getName(), "Montserrat");
    EXPECT_EQ (face->getStyle(), "Bold");

    EXPECT_NE (BinaryData::getNamedResource ("strip_json", size), nullptr);
    EXPECT_GT (size, 0);
    // Keys are the identifier form of a file name, so the original name finds nothing. The size
    // falls from strip_json's positive value to 0, and so a failed lookup must write it too.
    EXPECT_EQ (BinaryData::getNamedResource ("Montserrat-Bold.ttf", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);

    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("strip_json"), "strip.json");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("MontserratBold_ttf"), "Montserrat-Bold.ttf");
    // The original file name is an answer here and not a key.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("strip.json"), nullptr);
}

TEST (Fonts, FacesAreMadeOnceAndSharedByWeight)
{
    // Compares pointers, so an equal face loaded a second time would fail.
    EXPECT_EQ (fonts::regular(), fonts::regular());
    EXPECT_EQ (fonts::regular()->getStyle(), "Regular");
    EXPECT_EQ (fonts::medium()->getStyle(), "Medium");
    EXPECT_EQ (fonts::semiBold()->getStyle(), "SemiBold");
    const auto light = fonts::lightData();
    EXPECT_EQ (juce::Typeface::createSystemTypefaceFor (light.data, (size_t)light.size)->getStyle(), "Light");

    struct Case
    {
        int weight;
        juce::Typeface::Ptr face;
    };
    // Weights 1 and 2 share the medium face, and 4 falls back to the regular one.
    for (const auto& c : {Case{0, fonts::regular()}, Case{1, fonts::medium()}, Case{2, fonts::medium()},
                          Case{3, fonts::semiBold()}, Case{4, fonts::regular()}})
        EXPECT_EQ (kiru::style::displayTypeface (c.weight), c.face) << c.weight;

    EXPECT_EQ (kiru::style::font (true, 12.0f).getTypefacePtr(), fonts::medium());
    EXPECT_EQ (kiru::style::font (false, 12.0f).getTypefacePtr(), fonts::regular());
}

TEST (Fonts, TheDisplayFontIsSetLargerThanItsSizeAndTracksByHeight)
{
    const auto f = kiru::style::displayFont (3, 8.2f, 0.0f);
    // The height is the size divided by 0.82: 8.2 / 0.82 = 10.
    EXPECT_NEAR (f.getHeight(), 10.0f, 1e-5f);
    EXPECT_EQ (f.getTypefacePtr(), fonts::semiBold());
    EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.0f);
    // JUCE takes extra kerning as a share of the font height. Size 16.4 gives a height of 20, so a
    // tracking of 2 becomes 2 / 20 = 0.1.
    EXPECT_NEAR (kiru::style::displayFont (1, 16.4f, 2.0f).getExtraKerningFactor(), 2.0f / 20.0f, 1e-6f);
}

TEST (Fonts, TheLookSetsItsTextInTheEmbeddedFaces)
{
    LookAndFeel look;
    EXPECT_EQ (look.font (13.0f).getTypefacePtr(), fonts::regular());
    EXPECT_EQ (look.strongFont (13.0f).getTypefacePtr(), fonts::medium());
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f)), fonts::regular()) << "the default sans-serif face";

    // A style face of another family keeps its own strong weight unless one is given.
    const auto other = fonts::semiBold();
    // Changed after the look was built, so strongFont has to read the style on each call. With the
    // regular face back in place, the medium one returns as the strong face.
    look.style.regular = other;
    EXPECT_EQ (look.strongFont (13.0f).getTypefacePtr(), other);
    look.style.regular = fonts::regular();
    EXPECT_EQ (look.strongFont (13.0f).getTypefacePtr(), fonts::medium());
}
} // namespace
} // namespace halvek
