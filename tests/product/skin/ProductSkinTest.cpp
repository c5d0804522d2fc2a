// The product skin as the build draws it: the real reader accepts every page, element, key, image
// and expression without a message; every strip exists at 1x and 2x; every page can be opened; a
// kit with the largest number of strips still fits the canvas; every insert parameter has a knob.
#include "fx/catalogue/InsertCatalogue.h"
#include "product/description/KiruProduct.h"
#include "skin/model/Repeat.h"
#include "skin/model/SkinReader.h"
#include "skin/model/Visibility.h"
#include "skin/menus/SkinMenus.h"
#include "skin/view/SkinVocabulary.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <set>

using namespace halvek::drums::skin;

namespace
{
// The most pieces or buses a product kit shows side by side on one page.
constexpr int widestKit = 16;

const juce::File skinFolder { HALVEK_PRODUCT_SKIN };

class ProductSkinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loaded = loadSkin (skinFolder.getChildFile ("skin.json"));
        ASSERT_FALSE (loaded.skin.pages.empty()) << "no skin at " << skinFolder.getFullPathName();
    }

    const Skin& skin() const { return loaded.skin; }

    // One frame of an image in canvas units, from the file the image table names.
    juce::Rectangle<int> frameOf (const std::string& name)
    {
        if (const auto known = frames.find (name); known != frames.end())
            return known->second;
        const auto art = skin().images.find (name);
        if (art == skin().images.end())
            return {};
        const auto image = juce::ImageFileFormat::loadFrom (art->second.file);
        return frames[name] = { image.getWidth() / skin().scale, image.getHeight() / art->second.frames / skin().scale };
    }

    // Where an element lies on the canvas: the rect for elements the skin sizes, the size for bar
    // meters, the frame of its art for the rest.
    juce::Rectangle<int> boundsOf (const Element& e)
    {
        if (e.type == "meter" && e.style == "bar")
            return { e.at.x, e.at.y, e.size.x, e.size.y };
        const bool artSized = e.type == "image" || e.type == "filmstrip" || e.type == "menu" || e.type == "meter" ||
                              (e.type == "button" && ! e.image.empty());
        if (! artSized)
            return { e.rect.x, e.rect.y, e.rect.w, e.rect.h };
        return frameOf (e.image).withPosition (e.at.x, e.at.y);
    }

    // The elements of a page as a view places them for a kit of `count` pieces, buses and triggers.
    std::vector<Element> expanded (const std::vector<Element>& elements, int count)
    {
        std::vector<RepeatItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back ({ "item" + std::to_string (i), "Item " + std::to_string (i) });
        std::vector<Element> out;
        for (const auto& e : elements)
        {
            if (e.type != "repeat")
                out.push_back (e);
            else
                for (auto& copy : expandRepeat (e, items))
                    out.push_back (std::move (copy));
        }
        return out;
    }

    LoadResult loaded;
    std::map<std::string, juce::Rectangle<int>> frames;
};

// Width and height from a PNG file's header, without decoding its pixels.
juce::Point<int> pngSize (const juce::File& file)
{
    juce::MemoryBlock header;
    if (! file.loadFileAsData (header) || header.getSize() < 24)
        return {};
    const auto* bytes = static_cast<const unsigned char*> (header.getData());
    auto big = [&] (int at) { return (int) ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]); };
    return { big (16), big (20) };
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}
} // namespace

// Unknown element types, keys, images, lists, expressions and missing files are all messages of
// the reader, so an empty list means the skin uses only what the format knows.
TEST_F (ProductSkinTest, TheReaderAcceptsEverythingWithoutAMessage)
{
    EXPECT_TRUE (loaded.messages.empty()) << joined (loaded.messages);
    EXPECT_EQ (skin().canvasWidth, 1000);
    EXPECT_EQ (skin().canvasHeight, 530);
    EXPECT_EQ (skin().scale, 2);
    std::vector<std::string> pages;
    for (const auto& page : skin().pages)
        pages.push_back (page.id);
    EXPECT_EQ (pages, (std::vector<std::string> { "drums", "mixer", "effects", "grooves", "settings", "info" }));
    EXPECT_TRUE (skin().style.font.existsAsFile());
}

