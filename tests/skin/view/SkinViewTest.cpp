// The skin view over a processor playing a kit: pages built from a generated skin, variables and
// their precedence, page switches that rebuild only on change, conditional elements left out
// until they show, state that reaches the placed widgets within one tick, and frames drawn at
// scales 1 and 2 as a direct resample of the art says.
#include "skin/widgets/BarMeter.h"
#include "skin/widgets/SheetButton.h"
#include "skin/widgets/SheetPicture.h"
#include "skin/widgets/SheetSlider.h"
#include "skin/widgets/TextLabel.h"
#include "tests/skin/sheets/SheetFixtures.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/support/alloc/AllocationCounter.h"

namespace halvek::drums::testing
{
namespace
{
// Marks every placed widget, so that a later look can tell whether the page was built again (a
// new widget may well get a freed one's address).
void mark (const skin::SkinView& view)
{
    // The mark sits in the component's own property set, so it disappears together with the
    // widget, and a widget built later starts without it.
    for (const auto& item : view.placed())
        item->component->getProperties().set ("test.built-before", true);
}

bool marked (const skin::SkinView& view)
{
    // The empty check is needed because all_of answers true for an empty range, which would make a
    // page without widgets look kept. One widget without the mark is enough to make the answer
    // false.
    return !view.placed().empty() &&
           std::all_of (view.placed().begin(), view.placed().end(),
                        [] (const auto& item)
                        { return item->component->getProperties().contains ("test.built-before"); });
}

std::vector<std::string> ids (const skin::SkinView& view)
{
    // The ids come in the order of placed(), which is the order of the plan and not the stacking
    // order; the child index tells the latter.
    std::vector<std::string> all;
    for (const auto& item : view.placed())
        all.push_back (item->element.id);
    return all;
}
} // namespace

TEST_F (SkinViewTest, AFirstPageIsBuiltWithAWidgetPerKnownElementStackedByLayer)
{
    auto view = makeView (readSkin (standardPages()));
    EXPECT_EQ (view->builtPage(), "main");
    EXPECT_EQ (view->getWidth(), 400);
    EXPECT_EQ (view->getHeight(), 300);
    EXPECT_EQ (ids (*view), (std::vector<std::string>{"tab", "toggle", "lamp", "knob", "level", "badge"}))
        << "the page's elements then the overlay's; the hidden one leaves no item";
    // The one deferred element is the one missing from the ids above: its condition is false, so
    // it is counted here and has no widget yet.
    EXPECT_EQ (view->deferredCount(), 1u);
    EXPECT_NE (dynamic_cast<skin::SheetButton*> (byId (*view, "tab")), nullptr);
    EXPECT_NE (dynamic_cast<skin::SheetSlider*> (byId (*view, "knob")), nullptr);
    EXPECT_NE (dynamic_cast<skin::BarMeter*> (byId (*view, "level")), nullptr);
    EXPECT_NE (dynamic_cast<skin::SheetPicture*> (byId (*view, "lamp")), nullptr);
    EXPECT_EQ (byId (*view, "tab")->getBounds(), juce::Rectangle<int> (10, 10, 60, 20))
        << "one frame of its art";
    EXPECT_EQ (byId (*view, "knob")->getBounds(), juce::Rectangle<int> (20, 60, 40, 40));
    EXPECT_EQ (byId (*view, "level")->getBounds(), juce::Rectangle<int> (380, 40, 8, 200));
    EXPECT_EQ (view->shownLayer(), 0);

    // JUCE paints children from index 0 upwards, so a higher index means nearer to the front. The
    // index therefore shows the stacking, while placed() keeps the plan's order.
    const auto index = [&] (const std::string& id)
    { return view->getIndexOfChildComponent (byId (*view, id)); };
    EXPECT_LT (index ("knob"), index ("toggle")) << "layer 0 lies beneath layer 1";
    EXPECT_LT (index ("toggle"), index ("tab")) << "layer 1 lies beneath layer 2";
    EXPECT_LT (index ("tab"), index ("lamp")) << "one layer keeps the plan's order";
    // Each item's order must equal its position in placed(), even though the layers have sorted
    // the child components differently.
    for (std::size_t i = 0; i < view->placed().size(); ++i)
        EXPECT_EQ (view->placed()[i]->order, static_cast<int> (i));
}

// Each case makes a new view, since the first page is settled as the view is built. In the third
// case the skin says "mixer" and the surface default says "main", and the default wins. In the
// fourth the default names a page the skin does not have, and the view still reports that name as
// built instead of falling back to "main".
TEST_F (SkinViewTest, TheFirstPageGivesWayToTheSkinsVariablesAndThoseToTheSurfaceDefaults)
{
    struct Case
    {
        // A piece of JSON put in front of the pages, so a non-empty one has to end with a comma.
        std::string skinVars;
        std::map<std::string, std::string> surfaceDefaults;
        std::string shown;
    };
    const Case cases[] = {
        {"", {}, "main"},
        {R"("vars": {"ui.page": "mixer"}, )", {}, "mixer"},
        {R"("vars": {"ui.page": "mixer"}, )", {{"ui.page", "main"}}, "main"},
        {"", {{"ui.page", "nowhere"}}, "nowhere"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.skinVars);
        // The defaults have to be in place before makeView, because the checks follow at once,
        // without a tick that could bring them in later.
        processor->surface.uiDefaults = c.surfaceDefaults;
        auto view = makeView (readSkin (c.skinVars + standardPages()));
        EXPECT_EQ (view->builtPage(), c.shown);
        EXPECT_EQ (view->var ("ui.page"), c.shown);
    }
    // The last case left "nowhere" in the defaults. They are cleared so that the same name now
    // comes from the skin's own variables.
    processor->surface.uiDefaults.clear();
    auto view = makeView (readSkin (R"("vars": {"ui.page": "nowhere"}, )" + standardPages()));
    // An unknown page has no record and no layer to show, hence the null and the -1, but the
    // overlay does not depend on the page and is still placed.
    EXPECT_EQ (view->pageRecord(), nullptr);
    EXPECT_EQ (ids (*view), (std::vector<std::string>{"badge"})) << "an unknown page shows the overlay alone";
    EXPECT_EQ (view->shownLayer(), -1);
}

TEST_F (SkinViewTest, TicksRebuildThePageOnlyWhenThePageAsked)
{
    auto view = makeView (readSkin (standardPages()));
    mark (*view);
    for (int n = 1; n <= 5; ++n)
        view->tickAt (1000.0 + n * 16.0);
    EXPECT_TRUE (marked (*view)) << "ticks without a change keep every widget";

    view->setVar ("ui.page", "mixer");
    view->tickAt (1200.0);
    EXPECT_EQ (view->builtPage(), "mixer");
    EXPECT_EQ (ids (*view), (std::vector<std::string>{"mixerKnob", "badge"}));
    // The widgets of the mixer page are new and carry no mark, so they are marked before the next
    // check can tell whether they were kept.
    mark (*view);
    view->setVar ("ui.page", "mixer");
    view->tickAt (1216.0);
    EXPECT_TRUE (marked (*view)) << "writing the same page again rebuilds nothing";

    view->setVar ("ui.page", "main");
    view->tickAt (1232.0);
    EXPECT_EQ (view->builtPage(), "main");
    // By now "main" has been built twice, with "mixer" in between. The tab button of the second
    // build must hold the very sheet stored under the key, so a page's sheets have to outlive its
    // widgets.
    const auto& sheets = view->itemSheets();
    EXPECT_TRUE (sheets.contains ("main#0#tab")) << "item sheets are kept under page, count and image";
    EXPECT_EQ (dynamic_cast<skin::SheetButton*> (byId (*view, "tab"))->sheet, sheets.at ("main#0#tab"))
        << "a rebuilt page finds its sheets again";
}

// A page built while the window is out of sight taps none of its meters until the window shows.
TEST_F (SkinViewTest, APageBuiltWhileTheWindowIsHiddenLeavesItsMetersUntappedUntilItShows)
{
    auto view = makeView (readSkin (standardPages()));
    // Held by reference, so that each load below reads the count of that moment. The main page has
    // one meter, so the count moves between 1 and 0.
    auto& count = processor->surface.meterTapCount;
    ASSERT_EQ (count.load(), 1) << "the main page's meter";
    // Hiding the window releases the tap at once: no tick runs between this call and the check.
    view->setWindowShowing (false);
    EXPECT_EQ (count.load(), 0);

    view->setVar ("ui.page", "mixer");
    view->setVar ("ui.page", "main");
    ASSERT_EQ (view->builtPage(), "main");
    ASSERT_NE (byId (*view, "level"), nullptr);
    EXPECT_EQ (count.load(), 0) << "a meter placed while hidden was tapped";

    // Showing the window has to tap the meter that is already placed. There is no page change or
    // tick afterwards that could do it instead.
    view->setWindowShowing (true);
    EXPECT_EQ (count.load(), 1);
}

TEST_F (SkinViewTest, AConditionalElementIsPlacedOnlyOnceItShowsAndWaitsForTheButtonToBeReleased)
{
    auto view = makeView (readSkin (standardPages()));
    EXPECT_EQ (byId (*view, "more"), nullptr);
    EXPECT_TRUE (view->onDemandImages().empty()) << "the knob art is needed unconditionally elsewhere";

    bool held = true;
    // The view asks this function whether a mouse button is down. It reads the local flag by
    // reference, so the test can press and release without a real mouse.
    view->pointerDown = [&] { return held; };
    // This one write has two effects: it makes the condition of "more" true, which calls for a
    // rebuild, and it switches on the "tab" button. The held button delays the first and must not
    // delay the second.
    view->setVar ("ui.mode", "b");
    EXPECT_TRUE (view->rebuildPending());
    view->tickAt (100.0);
    EXPECT_EQ (byId (*view, "more"), nullptr) << "no rebuild while a mouse button is held";
    EXPECT_TRUE (dynamic_cast<juce::Button*> (byId (*view, "tab"))->getToggleState())
        << "while held, the existing widgets keep up";

    held = false;
    // The button is released but no tick has run, so the rebuild is still due. The write refreshes
    // the view, yet the old toggle stays off, since the coming rebuild replaces that widget
    // anyway.
    view->setVar ("ui.showMore", "1");
    EXPECT_FALSE (dynamic_cast<juce::Button*> (byId (*view, "toggle"))->getToggleState())
        << "with a rebuild pending and no button held, refresh leaves the old widgets alone";
    // The first tick with no button held carries out the rebuild. The toggle is looked up again by
    // its id, because the widget found before may be gone, and the new one must already show the
    // value written while the rebuild was due.
    view->tickAt (116.0);
    ASSERT_NE (byId (*view, "more"), nullptr);
    EXPECT_FALSE (view->rebuildPending());
    EXPECT_TRUE (dynamic_cast<juce::Button*> (byId (*view, "toggle"))->getToggleState());
}

TEST_F (SkinViewTest, VariablesReachTheirButtonsAtOnceAndReturningPagesRememberWhereTheyCameFrom)
{
    auto view = makeView (readSkin (standardPages()));
    // These references hold only as long as the page is not rebuilt. After the change of "ui.mode"
    // further down the tab is therefore looked up again instead of being used through its
    // reference.
    auto& tab = dynamic_cast<juce::Button&> (*byId (*view, "tab"));
    auto& toggle = dynamic_cast<juce::Button&> (*byId (*view, "toggle"));
    // "10" must read as off: the value is compared as a whole, neither by its beginning nor as a
    // number other than zero. The closing "1" shows that the button comes on again after being
    // off.
    const std::pair<std::string, bool> showMore[] = {{"1", true}, {"10", false}, {"0", false}, {"1", true}};
    for (const auto& [value, on] : showMore)
    {
        view->setVar ("ui.showMore", value);
        EXPECT_EQ (toggle.getToggleState(), on) << value;
    }
    EXPECT_FALSE (tab.getToggleState());
    view->setVar ("ui.mode", "b"); // also shows a conditional element: the page is built again
    view->tickAt (16.0);
    EXPECT_TRUE (dynamic_cast<juce::Button&> (*byId (*view, "tab")).getToggleState());

    // Going from "main" to a page listed in overlayPages stores the page that was left in
    // "ui.returnPage". The variable is set as part of the write, before a tick runs.
    view->overlayPages = {"mixer"};
    view->setVar ("ui.page", "mixer");
    EXPECT_EQ (view->var ("ui.returnPage"), "main");
}

TEST_F (SkinViewTest, AKickPlayedThroughTheProcessorLightsTheLampAtTheNextTickUntilItsHoldEnds)
{
    auto view = makeView (readSkin (standardPages()));
    auto& lamp = dynamic_cast<skin::SheetPicture&> (*byId (*view, "lamp"));
    // A tick before the hit gives a starting point: no light rule is active, which the overlay
    // frame states as -1.
    view->tickAt (1000.0);
    ASSERT_EQ (lamp.overlayFrame, -1);

    run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)});
    // The hit is first seen at 1016. The tick at 1100 comes 84 ms later, inside the 100 ms hold,
    // and the one at 1132 comes 116 ms later, past it.
    view->tickAt (1016.0);
    EXPECT_EQ (lamp.overlayFrame, 1) << "lit within one tick of the hit";
    // The light is laid over the picture as a separate frame and leaves the base frame as it was,
    // so the lamp has something to return to when the hold ends.
    EXPECT_EQ (lamp.baseFrame, 0);
    view->tickAt (1100.0);
    EXPECT_EQ (lamp.overlayFrame, 1) << "still within its 100 ms hold";
    view->tickAt (1132.0);
    EXPECT_EQ (lamp.overlayFrame, -1) << "out once the hold has passed";
    EXPECT_EQ (lamp.frame, 0);
}

