// The skin's number and groove widgets over a processor playing the render kit: value boxes, the
// hi-hat controller box, the tempo box, the groove name, the groove drag source and a sample drop
// zone, placed at their rects at every display scale, following the state within one tick, and
// changing the state the render uses when typed into or dragged through a window's peer.
#include "skin/widgets/DropZone.h"
#include "skin/widgets/GrooveName.h"
#include "skin/widgets/PointerWidgets.h"
#include "skin/widgets/TempoBox.h"
#include "skin/widgets/ValueBox.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/skin/view/SkinViewWindow.h"
#include "tests/support/alloc/AllocationCounter.h"

namespace halvek::drums::testing
{
namespace
{
// A desktop window holding the view at its origin, so window and view points agree.
struct ValueWindow : test::SkinViewWindow
{
    explicit ValueWindow (skin::SkinView& shown) : test::SkinViewWindow (shown) {}
};

constexpr juce::uint32 zoneArt = 0xff3070d0;

class SkinViewValueWidgetsTest : public SkinViewTest
{
protected:
    // One element of each kind, at odd positions; the two drop zones abut at x = 139.
    static std::string page()
    {
        return R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
            {"type": "value", "id": "level", "rect": [101, 201, 47, 15], "bind": "bus:close.volume"},
            {"type": "value", "id": "speed", "rect": [101, 221, 47, 15], "bind": "setting:grooveSpeed"},
            {"type": "text", "id": "hihat", "rect": [151, 201, 40, 15], "source": "hihatCC"},
            {"type": "text", "id": "tempo", "rect": [201, 201, 81, 27], "source": "tempo"},
            {"type": "text", "id": "groove", "rect": [11, 251, 201, 23], "source": "groove"},
            {"type": "dragsource", "id": "drag", "rect": [151, 251, 99, 23], "source": "groove"},
            {"type": "dropzone", "id": "zoneA", "image": "plain", "rect": [101, 151, 38, 21], "piece": "crash"},
            {"type": "dropzone", "id": "zoneB", "image": "plain", "rect": [139, 151, 37, 21], "piece": "kick"}]},
            {"id": "grooves", "elements": []}])";
    }

    std::unique_ptr<skin::SkinView> makeValueView()
    {
        juce::Image plain (juce::Image::ARGB, 38, 21, true, juce::SoftwareImageType());
        plain.clear (plain.getBounds(), juce::Colour (zoneArt));
        writeArt ("plain", plain);
        return makeView (readSkin (page(), 1, R"("plain": {"file": "art/plain.png"})"));
    }

    template <typename T> static T& widget (skin::SkinView& view, const std::string& id)
    {
        auto* found = dynamic_cast<T*> (byId (view, id));
        if (found == nullptr)
            throw std::runtime_error ("no widget of the expected kind: " + id);
        return *found;
    }

    // The master's left channel 500 frames into a soft kick, after the mix has settled.
    float kickLevelNow()
    {
        run (*processor, 4096, 256);
        const auto out = run (*processor, 1024, 256, {noteOn (100, RenderKit::kickNote, 30)});
        const float level = out[0][600];
        run (*processor, RenderKit::sampleFrames + 1024, 1024);
        return level;
    }

    static void typeInto (skin::ValueBox& box, const juce::String& text, bool commit = true)
    {
        ASSERT_NE (box.editor, nullptr) << "the double click opened the text field";
        box.editor->setText (text, true);
        box.editor->keyPressed (
            juce::KeyPress (commit ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey));
        // The text field reports Return and Escape through the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    static float gainOf (float decibels) { return std::pow (10.0f, decibels / 20.0f); }
};

TEST_F (SkinViewValueWidgetsTest, EachKindMakesItsWidgetAtItsRect)
{
    auto view = makeValueView();
    struct Case
    {
        std::string id;
        juce::Rectangle<int> rect;
        bool ok;
    };
    const Case cases[] = {
        {"level", {101, 201, 47, 15}, dynamic_cast<skin::ValueBox*> (byId (*view, "level")) != nullptr},
        {"speed", {101, 221, 47, 15}, dynamic_cast<skin::ValueBox*> (byId (*view, "speed")) != nullptr},
        {"hihat", {151, 201, 40, 15}, dynamic_cast<skin::ValueBox*> (byId (*view, "hihat")) != nullptr},
        {"tempo", {201, 201, 81, 27}, dynamic_cast<skin::TempoBox*> (byId (*view, "tempo")) != nullptr},
        {"groove", {11, 251, 201, 23}, dynamic_cast<skin::GrooveName*> (byId (*view, "groove")) != nullptr},
        {"drag", {151, 251, 99, 23}, dynamic_cast<skin::DragSource*> (byId (*view, "drag")) != nullptr},
        {"zoneA", {101, 151, 38, 21}, dynamic_cast<skin::DropZone*> (byId (*view, "zoneA")) != nullptr},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.ok) << c.id;
        EXPECT_EQ (byId (*view, c.id)->getBounds(), c.rect) << c.id;
    }
    // A skin without the controller setter shows the number as plain text.
    processor->surface.drumMaps.setHihatCC = nullptr;
    auto plain = makeValueView();
    EXPECT_EQ (dynamic_cast<skin::ValueBox*> (byId (*plain, "hihat")), nullptr);
    EXPECT_NE (byId (*plain, "hihat"), nullptr);
}