TEST_F (ProductSkinTest, EveryImageExistsAtOneAndTwoTimesInWholeFrames)
{
    ASSERT_GT (skin().images.size(), 40u);
    for (const auto& [name, art] : skin().images)
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (art.file.getParentDirectory().getFileName(), "2x");
        const auto twice = pngSize (art.file);
        const auto once = juce::ImageFileFormat::loadFrom (art.file.getParentDirectory().getSiblingFile ("1x").getChildFile (art.file.getFileName()));
        ASSERT_TRUE (once.isValid());
        EXPECT_EQ (twice, juce::Point<int> (2 * once.getWidth(), 2 * once.getHeight()));
        EXPECT_EQ (once.getHeight() % art.frames, 0);
        // Something is drawn: not every pixel of the first frame is transparent.
        bool drawn = false;
        for (int y = 0; y < once.getHeight() / art.frames && ! drawn; ++y)
            for (int x = 0; x < once.getWidth() && ! drawn; ++x)
                drawn = once.getPixelAt (x, y).getAlpha() > 0;
        EXPECT_TRUE (drawn);
    }
}

// Every page has a button in the overlay that opens it, and every page the product treats as one
// that returns to the page it was opened from exists.
TEST_F (ProductSkinTest, EveryPageHasAButtonAndTheReturningPagesExist)
{
    std::set<std::string> opened;
    for (const auto& e : skin().overlay)
    {
        std::string name, value;
        if (parseUiAssignment (e.set, name, value) && name == "ui.page")
            opened.insert (value);
    }
    for (const auto& page : skin().pages)
        EXPECT_TRUE (opened.count (page.id) > 0) << page.id;
    std::set<std::string> pages;
    for (const auto& page : skin().pages)
        pages.insert (page.id);
    for (const auto& returning : kiru::buildProduct().overlayPages)
        EXPECT_TRUE (pages.count (returning) > 0) << returning;
}

TEST_F (ProductSkinTest, EveryElementFitsTheCanvasForTheWidestKit)
{
    const juce::Rectangle<int> canvas (0, 0, skin().canvasWidth, skin().canvasHeight);
    auto check = [&] (const std::vector<Element>& elements, const std::string& where)
    {
        for (const auto& e : expanded (elements, widestKit))
        {
            const auto bounds = boundsOf (e);
            EXPECT_FALSE (bounds.isEmpty()) << where << " " << e.type << " " << e.id << " " << e.image;
            EXPECT_TRUE (canvas.contains (bounds)) << where << " " << e.type << " " << e.id << " at " << bounds.toString();
        }
    };
    for (const auto& page : skin().pages)
        check (page.elements, page.id);
    check (skin().overlay, "overlay");
}

// Two controls a user can see at once never share a pixel, so a click reaches the one it aims at.
// Controls shown under different conditions (the panels of other pieces or insert kinds) take turns.
TEST_F (ProductSkinTest, NoTwoControlsShownTogetherOverlap)
{
    const std::set<std::string> controls { "filmstrip", "button", "menu", "value", "meter", "dragsource", "filebrowser" };
    auto check = [&] (const std::vector<Element>& elements, const std::string& where)
    {
        std::vector<std::pair<const Element*, juce::Rectangle<int>>> shown;
        const auto all = expanded (elements, widestKit);
        for (const auto& e : all)
            if (controls.count (e.type) > 0)
                shown.emplace_back (&e, boundsOf (e));
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
            {
                const auto& [a, aBounds] = shown[i];
                const auto& [b, bBounds] = shown[j];
                const bool together = a->visibleWhen.empty() || b->visibleWhen.empty() || a->visibleWhen == b->visibleWhen;
                EXPECT_FALSE (together && aBounds.intersects (bBounds))
                    << where << ": " << a->id << " at " << aBounds.toString() << " and " << b->id << " at " << bBounds.toString();
            }
    };
    for (const auto& page : skin().pages)
        check (page.elements, page.id);
}

// Name plates choose their picture by a value; each has the plates of the named ids to choose from,
// also inside repeats and the generated microphone panels. (Insert slot buttons follow their slot's
// state, "insert:<channel>.<n>.state", with their own picture.)
TEST_F (ProductSkinTest, EveryNamePlateHasPlatesToChooseFrom)
{
    int plates = 0;
    auto check = [&] (const std::vector<Element>& elements, auto& self) -> void
    {
        for (const auto& e : elements)
        {
            if (! e.imageBy.value.empty() && ! e.imageBy.value.starts_with ("insert:"))
            {
                ++plates;
                EXPECT_EQ (e.imageBy.images.count ("kick"), 1u) << e.imageBy.value;
                EXPECT_EQ (e.imageBy.images.count ("bus:oh"), 1u) << e.imageBy.value;
            }
            self (e.templateElements, self);
        }
    };
    for (const auto& page : skin().pages)
        check (page.elements, check);
    EXPECT_GT (plates, 5);
}