TEST_F (SkinViewTest, WidgetFramesAreDrawnAtScalesOneAndTwoAsADirectResampleOfTheArt)
{
    for (const int artScale : {1, 2})
    {
        // The art is written before the view is made, because the skin read on the next line
        // refers to these files. At art scale 2 they have twice the pixels, while the lamp still
        // takes up 20 x 20 view units.
        writeStandardArt (artScale);
        auto view = makeView (readSkin (standardPages(), artScale));
        for (const float screen : {1.0f, 2.0f})
        {
            SCOPED_TRACE (::testing::Message() << "art scale " << artScale << ", screen scale " << screen);
            // The software image type keeps the drawing in JUCE's own renderer, so the pixels do
            // not depend on the platform's graphics. The canvas starts out cleared.
            juce::Image canvas (juce::Image::ARGB, (int)(400 * screen), (int)(300 * screen), true,
                                juce::SoftwareImageType());
            {
                // The graphics context ends with this block, so that the drawing is finished
                // before the canvas is read.
                juce::Graphics g (canvas);
                g.addTransform (juce::AffineTransform::scale (screen));
                view->paintEntireComponent (g, true);
            }
            // The lamp's first frame at (150, 10), 20 x 20 view units.
            const auto art = shadedStrip (20 * artScale, 20 * artScale, 2, lampBlue);
            // The strip holds two frames and an unlit lamp shows the first. With art scale 2 and
            // screen scale 1, a 40 x 40 frame is compared with the 20 x 20 pixels at (150, 10);
            // with screen scale 2 the area is 40 x 40 pixels at (300, 20).
            const auto frame = art.getClippedImage ({0, 0, 20 * artScale, 20 * artScale});
            const int side = (int)(20 * screen);
            test::expectMatchesDirectResample (
                frame, canvas.getClippedImage ({(int)(150 * screen), (int)(10 * screen), side, side}), 0.0,
                0.0, side, side);
        }
    }
}