// Two drop zones that abut at a canvas position that falls between physical pixels at 1.5: every
// pixel of their joint area is covered by their art, the seam included.
TEST_F (SkinViewValueWidgetsTest, AbuttingElementsLeaveNoGapAtScalesOneOneAndAHalfAndTwo)
{
    auto view = makeValueView();
    view->tickAt (1000.0);
    for (const float scale : {1.0f, 1.5f, 2.0f})
    {
        SCOPED_TRACE (::testing::Message() << "scale " << scale);
        juce::Image canvas (juce::Image::ARGB, (int)std::ceil (400 * scale), (int)std::ceil (300 * scale),
                            true, juce::SoftwareImageType());
        {
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (scale));
            view->paintEntireComponent (g, true);
        }
        // Whole physical pixels inside the zones' joint area (101..176 by 151..172 canvas units).
        const int x0 = (int)std::ceil (101 * scale), x1 = (int)std::floor (176 * scale);
        const int y0 = (int)std::ceil (151 * scale), y1 = (int)std::floor (172 * scale);
        int wrong = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (canvas.getPixelAt (x, y).getARGB() != zoneArt)
                    ++wrong;
        EXPECT_EQ (wrong, 0) << "pixels of the joint area not showing the zones' art";
    }
}

TEST_F (SkinViewValueWidgetsTest, StateChangesShowWithinOneTick)
{
    auto view = makeValueView();
    auto& surface = processor->surface;
    view->tickAt (1000.0);

    surface.setStateValue ("bus:close.volume", -6.0f);
    surface.drumMaps.setHihatCC (11);
    processor->setGrooveTempo (133.0f);
    run (*processor, 256, 256);
    surface.setGrooveStatus ("Rock/Groove 1.mid", "Groove 1 - Verse", false);
    view->tickAt (1016.0);

    EXPECT_DOUBLE_EQ (widget<skin::ValueBox> (*view, "level").getValue(), -6.0);
    EXPECT_DOUBLE_EQ (widget<skin::ValueBox> (*view, "hihat").getValue(), 11.0);
    EXPECT_DOUBLE_EQ (widget<skin::TempoBox> (*view, "tempo").getValue(), 133.0);
    EXPECT_EQ (widget<skin::GrooveName> (*view, "groove").text, "Groove 1 - Verse");
    auto& drag = widget<skin::DragSource> (*view, "drag");
    EXPECT_FALSE (drag.clickable) << "a groove is loaded: the source drags it";
    EXPECT_GT (view->getIndexOfChildComponent (byId (*view, "groove")),
               view->getIndexOfChildComponent (&drag))
        << "the name is raised above the drag source it overlaps";

    surface.setGrooveStatus ({}, {}, false);
    view->tickAt (1032.0);
    EXPECT_TRUE (drag.clickable) << "no groove: a click opens the grooves";
    EXPECT_EQ (drag.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The host setting a value box is attached to.
    auto* speed = processor->internalSet.find ("grooveSpeed");
    ASSERT_NE (speed, nullptr);
    speed->setValueNotifyingHost (1.0f);
    EXPECT_DOUBLE_EQ (widget<skin::ValueBox> (*view, "speed").getValue(), speed->convertFrom0to1 (1.0f));
}

TEST_F (SkinViewValueWidgetsTest, GrooveRequestsShowTheGroovesPageOnceEach)
{
    processor->surface.grooveRequests = 5; // made before the view existed: no switch
    auto view = makeValueView();
    view->tickAt (1000.0);
    EXPECT_EQ (view->var ("ui.page"), "main");

    // Groove play switched on with no groove loaded: the processor turns it off and asks.
    processor->internalSet.find ("groovePlay")->setValueNotifyingHost (1.0f);
    processor->tick();
    EXPECT_EQ (processor->internalSet.find ("groovePlay")->getValue(), 0.0f);
    view->tickAt (1016.0);
    EXPECT_EQ (view->var ("ui.page"), "grooves");
    EXPECT_EQ (view->builtPage(), "grooves");

    view->setVar ("ui.page", "main");
    view->tickAt (1032.0);
    EXPECT_EQ (view->var ("ui.page"), "main") << "one request, one switch";
}

TEST_F (SkinViewValueWidgetsTest, ARefreshOfThesePagesAllocatesNothingWhenNothingChanged)
{
    auto view = makeValueView();
    processor->surface.setGrooveStatus ("Rock/Groove 1.mid", "A groove name long enough to need the heap",
                                        false);
    view->tickAt (1000.0);
    view->tickAt (1016.0);
    const auto counted = test::countAllocations ([&] { view->refresh(); });
    EXPECT_EQ (counted.total(), 0);
}

// Through the window: typing into the value box sets the bus level the render uses; dragging
// moves it; typing into the controller box is not offered, a double click resets it.
TEST_F (SkinViewValueWidgetsTest, TypingMinusSixIntoTheBusLevelBoxMakesTheBusSixDecibelsQuieter)
{
    auto view = makeValueView();
    ValueWindow window (*view);
    view->tickAt (1000.0);
    // The close bus carries one of the kick's two equal stems; the other stays at 0 dB. Hits
    // alternate between two takes, so a level is checked against both.
    const auto closeBusAt = [] (float level, float decibels)
    {
        for (const int take : { 0, 1 })
            if (std::abs (level - sampler::testing::takeLevel (0, take) * (gainOf (decibels) + 1.0f)) < 1e-4f)
                return true;
        return false;
    };
    window.mouse.click (window.centreOf ("level"));
    window.mouse.click (window.centreOf ("level"));
    auto& level = widget<skin::ValueBox> (*view, "level");
    typeInto (level, "-6");
    EXPECT_FLOAT_EQ (processor->surface.stateValue ("bus:close.volume"), -6.0f);
    EXPECT_TRUE (closeBusAt (kickLevelNow(), -6.0f));

    // Escape and text that is no number leave the level alone.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    window.mouse.click (window.centreOf ("level"));
    window.mouse.click (window.centreOf ("level"));
    typeInto (level, "-20", false);
    EXPECT_FLOAT_EQ (processor->surface.stateValue ("bus:close.volume"), -6.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    window.mouse.click (window.centreOf ("level"));
    window.mouse.click (window.centreOf ("level"));
    typeInto (level, "-");
    EXPECT_FLOAT_EQ (processor->surface.stateValue ("bus:close.volume"), -6.0f);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // A drag up raises it; the box shows what the state holds.
    const auto at = window.centreOf ("level");
    window.mouse.press (at);
    for (int step = 1; step <= 4; ++step)
        window.mouse.drag (at.translated (0.0f, -10.0f * static_cast<float> (step)));
    window.mouse.release (at.translated (0.0f, -40.0f));
    const float raised = processor->surface.stateValue ("bus:close.volume");
    EXPECT_GT (raised, -6.0f);
    view->tickAt (1016.0);
    EXPECT_FLOAT_EQ (static_cast<float> (level.getValue()), raised);
    EXPECT_TRUE (closeBusAt (kickLevelNow(), raised));
}

TEST_F (SkinViewValueWidgetsTest, TheControllerAndTempoBoxesSetWhatTheProcessorUses)
{
    auto view = makeValueView();
    ValueWindow window (*view);
    view->tickAt (1000.0);

    // Dragging the controller box up writes whole controller numbers to the hi-hat pedal.
    const auto at = window.centreOf ("hihat");
    const int start = processor->state_.hihatCC.get();
    window.mouse.press (at);
    for (int step = 1; step <= 4; ++step)
        window.mouse.drag (at.translated (0.0f, -12.0f * static_cast<float> (step)));
    // Held: the surface's number does not push the box back.
    view->tickAt (1016.0);
    const int dragged = processor->state_.hihatCC.get();
    EXPECT_GT (dragged, start);
    EXPECT_EQ (processor->hihatController.load(), dragged);
    window.mouse.release (at.translated (0.0f, -48.0f));

    // Typing a tempo sets the groove tempo the render uses, and the box shows it after a block.
    auto& tempo = widget<skin::TempoBox> (*view, "tempo");
    window.mouse.click (window.centreOf ("tempo"));
    window.mouse.click (window.centreOf ("tempo"));
    ASSERT_NE (tempo.editor, nullptr);
    tempo.editor->setText ("141", true);
    tempo.editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FLOAT_EQ (processor->state_.tempo.get(), 141.0f);
    run (*processor, 256, 256);
    view->tickAt (1032.0);
    EXPECT_DOUBLE_EQ (tempo.getValue(), 141.0);
}
} // namespace
} // namespace halvek::drums::testing