// Every menu button carries the text of its current choice: the insert, the output, the variant.
TEST_F (ProductSkinTest, EveryMenuButtonShowsItsChoice)
{
    int menus = 0;
    auto check = [&] (const std::vector<Element>& elements, auto& self) -> void
    {
        for (const auto& e : elements)
        {
            if (e.type == "menu")
            {
                ++menus;
                EXPECT_TRUE (e.showValue) << e.id;
            }
            self (e.templateElements, self);
        }
    };
    for (const auto& page : skin().pages)
        check (page.elements, check);
    check (skin().overlay, check);
    EXPECT_GT (menus, 20);
}

// The Effects page shows, for the insert in the selected slot, a knob and a value box for every
// parameter of its kind, and only while the slot holds that kind.
TEST_F (ProductSkinTest, EveryInsertParameterHasAKnobShownForItsKind)
{
    const auto effects = std::find_if (skin().pages.begin(), skin().pages.end(), [] (const Page& p) { return p.id == "effects"; });
    ASSERT_NE (effects, skin().pages.end());
    for (const auto& kind : halvek::fx::insertCatalogue())
        for (const auto& param : kind.params)
        {
            const auto bind = "insert:${ui.selectedBus}.${ui.selectedSlot}." + param.id;
            int knobs = 0, boxes = 0;
            for (const auto& e : effects->elements)
                if (e.bind == bind)
                {
                    const std::map<std::string, std::string> chosen { { "insert:${ui.selectedBus}.${ui.selectedSlot}.type", kind.key } };
                    const std::map<std::string, std::string> other { { "insert:${ui.selectedBus}.${ui.selectedSlot}.type", "other" } };
                    if (! visible (e.visibleWhen, chosen))
                        continue;
                    EXPECT_FALSE (visible (e.visibleWhen, other)) << kind.key << "." << param.id;
                    knobs += e.type == "filmstrip" ? 1 : 0;
                    boxes += e.type == "value" ? 1 : 0;
                }
            EXPECT_EQ (knobs, 1) << kind.key << "." << param.id;
            EXPECT_EQ (boxes, 1) << kind.key << "." << param.id;
        }
}

// Everything the skin view can show and do is placed somewhere in the product skin, so that a user
// reaches it: every widget kind, every menu list and every action verb has an element on a page or
// in the overlay (repeat templates included). The few left out are kept for other skins on purpose.
TEST_F (ProductSkinTest, EveryWidgetMenuAndActionOfTheViewHasAnElement)
{
    const std::set<std::string> genericOnly{
        "veil",             // a flat colour: the product draws its panels as art
        "bitmapText",       // texts drawn from a font image: the product draws them in its typeface
        "reinstallGrooves", // the groove browser's own menu offers the reinstall
    };
    std::set<std::string> kinds, lists, verbs;
    auto walk = [&] (const std::vector<Element>& elements, auto& self) -> void
    {
        for (const auto& e : elements)
        {
            kinds.insert (widgetKindOf (e));
            if (e.type == "menu")
                lists.insert (e.list.starts_with ("piece:") ? "piece variants" : e.list);
            if (! e.action.empty())
                verbs.insert (actionVerbOf (e.action));
            self (e.templateElements, self);
        }
    };
    for (const auto& page : skin().pages)
        walk (page.elements, walk);
    walk (skin().overlay, walk);

    const auto reached = [&] (const std::set<std::string>& placed, const std::string& name, const char* what)
    {
        if (genericOnly.count (name) > 0)
            EXPECT_EQ (placed.count (name), 0u) << what << " " << name << " is placed: take it off the generic-only list";
        else
            EXPECT_EQ (placed.count (name), 1u) << "no element of the product skin is the " << what << " " << name;
    };
    for (const auto& kind : widgetKinds())
        reached (kinds, kind, "widget kind");
    for (const auto& [list, menu] : listMenus())
        reached (lists, list, "menu list");
    reached (lists, "piece variants", "menu list");
    for (const auto& verb : actionVerbs())
        reached (verbs, verb, "action");
}
