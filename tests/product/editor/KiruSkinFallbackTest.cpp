// A product kit whose skin cannot be read, or holds what no display could show: the product's own
// skin stands in when the kit's cannot be shown (written once into the cache folder), an element
// out of bounds is left out of a skin that is shown, the reader's problems go to the diagnostics
// log, and a notice says when the kit's skin gave way.
#include "skin/view/SkinView.h"
#include "tests/product/editor/KiruEditorFixture.h"

namespace
{
class KiruSkinFallbackTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    bool logged (const juce::String& text)
    {
        const auto& lines = processor->log_.lines();
        return std::any_of (lines.begin(), lines.end(),
                            [&] (const juce::String& l) { return l.contains (text); });
    }
};

TEST_F (KiruSkinFallbackTest, AKitSkinThatCannotBeShownGivesWayToTheProductsOwnSkin)
{
    struct Case
    {
        const char* what;
        const char* skinText;
        const char* problem; // the reader's "where: what", as it starts
        bool productSkin;    // the product's own skin stands in; else the kit's shows
    };
    const Case cases[] = {
        {"text that is not JSON",
         R"({"format": "halvek-skin", "canvas": [1000, 630], "pages": [{"id": "main"})", "skin.json: ", true},
        {"a canvas of 30000 by 20000",
         R"({"format": "halvek-skin", "canvas": [30000, 20000], "pages": [{"id": "main"}]})",
         "canvas: at most 4096 by 4096", true},
        {"a text of two billion units",
         R"({"format": "halvek-skin", "canvas": [1000, 630], "pages": [{"id": "main",
            "elements": [{"type": "text", "id": "huge", "rect": [0, 0, 2e9, 2e9], "text": "x"}]}]})",
         "pages[0].elements[0]: rect out of range", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TearDown();
        writeProductKit (KiruProcessor::groove);
        const auto skin =
            juce::File (kitFile (KiruProcessor::groove)).getSiblingFile ("skin").getChildFile ("skin.json");
        ASSERT_TRUE (skin.replaceWithText (c.skinText));
        makeProcessor();
        settleKit();
        openEditor();

        const auto shown = [&]
        {
            auto* view = dynamic_cast<halvek::drums::skin::SkinView*> (editor->skin());
            return view != nullptr && view->hasPage (c.productSkin ? "drums" : "main");
        };
        ASSERT_TRUE (tickUntil (shown, std::chrono::seconds (60))) << "the skin shows";
        EXPECT_TRUE (editor->skin()->isVisible());
        EXPECT_LE (editor->getWidth(),
                   juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getWidth());
        EXPECT_TRUE (editor->skinMessageText().startsWith (c.problem)) << editor->skinMessageText();
        EXPECT_TRUE (logged ("skin " + skin.getFullPathName() + ": " + c.problem));
        EXPECT_EQ (logged ("[skin-load] Skin not shown"), c.productSkin)
            << "a notice when the kit's skin gave way";
        EXPECT_EQ (findTestId ("huge"), nullptr);
    }

    // The copy lies in the product's cache folder, where the next start finds it.
    const auto cache = juce::File (juce::SystemStats::getEnvironmentVariable ("HALVEK_VAZEZ_CACHE", {}));
    juce::Array<juce::File> copies;
    cache.getChildFile ("Product Skin").findChildFiles (copies, juce::File::findFiles, true, "skin.json");
    EXPECT_EQ (copies.size(), 1);
}
} // namespace
