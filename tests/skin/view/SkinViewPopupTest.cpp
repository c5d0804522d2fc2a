// Value popups of skin controls through the view: the records placement attaches (kinds, sides,
// anchors, texts), and in a window a pressed knob's popup beside it, inside the window, at
// scales 1 and 2, on the skin's popup image and as a styled pill.
#include "skin/texts/ParameterDisplay.h"
#include "skin/texts/ValueTexts.h"
#include "skin/widgets/SheetSlider.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/skin/view/SkinViewFixture.h"

namespace halvek::drums::testing
{
namespace
{
class SkinViewPopups : public SkinViewTest
{
protected:
    void SetUp() override
    {
        SkinViewTest::SetUp();
        // A popup frame of 50 x 18 and a tall fader strip of 4 frames.
        writeArt ("popup", shadedStrip (50, 18, 1, 30));
        writeArt ("fader", shadedStrip (20, 120, 4, 200));
        // A dial whose frames 0, 2 and 4 ink (2..5, 3..7), (30..33, 1..4) and (10..12, 35..38),
        // frames 1 and 3 the whole frame: a knob's popup points at what frames 0, 2 and 4 ink.
        juce::Image dial (juce::Image::ARGB, 40, 40 * 5, true, juce::SoftwareImageType());
        dial.clear ({ 2, 3, 4, 5 }, juce::Colours::white);
        dial.clear ({ 0, 40, 40, 40 }, juce::Colours::white);
        dial.clear ({ 30, 80 + 1, 4, 4 }, juce::Colours::white);
        dial.clear ({ 0, 120, 40, 40 }, juce::Colours::white);
        dial.clear ({ 10, 160 + 35, 3, 4 }, juce::Colours::white);
        writeArt ("dial", dial);
    }

    static std::string extraImages()
    {
        return R"("popup": {"file": "art/popup.png"}, "fader": {"file": "art/fader.png", "frames": 4},
                  "dial": {"file": "art/dial.png", "frames": 5})";
    }

    std::shared_ptr<const skin::SkinDocument> skinWith (const std::string& style, const std::string& elements)
    {
        return readSkin (R"("style": )" + style + R"(, "vars": {"ui.bus": "close"}, "pages": [{"id": "main",
            "background": [{"image": "back"}], "elements": [)" + elements + "]}]",
                         1, extraImages());
    }

    static const ValueHint* hintOf (skin::SkinView& view, const std::string& id)
    {
        auto* c = byId (view, id);
        return c != nullptr ? valueHintOf (*c) : nullptr;
    }

    static skin::SkinView::Item& itemOf (skin::SkinView& view, const std::string& id)
    {
        for (const auto& item : view.placed())
            if (item->element.id == id)
                return *item;
        throw std::runtime_error ("no item " + id);
    }
};