TEST_F (SkinViewTest, TwiceFineArtIsHeldAtHalfSizeWhileTheViewPaintsAtScaleOneAndInFullAtTwo)
{
    writeStandardArt (2);
    auto view = makeView (readSkin (standardPages(), 2));
    // Only the transform of the context tells the view the screen scale. A paint is therefore what
    // changes the density, and the checks below have to follow one.
    const auto paintAt = [&view] (float screen)
    {
        juce::Image canvas (juce::Image::ARGB, (int)(400 * screen), (int)(300 * screen), true,
                            juce::SoftwareImageType());
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (screen));
        view->paintEntireComponent (g, true);
    };
    EXPECT_EQ (view->densityOf ("lamp"), 2) << "in full until a paint says otherwise";
    // Going down and up twice shows that halving the art is not final: after a paint at scale 1
    // the full size must be available again for the next paint at scale 2.
    for (const float screen : {1.0f, 2.0f, 1.0f, 2.0f})
    {
        paintAt (screen);
        const int density = (int)screen;
        EXPECT_EQ (view->densityOf ("lamp"), density) << "at " << screen;
        EXPECT_EQ (view->imageFor ("knob").getWidth(), 40 * density) << "at " << screen;
        EXPECT_EQ (view->imageFor ("back").getHeight(), 300 * density) << "at " << screen;
        // The frame size is given in view units and must not follow the density, or widgets would
        // change their bounds when the window moves to another screen. The knob's image is 40 or
        // 80 pixels wide, its frame 40 units in both cases.
        EXPECT_EQ (view->artFrameSize ("knob", {0, 0}), juce::Rectangle<int> (40, 40))
            << "the same in view units";
    }
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
TEST_F (SkinViewTest, ARefreshWhenNothingChangedAllocatesNothing)
{
    std::string elements;
    for (int n = 0; n < 40; ++n)
    {
        // The items stand in a grid of ten columns, 30 units apart. For n = 23 the column is 3 and
        // the row 2, which gives "[90, 60]"; the integer division has to come before the
        // multiplication.
        const auto at = "[" + std::to_string (n % 10 * 30) + ", " + std::to_string (n / 10 * 30) + "]";
        elements += R"({"type": "image", "id": "lamp)" + std::to_string (n) +
                    R"(", "image": "lamp", "at": )" + at +
                    R"(, "visibleWhen": "ui.mode!=x", "light": [{"pieces": ["kick"], "frame": 1}]},)";
        elements += R"({"type": "button", "id": "tab)" + std::to_string (n) + R"(", "image": "tab", "at": )" +
                    at + R"(, "set": "ui.mode=b", "toggle": "ui.on"},)";
        elements += R"({"type": "meter", "id": "meter)" + std::to_string (n) +
                    R"(", "style": "bar", "meter": "master", "at": )" + at +
                    R"(, "size": [4, 20], "channel": -2},)";
    }
    // Each element ends with a comma, and JSON allows none after the last one.
    elements.pop_back();
    auto view = makeView (readSkin (
        R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [)" + elements + "]}]"));
    // Three kinds of element, 40 of each. The check makes sure that none was deferred, since a
    // missing item would make the measured refresh do less work than intended.
    ASSERT_EQ (view->placed().size(), 120u);
    // The first tick may allocate while it brings the widgets up to date. It runs before the
    // counting, so the count covers a refresh that finds nothing changed.
    view->tickAt (1000.0);
    const auto counted = test::countAllocations ([&] { view->refresh(); });
    EXPECT_EQ (counted.total(), 0);
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
TEST_F (SkinViewTest, ANewKitRebuildsThePageOnceNoButtonIsHeldAndTheRebuildCheckAgrees)
{
    auto view = makeView (readSkin (standardPages()));
    bool held = false, ready = true;
    // Both conditions read local flags by reference, so each step below can set them just before
    // its tick.
    view->pointerDown = [&] { return held; };
    view->setRebuildCheck ([&] { return ready; });
    view->tickAt (0.0);

    processor->loadKit (juce::String (kitPath()));
    ASSERT_TRUE (processor->waitForKit (60.0));
    struct Step
    {
        bool held, ready, rebuilt;
    };
    // The first two steps each block the rebuild for one reason: a held button, then a check that
    // says no. The third rebuilds although no kit is loaded again, so a blocked rebuild has to
    // stay due. The fourth shows that it is carried out once.
    const Step steps[] = {
        {true, true, false}, {false, false, false}, {false, true, true}, {false, true, false}};
    double now = 16.0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (::testing::Message() << "held " << step.held << ", ready " << step.ready);
        held = step.held;
        ready = step.ready;
        // Marked anew in each step, since the widgets of a rebuilt page have no mark.
        mark (*view);
        view->tickAt (now += 16.0);
        EXPECT_EQ (!marked (*view), step.rebuilt);
    }
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
TEST_F (SkinViewTest, LearnButtonsBlinkWhileTheirLearnIsPendingAndTheInversionButtonFollowsTheSetting)
{
    auto view = makeView (readSkin (R"("pages": [{"id": "main", "elements": [
        {"type": "button", "id": "learnKick", "image": "tab", "at": [0, 0], "action": "learn trigger=kick slot=1"},
        {"type": "button", "id": "learnCrash", "image": "tab", "at": [0, 30], "action": "learn trigger=crash slot=1"},
        {"type": "button", "id": "learnCC", "image": "tab", "at": [0, 60], "action": "learnCC"},
        {"type": "button", "id": "invert", "image": "tab", "at": [0, 90], "action": "invertCC"}]}])"));
    // The button is looked up on each call, so the answer comes from the widget placed at that
    // moment.
    const auto on = [&] (const std::string& id)
    { return dynamic_cast<juce::Button&> (*byId (*view, id)).getToggleState(); };
    auto& maps = processor->surface.drumMaps;

    maps.toggleNoteLearn ("kick", 1);
    struct Tick
    {
        double now;
        bool kickLit;
    };
    // The light changes every 250 ms: lit from 1000 to 1249, dark from 1250 to 1499, lit again at
    // 1500. Times on both sides of each change pin the edges down. The crash button uses the same
    // slot number and must stay dark, so the trigger has to match as well.
    for (const auto& [now, lit] : {Tick{1000.0, true}, Tick{1249.0, true}, Tick{1250.0, false},
                                   Tick{1499.0, false}, Tick{1500.0, true}})
    {
        view->tickAt (now);
        EXPECT_EQ (on ("learnKick"), lit) << now;
        EXPECT_FALSE (on ("learnCrash")) << now;
        EXPECT_FALSE (on ("learnCC")) << now;
    }
    maps.cancelLearn();
    // A blink that was still running would be lit at 2000, four changes of 250 ms after 1000. Dark
    // here therefore means that the learn has ended, and not that the tick fell into a dark phase.
    view->tickAt (2000.0);
    EXPECT_FALSE (on ("learnKick")) << "no learn pending";

    // A callable member that can be empty, so it is checked before it is called.
    ASSERT_TRUE (maps.setInvertCC);
    maps.setInvertCC (true);
    view->tickAt (2016.0);
    EXPECT_TRUE (on ("invert"));
    maps.setInvertCC (false);
    view->tickAt (2032.0);
    EXPECT_FALSE (on ("invert"));
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
TEST_F (SkinViewTest, AChangedStateShowsOnItsBoundControlsWithinOneTick)
{
    auto view = makeView (readSkin (R"("pages": [{"id": "main", "elements": [
        {"type": "filmstrip", "id": "pan", "image": "knob", "at": [0, 0], "bind": "bus:close.pan"},
        {"type": "filmstrip", "id": "panInverted", "image": "knob", "at": [50, 0], "bind": "bus:close.pan", "invert": true},
        {"type": "button", "id": "mute", "image": "tab", "at": [0, 50], "bind": "bus:close.mute"},
        {"type": "text", "id": "title", "rect": [0, 80, 100, 20], "text": "Close bus"}]}])"));
    auto& pan = dynamic_cast<juce::Slider&> (*byId (*view, "pan"));
    auto& inverted = dynamic_cast<juce::Slider&> (*byId (*view, "panInverted"));
    auto& mute = dynamic_cast<juce::Button&> (*byId (*view, "mute"));
    auto& surface = processor->surface;
    EXPECT_EQ (dynamic_cast<skin::TextLabel&> (*byId (*view, "title")).text, "Close bus");

    double now = 0.0;
    for (const float value : {-0.5f, 0.25f, 1.0f})
    {
        surface.setStateValue ("bus:close.pan", value);
        view->tickAt (now += 16.0);
        // Read back from the surface, so the widgets are compared with the state it holds and not
        // with the number written to it.
        const float shown = surface.stateValue ("bus:close.pan");
        EXPECT_DOUBLE_EQ (pan.getValue(), shown);
        // The inverted slider runs over 0..1 while the plain one shows the state itself. A pan of
        // -0.5 lies at 0.25 of its -1..1 range and is shown as 0.75; 0.25 gives 0.375 and 1.0
        // gives 0.
        EXPECT_NEAR (inverted.getValue(), 1.0 - (shown + 1.0) / 2.0, 1e-6) << "inverted over a -1..1 range";
    }
    EXPECT_TRUE (pan.isEnabled());
    EXPECT_FALSE (view->isPushing());

    for (const bool muted : {true, false, true})
    {
        surface.setStateValue ("bus:close.mute", muted ? 1.0f : 0.0f);
        view->tickAt (now += 16.0);
        EXPECT_EQ (mute.getToggleState(), muted);
    }
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
// A control hidden by its expression costs its tick nothing: it keeps what it showed while its state
// moves, and shows the state of the tick that shows it again.
TEST_F (SkinViewTest, AHiddenControlIsLeftAloneUntilItShowsAndThenShowsTheStateOfThatTick)
{
    auto view = makeView (readSkin (R"("vars": {"ui.mode": "mix"}, "pages": [{"id": "main", "elements": [
        {"type": "filmstrip", "id": "pan", "image": "knob", "at": [0, 0], "bind": "bus:close.pan", "visibleWhen": "ui.mode==mix"},
        {"type": "button", "id": "mute", "image": "tab", "at": [0, 50], "bind": "bus:close.mute", "visibleWhen": "ui.mode==mix"}]}])"));
    // Both references are used across hiding and showing. This relies on a placed element staying
    // placed when its condition turns false, where it is merely made invisible.
    auto& pan = dynamic_cast<juce::Slider&> (*byId (*view, "pan"));
    auto& mute = dynamic_cast<juce::Button&> (*byId (*view, "mute"));
    auto& surface = processor->surface;
    double now = 0.0;
    surface.setStateValue ("bus:close.pan", 0.25f);
    surface.setStateValue ("bus:close.mute", 0.0f);
    view->tickAt (now += 16.0);
    ASSERT_TRUE (pan.isVisible());
    const double before = pan.getValue();
    ASSERT_DOUBLE_EQ (before, surface.stateValue ("bus:close.pan"));

    view->setVar ("ui.mode", "kit");
    view->tickAt (now += 16.0);
    ASSERT_FALSE (pan.isVisible());
    // Both states move away from what the controls showed last, so a control that kept following
    // its state would be noticed.
    surface.setStateValue ("bus:close.pan", -0.5f);
    surface.setStateValue ("bus:close.mute", 1.0f);
    // Several ticks, so that an update arriving a tick late would be noticed too.
    for (int tick = 0; tick < 3; ++tick)
        view->tickAt (now += 16.0);
    EXPECT_DOUBLE_EQ (pan.getValue(), before) << "a hidden control is not brought up to date";
    EXPECT_FALSE (mute.getToggleState());

    view->setVar ("ui.mode", "mix");
    view->tickAt (now += 16.0);
    EXPECT_TRUE (pan.isVisible());
    EXPECT_DOUBLE_EQ (pan.getValue(), surface.stateValue ("bus:close.pan"));
    // The state did change while the control was hidden, so agreement with it cannot come from a
    // slider that never moved.
    EXPECT_NE (pan.getValue(), before);
    EXPECT_TRUE (mute.getToggleState());
}

