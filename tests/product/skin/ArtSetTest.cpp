// The art generator: every strip drawn at 2x is the same picture as at 1x, only finer; button
// strips follow the widgets' frame order; a bad art entry names itself and its problem.
#include "product/skin/ArtSet.h"
#include "product/skin/ProductSkin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiru::skinart;

namespace
{
const ArtPainters& painters()
{
    static const ArtPainters paint (halvek::derivePalette (halvek::defaultPaletteSpec()));
    return paint;
}

// The 2x image averaged down over 2 x 2 blocks (premultiplied, as the image stores it).
juce::Image halved (const juce::Image& twice)
{
    juce::Image out (juce::Image::ARGB, twice.getWidth() / 2, twice.getHeight() / 2, true);
    const juce::Image::BitmapData in (twice, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (out, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < out.getHeight(); ++y)
        for (int x = 0; x < out.getWidth(); ++x)
        {
            int sum[4] = {};
            for (int d = 0; d < 4; ++d)
            {
                const auto* p = in.getPixelPointer (2 * x + d % 2, 2 * y + d / 2);
                for (int c = 0; c < 4; ++c)
                    sum[c] += p[c];
            }
            auto* q = to.getPixelPointer (x, y);
            for (int c = 0; c < 4; ++c)
                q[c] = (juce::uint8) ((sum[c] + 2) / 4);
        }
    return out;
}

// Mean absolute difference per channel byte (0..255) of two images of one size.
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                sum += std::abs ((int) da.getPixelPointer (x, y)[c] - (int) db.getPixelPointer (x, y)[c]);
    return sum / (4.0 * a.getWidth() * a.getHeight());
}
} // namespace

// A strip whose 2x drawing were laid out in pixels instead of canvas units, or cut into frames at
// another height, would differ from its 1x drawing far beyond what finer edges and text explain
// (glyphs are placed per density, so a plate filled with a word differs by up to about 9).
TEST (ArtSetTest, EveryStripAtTwoTimesIsTheOneTimeStripAtTwiceTheDensity)
{
    for (const auto& spec : artSpecs (kiru::productSkinTemplate()))
    {
        if (spec.look == "background")
            continue; // page-sized; its panels are drawn by the same painter as "panel" strips
        SCOPED_TRACE (spec.name);
        const auto once = drawArt (spec, painters(), 1);
        const auto twice = drawArt (spec, painters(), 2);
        ASSERT_EQ (once.getWidth(), spec.width);
        ASSERT_EQ (once.getHeight(), spec.height * spec.frames);
        ASSERT_EQ (twice.getWidth(), 2 * once.getWidth());
        ASSERT_EQ (twice.getHeight(), 2 * once.getHeight());
        EXPECT_LT (meanDifference (once, halved (twice)), 12.0);
    }
}

// The widgets read six-frame strips as off, on, hovered off, hovered on, pressed off, pressed on,
// and two-frame strips as off and on.
TEST (ArtSetTest, ButtonFramesFollowTheWidgetsFrameOrder)
{
    struct Case
    {
        int frame, frames;
        bool on, hover, down;
    };
    const Case cases[] = { { 0, 6, false, false, false }, { 1, 6, true, false, false }, { 2, 6, false, true, false },
                           { 3, 6, true, true, false },   { 4, 6, false, true, true },  { 5, 6, true, true, true },
                           { 0, 2, false, false, false }, { 1, 2, true, false, false }, { 0, 1, false, false, false } };
    for (const auto& c : cases)
    {
        const auto state = ButtonState::ofFrame (c.frame, c.frames);
        EXPECT_EQ (state.on, c.on) << c.frame << "/" << c.frames;
        EXPECT_EQ (state.hover, c.hover) << c.frame << "/" << c.frames;
        EXPECT_EQ (state.down, c.down) << c.frame << "/" << c.frames;
    }
    // The drawn frames differ where the states do.
    const auto strip = drawArt ({ "b", "button", 22, 16, 6, juce::JSON::parse (R"({"glyph": "M", "colour": "mute"})") }, painters(), 1);
    auto frame = [&] (int i) { return strip.getClippedImage ({ 0, 16 * i, 22, 16 }).createCopy(); };
    EXPECT_GT (meanDifference (frame (0), frame (1)), 10.0);
}

// The columns of a frame that hold its word: pixels far from the key's fill along the middle row
// band (the word lies there; the border does not).
int wordWidth (const juce::Image& frame)
{
    const auto fill = frame.getPixelAt (3, frame.getHeight() / 2);
    int first = frame.getWidth(), last = -1;
    for (int x = 3; x < frame.getWidth() - 3; ++x)
        for (int y = frame.getHeight() / 3; y < frame.getHeight() * 2 / 3; ++y)
            if (std::abs (frame.getPixelAt (x, y).getBrightness() - fill.getBrightness()) > 0.3f)
            {
                first = std::min (first, x);
                last = std::max (last, x);
            }
    return last - first + 1;
}

// The product's switch says OFF on its off frames and ON on its on frames: the off word is the
// wider one in every pair of frames of one look (plain, hovered, pressed).
TEST (ArtSetTest, TheSwitchNamesTheStateItIsIn)
{
    const auto specs = artSpecs (kiru::productSkinTemplate());
    const auto toggle =
        std::find_if (specs.begin(), specs.end(), [] (const auto& s) { return s.name == "btn.toggle"; });
    ASSERT_NE (toggle, specs.end());
    EXPECT_EQ (toggle->options["glyph"].toString(), "OFF");
    EXPECT_EQ (toggle->options["glyphOn"].toString(), "ON");
    const auto strip = drawArt (*toggle, painters(), 2);
    const int h = 2 * toggle->height;
    const auto frame = [&] (int i) {
        return strip.getClippedImage ({0, h * i, strip.getWidth(), h}).createCopy();
    };
    for (int i = 0; i + 1 < toggle->frames; i += 2)
    {
        ASSERT_FALSE (ButtonState::ofFrame (i, toggle->frames).on);
        ASSERT_TRUE (ButtonState::ofFrame (i + 1, toggle->frames).on);
        EXPECT_GT ((double)wordWidth (frame (i)), 1.15 * wordWidth (frame (i + 1)))
            << "frames " << i << " and " << i + 1;
    }
}

TEST (ArtSetTest, ABadArtEntryNamesItselfAndItsProblem)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        { R"({"_art": {"k": {"look": "spiral", "size": [4, 4]}}})", "_art.k: unknown look 'spiral'" },
        { R"({"_art": {"k": {"look": "knob", "size": [4]}}})", "_art.k: size must be [width, height] above 0" },
        { R"({"_art": {"k": {"look": "knob", "size": [4, 0]}}})", "_art.k: size must be [width, height] above 0" },
        { R"({"_art": {"k": {"look": "knob", "size": [4, 4], "frames": 0}}})", "_art.k: frames must be 1 to 128" },
        { R"({"_labels": {"kick": "KICK"}})", "_labelSize: expected [width, height]" },
    };
    for (const auto& c : cases)
    {
        try
        {
            artSpecs (juce::JSON::parse (c.json));
            ADD_FAILURE() << c.json;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), c.message);
        }
    }
}