TEST_F (SkinViewPopups, PlacementGivesBoundFilmstripsTheRecordsOfTheirElements)
{
    auto view = makeView (skinWith (R"({"popupImage": "popup"})", R"(
        {"type": "filmstrip", "id": "level", "image": "knob", "at": [20, 60], "bind": "bus:${ui.bus}.volume"},
        {"type": "filmstrip", "id": "mute", "image": "knob", "at": [70, 60], "bind": "bus:close.mute"},
        {"type": "filmstrip", "id": "fader", "image": "fader", "at": [120, 20], "bind": "bus:close.volume",
         "hint": {"kind": "pointer"}},
        {"type": "filmstrip", "id": "placed", "image": "knob", "at": [20, 160], "bind": "bus:close.volume",
         "hint": {"sides": ["at"]}, "popup": {"at": [60, 200]}},
        {"type": "filmstrip", "id": "mixed", "image": "fader", "at": [200, 20], "bind": "bus:close.volume",
         "hint": {"sides": ["at", "left"]}},
        {"type": "filmstrip", "id": "silent", "image": "knob", "at": [250, 60], "bind": "bus:close.volume",
         "hint": {"kind": "none"}},
        {"type": "filmstrip", "id": "unbound", "image": "knob", "at": [300, 60], "bind": "bus:nothing.volume"})"));
    ASSERT_TRUE (skin::isParameterId (processor->surface, "bus:close.volume"));
    ASSERT_NE (byId (*view, "level"), nullptr);

    // The text: the bound state's short value text, "${}" expanded.
    processor->surface.setStateValue ("bus:close.volume", -12.34f);
    const auto* level = hintOf (*view, "level");
    ASSERT_NE (level, nullptr);
    EXPECT_EQ (level->kind, popupHint);
    EXPECT_EQ (level->sides, (std::vector<int> { below, above })) << "a knob: below, else above";
    EXPECT_FALSE (level->anchor) << "a knob points at its whole bounds";
    EXPECT_EQ (level->valueText(), "-12.3");
    EXPECT_EQ (level->look.measure (juce::StringArray ("x")), juce::Point<int> (50, 18)) << "the popup frame's size";

    // During a drag the text stays with the id the drag started on, whatever the variables do.
    auto& levelItem = itemOf (*view, "level");
    levelItem.dragging = true;
    levelItem.gestureId = "bus:close.volume";
    processor->surface.setStateValue ("bus:oh.volume", -3.0f);
    view->setVar ("ui.bus", "oh");
    EXPECT_EQ (level->valueText(), "-12.3");
    levelItem.dragging = false;
    EXPECT_EQ (level->valueText(), "-3.0") << "after the drag, the expanded bind";
    view->setVar ("ui.bus", "close");

    ASSERT_NE (hintOf (*view, "mute"), nullptr);
    EXPECT_EQ (hintOf (*view, "mute")->kind, noHint) << "a switch with choice texts";
    EXPECT_EQ (hintOf (*view, "silent")->kind, noHint);
    EXPECT_EQ (hintOf (*view, "unbound"), nullptr) << "placement attaches popups to bound filmstrips only";

    // A vertical fader: pointer kind, left or right of a 16-unit band that follows the thumb.
    auto& fader = *dynamic_cast<juce::Slider*> (byId (*view, "fader"));
    const auto* faderHint = hintOf (*view, "fader");
    EXPECT_EQ (faderHint->kind, pointerHint);
    EXPECT_EQ (faderHint->sides, (std::vector<int> { left, right }));
    ASSERT_TRUE (faderHint->anchor);
    fader.setValue (fader.getMaximum(), juce::dontSendNotification);
    const auto top = faderHint->anchor();
    fader.setValue (fader.getMinimum(), juce::dontSendNotification);
    const auto bottom = faderHint->anchor();
    EXPECT_EQ (top.getWidth(), 20.0f);
    EXPECT_EQ (top.getHeight(), 16.0f);
    EXPECT_EQ (top.getX(), 0.0f);
    EXPECT_LT (top.getCentreY(), bottom.getCentreY()) << "the band follows the thumb up the fader";
    EXPECT_GE (top.getY(), -8.0f);
    EXPECT_LE (bottom.getBottom(), 128.0f);

    // Sides ["at"]: over the popup frame placed at the element's popup position, relative to
    // the control (60 - 20, 200 - 160).
    const auto* placed = hintOf (*view, "placed");
    EXPECT_EQ (placed->sides, (std::vector<int> { over }));
    EXPECT_EQ (placed->anchor(), juce::Rectangle<float> (40.0f, 40.0f, 50.0f, 18.0f));
    // "at" beside another side is an ordinary side list: below, left, with the fader's band.
    const auto* mixed = hintOf (*view, "mixed");
    EXPECT_EQ (mixed->sides, (std::vector<int> { below, left }));
    EXPECT_EQ (mixed->anchor().getHeight(), 16.0f);

    // The anchors of a control that is gone answer an empty rectangle.
    const auto keep = *faderHint;
    view->setVar ("ui.page", "none");
    view->buildPage();
    EXPECT_TRUE (keep.anchor().isEmpty());
}

TEST_F (SkinViewPopups, PillsPointAtTheInkOfTheKnobAndFollowTheFaderFrame)
{
    auto view = makeView (skinWith (R"({"valuePopup": {}})", R"(
        {"type": "filmstrip", "id": "dial", "image": "dial", "drag": "rotary", "at": [20, 60], "bind": "bus:close.volume"},
        {"type": "filmstrip", "id": "fader", "image": "fader", "at": [120, 20], "bind": "bus:close.volume"},
        {"type": "filmstrip", "id": "silent", "image": "dial", "at": [200, 60], "bind": "bus:close.volume",
         "hint": {"kind": "none", "sides": ["left"]}})"));
    const auto* dial = hintOf (*view, "dial");
    ASSERT_NE (dial, nullptr);
    EXPECT_EQ (dial->kind, popupHint);
    EXPECT_EQ (dial->sides, (std::vector<int> { above, below }));
    // The union of the ink of frames 0, 2 and 4: x 2..34, y 1..39.
    ASSERT_TRUE (dial->anchor);
    EXPECT_EQ (dial->anchor(), juce::Rectangle<float> (2.0f, 1.0f, 32.0f, 38.0f));
    EXPECT_TRUE (dial->look.measure != nullptr && dial->look.paint != nullptr) << "the pill look";

    // A fader's pill points at the ink of the frame it shows: the whole frame of this strip.
    const auto* fader = hintOf (*view, "fader");
    EXPECT_EQ (fader->sides, (std::vector<int> { above, below }));
    EXPECT_EQ (fader->anchor(), juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 120.0f));
    EXPECT_EQ (hintOf (*view, "silent")->kind, noHint) << "kind none wins over everything else";
}

// A window that shows the view at a scale, as the editor does.
class ScaledWindow : public juce::Component
{
public:
    ScaledWindow (skin::SkinView& v, float s) : view (v), scale (s)
    {
        setBounds (30, 30, juce::roundToInt (400 * scale), juce::roundToInt (300 * scale));
        view.setTransform (juce::AffineTransform::scale (scale));
        addAndMakeVisible (view);
        addToDesktop (0);
        setVisible (true);
    }
    ~ScaledWindow() override { removeFromDesktop(); }

    juce::Point<float> centreOf (juce::Component& c) { return getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()); }

    skin::SkinView& view;
    float scale;
    halvek::test::PeerMouse mouse { *this };
};