TEST_F (SkinViewTest, ALightRuleWithArticulationsLightsOnlyForThoseArticulationsOfItsPiece)
{
    auto view = makeView (readSkin (R"("pages": [{"id": "main", "elements": [
        {"type": "image", "id": "tip", "image": "lamp", "at": [0, 0],
         "light": [{"pieces": ["hihat"], "articulations": ["Tip"], "frame": 1, "holdMs": 100}]},
        {"type": "image", "id": "open", "image": "lamp", "at": [30, 0],
         "light": [{"pieces": ["hihat"], "articulations": ["Open"], "frame": 1, "holdMs": 100}]},
        {"type": "image", "id": "anyHat", "image": "lamp", "at": [60, 0], "light": [{"pieces": ["hihat"], "frame": 1}]},
        {"type": "image", "id": "kick", "image": "lamp", "at": [90, 0], "light": [{"pieces": ["kick"], "frame": 1}]}]}])"));
    view->tickAt (1000.0);
    run (*processor, 512, 256, {noteOn (0, RenderKit::tipNote, 127)});
    view->tickAt (1016.0);
    // One hi-hat tip note has been played. "tip" matches piece and articulation, "open" the piece
    // alone, and "kick" neither. "anyHat" lists no articulations, so every one of its piece
    // counts.
    const auto lit = [&] (const std::string& id)
    { return dynamic_cast<skin::SheetPicture&> (*byId (*view, id)).overlayFrame == 1; };
    EXPECT_TRUE (lit ("tip"));
    EXPECT_FALSE (lit ("open"));
    EXPECT_TRUE (lit ("anyHat"));
    EXPECT_FALSE (lit ("kick"));
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
TEST_F (SkinViewTest, APieceMenuGetsAHiddenDownloadPillBelowItAndALoadingSpinnerLeftOfIt)
{
    auto view = makeView (readSkin (R"("pages": [{"id": "main", "elements": [
        {"type": "menu", "id": "kickMenu", "image": "tab", "at": [100, 50], "list": "piece:kick.variants"},
        {"type": "menu", "id": "edgeMenu", "image": "tab", "at": [360, 280], "list": "piece:crash.variants"}]}])"));
    const auto& item = *view->placed().front();
    ASSERT_NE (item.pill, nullptr);
    ASSERT_NE (item.spinner, nullptr);
    // The menu starts at x = 100, and the spinner is 20 wide with a gap of 3, so it starts at 100
    // - 3 - 20 = 77.
    EXPECT_EQ (item.spinner->getBounds(), juce::Rectangle<int> (77, 50, 20, 20));
    EXPECT_EQ (item.spinner->getComponentID(), "kickMenu.loading");
    // The menu is 60 x 20 at (100, 50), so its bottom edge is at 70 and its centre at 130. The
    // centre may be off by one, as halving an odd width rounds.
    const auto pill = item.pill->getBounds();
    EXPECT_EQ (pill.getY(), 75) << "5 below the menu";
    EXPECT_LE (std::abs (pill.getCentreX() - 130), 1) << "centred under the menu";
    view->tickAt (16.0);
    EXPECT_FALSE (item.pill->isVisible());
    EXPECT_FALSE (item.spinner->isVisible()) << "the kit has loaded every take";

    // This menu ends at y = 300, the lower edge of a view 300 high, and a pill 5 below it would
    // lie outside. It has to be moved back in.
    const auto& edge = *view->placed().back();
    EXPECT_TRUE (view->getLocalBounds().contains (edge.pill->getBounds())) << "kept inside the view";
    const auto index = [&] (const juce::Component* c) { return view->getIndexOfChildComponent (c); };
    // The pill of the first item is compared with the widget of the last one. Were companions
    // stacked item by item, the later menu would cover the pill of the earlier one.
    EXPECT_GT (index (item.pill.get()), index (edge.component.get()))
        << "companions lie above every main widget";
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
// An element's expression is split once and kept: a variable inside it that changes must still
// change what the element shows, and so must the names it compares.
TEST_F (SkinViewTest, AnExpressionWithAVariableInsideFollowsTheVariable)
{
    auto view = makeView (readSkin (
        R"("vars": {"ui.mode": "a", "ui.wanted": "a"}, "pages": [{"id": "main", "background": [{"image": "back"}], "elements": [)"
        R"({"type": "image", "id": "lamp", "image": "lamp", "at": [0, 0], "visibleWhen": "ui.mode==${ui.wanted}"}]}])"));
    auto* lamp = byId (*view, "lamp");
    ASSERT_NE (lamp, nullptr);
    struct Step
    {
        const char* name;
        const char* value;
        bool shown;
    };
    double at = 100.0;
    // Starting from "a" on both sides, the first step changes nothing. Then a==b hides the lamp,
    // b==b shows it, b==a hides it and a==a shows it. The changes come from either side of the
    // comparison, so neither side may be kept in its expanded form.
    for (const auto& step :
         {Step{"ui.wanted", "a", true}, Step{"ui.wanted", "b", false}, Step{"ui.mode", "b", true},
          Step{"ui.wanted", "a", false}, Step{"ui.mode", "a", true}})
    {
        view->setVar (step.name, step.value);
        view->tickAt (at += 16.0);
        // Looked up again after each tick in case the page was rebuilt. It must also be found
        // while hidden, since an element that has been placed keeps its item.
        lamp = byId (*view, "lamp");
        ASSERT_NE (lamp, nullptr) << step.name << "=" << step.value;
        EXPECT_EQ (lamp->isVisible(), step.shown) << step.name << "=" << step.value;
    }
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
// Items whose expressions read alike share one answer per tick, and items a false answer keeps
// hidden are passed over: a state they read that changes from outside (a bound variable's getter,
// with no write through the view) still shows or hides every one of them at the next tick, a
// control shown again shows the state of that tick, and an expression that expands a variable to
// the same text follows as well.
TEST_F (SkinViewTest, ItemsSharingAnExpressionAllFollowAStateChangedFromOutsideAtTheNextTick)
{
    auto view = makeView (readSkin (R"("vars": {"ui.which": "outside"}, "pages": [{"id": "main", "elements": [
        {"type": "image", "id": "a", "image": "lamp", "at": [0, 0], "visibleWhen": "ui.outside==on"},
        {"type": "image", "id": "b", "image": "lamp", "at": [20, 0], "visibleWhen": "ui.outside==on"},
        {"type": "filmstrip", "id": "pan", "image": "knob", "at": [40, 0], "bind": "bus:close.pan", "visibleWhen": "ui.outside==on"},
        {"type": "image", "id": "expanded", "image": "lamp", "at": [60, 0], "visibleWhen": "ui.${ui.which}==on"},
        {"type": "image", "id": "always", "image": "lamp", "at": [100, 0]}]}])"));
    // On at first: an element hidden as the page is built is placed only once it shows.
    std::string outside = "on";
    view->bindVar ("ui.outside", [&] { return outside; }, {});
    auto& surface = processor->surface;
    double now = 0.0;
    const auto shown = [&] (const char* id) { return byId (*view, id)->isVisible(); };
    view->tickAt (now += 16.0);
    // Looked up only after the first tick: the variable had no getter when the view was made, so
    // its items may not have been placed until then.
    auto& pan = dynamic_cast<juce::Slider&> (*byId (*view, "pan"));

    // Two "off" states in a row check that items passed over while hidden still come back at the
    // following "on".
    for (const auto* state : {"on", "off", "on", "off", "off", "on"})
    {
        SCOPED_TRACE (state);
        outside = state;
        // The pan changes sign in each round. If it starts at 0 or below, it is 0.5 in the third
        // round, the last in which the slider is brought up to date before it is hidden, and -0.5
        // in the sixth, so a slider left at its old value fails there.
        const float value = surface.stateValue ("bus:close.pan") > 0.0f ? -0.5f : 0.5f;
        surface.setStateValue ("bus:close.pan", value);
        view->tickAt (now += 16.0);
        const bool on = outside == "on";
        for (const auto* id : {"a", "b", "pan", "expanded"})
            EXPECT_EQ (shown (id), on) << id;
        EXPECT_TRUE (shown ("always"));
        if (on)
            EXPECT_DOUBLE_EQ (pan.getValue(), surface.stateValue ("bus:close.pan"))
                << "shown again, the control shows the state of that tick";
    }
}
} // namespace halvek::drums::testing
