// A product kit whose skin cannot be read: the product's own skin stands in (written once into
// the cache folder), the reader's problem goes to the diagnostics log, and a notice says what
// happened.
#include "skin/view/SkinView.h"
#include "tests/product/editor/KiruEditorFixture.h"

namespace
{
class KiruSkinFallbackTest : public halvek::drums::testing::KiruEditorFixture
{
};

TEST_F (KiruSkinFallbackTest, AKitSkinThatCannotBeReadGivesWayToTheProductsOwnSkin)
{
    writeProductKit (KiruProcessor::groove);
    const auto skin =
        juce::File (kitFile (KiruProcessor::groove)).getSiblingFile ("skin").getChildFile ("skin.json");
    ASSERT_TRUE (skin.replaceWithText (
        R"({"format": "halvek-skin", "canvas": [1000, 630], "pages": [{"id": "main"})"));
    makeProcessor();
    settleKit();
    openEditor();

    const auto productPage = [&]
    {
        auto* view = dynamic_cast<halvek::drums::skin::SkinView*> (editor->skin());
        return view != nullptr && view->hasPage ("drums") && view->hasPage ("mixer");
    };
    ASSERT_TRUE (tickUntil (productPage, std::chrono::seconds (60))) << "the product's own skin shows";
    EXPECT_TRUE (editor->skin()->isVisible());
    EXPECT_GT (editor->skin()->getWidth(), 0);
    EXPECT_TRUE (editor->skinMessageText().startsWith ("skin.json: ")) << editor->skinMessageText();

    const auto& lines = processor->log_.lines();
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(),
                              [&] (const juce::String& l)
                              { return l.contains ("skin " + skin.getFullPathName() + ": skin.json: "); }));
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(),
                              [] (const juce::String& l)
                              { return l.contains ("[skin-load] Skin not shown"); }))
        << "a notice tells the user";

    // The copy lies in the product's cache folder, where the next start finds it.
    const auto cache = juce::File (juce::SystemStats::getEnvironmentVariable ("HALVEK_VAZEZ_CACHE", {}));
    ASSERT_TRUE (cache.isDirectory());
    juce::Array<juce::File> copies;
    cache.getChildFile ("Product Skin").findChildFiles (copies, juce::File::findFiles, true, "skin.json");
    EXPECT_EQ (copies.size(), 1);
}
} // namespace