TEST_F (SkinViewPopups, APressedKnobShowsItsValueBesideItInsideTheWindow)
{
    struct Look
    {
        const char* name;
        std::string style;
    };
    for (const auto& look : { Look { "popup image", R"({"popupImage": "popup"})" }, Look { "pill", R"({"valuePopup": {}})" } })
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto what = std::string (look.name) + " at " + std::to_string (scale);
            // A knob near the bottom right corner: its popup must turn inward to stay whole.
            auto view = makeView (skinWith (look.style, R"(
                {"type": "filmstrip", "id": "knob", "image": "knob", "at": [350, 255], "bind": "bus:close.volume"})"));
            view->hints.stopTimer();
            processor->surface.setStateValue ("bus:close.volume", -6.04f);
            ScaledWindow window (*view, scale);
            auto& knob = *byId (*view, "knob");

            window.mouse.press (window.centreOf (knob));
            view->hints.tick();
            auto* popup = view->hints.popupFor (0);
            ASSERT_TRUE (popup != nullptr && popup->isVisible()) << what;
            EXPECT_EQ (popup->text, "-6.0") << what;
            EXPECT_EQ (popup->text, skin::hintValueText (processor->surface, "bus:close.volume"));

            // Inside the view, whole, beside the knob (above it: there is no room below).
            const auto area = window.getLocalArea (popup->getParentComponent(), popup->getBounds());
            const auto knobArea = window.getLocalArea (&knob, knob.getLocalBounds());
            EXPECT_TRUE (window.getLocalBounds().contains (area)) << what << ": " << area.toString();
            EXPECT_LE (area.getBottom(), knobArea.getY() + 1) << what << ": above the knob";
            EXPECT_LE (std::abs (area.getCentreX() - knobArea.getCentreX()), knobArea.getWidth()) << what;
            const auto shot = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
            const auto centre = area.getCentre();
            EXPECT_GT (shot.getPixelAt (centre.x, centre.y + area.getHeight() / 4).getAlpha(), 200) << what << ": drawn";

            window.mouse.release (window.centreOf (knob));
            window.mouse.move ({ 5.0f, 5.0f });
            view->hints.tick();
            view->hints.tick();
        }
}
} // namespace
} // namespace halvek::drums::testing
