// Which art a page and an element need.
#include "skin/model/ArtNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
using ::testing::ElementsAre;

// Pins down which image names a page or an element asks for. Both tests start from the skin that
// sampleSkin builds and reach its elements by position, so reordering main.elements changes what
// they check. pageArt gathers from background, elements, overlay and style; elementArt and
// isConditional look at one element alone.
Element imageElement (std::string image, std::string visibleWhen = {})
{
    Element e;
    e.type = "image";
    e.image = std::move (image);
    e.visibleWhen = std::move (visibleWhen);
    return e;
}

Skin sampleSkin()
{
    Skin skin;
    Page main;
    main.id = "main";
    // The first layer is conditional and is passed over; bgMain is the first without a condition
    // and is taken, so bgOther is not needed.
    main.background = { { "bgMixer", {}, "ui.page==mixer" }, { "bgMain", {}, "" }, { "bgOther", {}, "" } };
    auto pads = imageElement ("pad");
    pads.type = "repeat";
    pads.templateElements = { imageElement ("padArt"), imageElement ("hidden", "ui.x==1") };
    auto lit = imageElement ("kickLit", "piece:kick.loaded==1");
    lit.imageBy.images = { { "a", "byA" } };
    lit.popup.image = "pop";
    lit.loadedImage = "loaded";
    main.elements = { pads, lit, imageElement ("mixerOnly", "ui.page==mixer") };
    Page noDefault;
    noDefault.id = "grooves";
    noDefault.background = { { "bgG", {}, "ui.a==1" } };
    skin.pages = { main, noDefault };
    skin.overlay = { imageElement ("over"), imageElement ("overHidden", "ui.y==2") };
    skin.style.popupImage = "stylePop";
    return skin;
}

TEST (ArtNames, PageArtTakesTheFirstUnconditionalLayerAndUnconditionalElements)
{
    const auto skin = sampleSkin();
    // The names come sorted. "hidden" counts although its template element has a condition, and
    // kickLit counts because its condition is on piece state; mixerOnly and overHidden are left
    // out.
    EXPECT_THAT (pageArt (skin, "main"),
                 ElementsAre ("bgMain", "byA", "hidden", "kickLit", "loaded", "over", "pad", "padArt", "pop", "stylePop"));
    EXPECT_THAT (pageArt (skin, "grooves"), ElementsAre ("over", "stylePop"));
    EXPECT_THAT (pageArt (skin, "nowhere"), ElementsAre ("over", "stylePop"));
}

TEST (ArtNames, ElementArtIncludesTheTemplateAndConditionsExcludePieceState)
{
    const auto skin = sampleSkin();
    EXPECT_THAT (elementArt (skin.pages[0].elements[0]), ElementsAre ("hidden", "pad", "padArt"));
    EXPECT_FALSE (isConditional (skin.pages[0].elements[0]));
    EXPECT_FALSE (isConditional (skin.pages[0].elements[1]));
    EXPECT_TRUE (isConditional (skin.pages[0].elements[2]));
}
} // namespace
} // namespace halvek::drums::skin
