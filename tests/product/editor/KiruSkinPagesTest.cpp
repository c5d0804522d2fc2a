// The product skin as the build draws it, installed beside the only product kit and shown by the
// product's editor: every page opened by a click on its tab at window scales 1 and 2 keeps every
// control inside the editor, no two controls on top of each other and every text inside its box
// (snapshots of each page are kept under the build's artefacts); and the skin is heard: a bus fader
// of the Mixer page scales that bus by the decibels it shows, a piece's mute on the Drums page
// silences that piece alone, an insert chosen in a slot menu of the Effects page acts on the
// selected bus by the output gain its knob shows, and a groove double-clicked in the browser of
// the Grooves page plays on its beats.
#include "editor/menu/MenuAutomation.h"
#include "fx/catalogue/InsertCatalogue.h"
#include "skin/browser/FileBrowser.h"
#include "skin/texts/MenuTexts.h"
#include "skin/view/SkinView.h"
#include "skin/widgets/BarMeter.h"
#include "skin/widgets/SheetButton.h"
#include "skin/widgets/TextLabel.h"
#include "skin/widgets/ValueBox.h"
#include "tests/editor/support/DrawnImages.h"
#include "tests/editor/support/EditorChecks.h"
#include "tests/product/editor/KiruSkinFixture.h"

#include <cmath>

namespace
{
using halvek::drums::skin::SheetButton;
using halvek::drums::skin::TextLabel;
using halvek::drums::testing::RenderKit;

const char* const pages[] = {"drums", "mixer", "effects", "grooves", "settings", "info"};

using KiruSkinPagesTest = halvek::drums::testing::KiruSkinFixture;

// Every visible text of the skin's own labels and menus that would be cut or shrunk in its box.
std::vector<juce::String> textsOutsideTheirBoxes (juce::Component& root)
{
    std::vector<juce::String> found;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (!child->isVisible())
                continue;
            if (auto* label = dynamic_cast<TextLabel*> (child); label != nullptr && !label->text.empty())
            {
                const auto text = juce::String (label->text);
                const float width = label->font.getStringWidthFloat (text);
                if (width > (float)label->getWidth() + 0.5f ||
                    label->font.getHeight() > (float)label->getHeight() + 0.5f)
                    found.push_back ("\"" + text + "\" (" + juce::String (width, 1) + " x " +
                                     juce::String (label->font.getHeight(), 1) + ") in " +
                                     label->getBounds().toString());
            }
            if (auto* menu = dynamic_cast<SheetButton*> (child); menu != nullptr && menu->label.isNotEmpty())
            {
                // The room a menu leaves its label (SheetButton::paintLabel): a margin on the left and its
                // arrow on the right.
                const int h = menu->getHeight();
                const int room = menu->getWidth() - juce::roundToInt (0.12 * h) - juce::roundToInt (0.85 * h);
                const float width = menu->labelFont.getStringWidthFloat (menu->label);
                if (width > (float)room + 0.5f)
                    found.push_back ("menu " + halvek::testId (*menu) + " \"" + menu->label + "\" (" +
                                     juce::String (width, 1) + ") in " + juce::String (room));
            }
            visit (*child);
        }
    };
    visit (root);
    return found;
}

TEST_F (KiruSkinPagesTest, EveryPageOpenedByItsTabKeepsItsControlsApartAndItsTextsInsideAtBothScales)
{
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE ("window scale " + std::to_string (scale));
        editor->setWindowScale (scale);
        for (int i = 0; i < 3; ++i)
            editor->timerCallback();
        // The editor keeps within the display: scale 2 grows it as far as the test's screen allows
        // (a 1280 pixel wide screen leaves room for about 1.2).
        if (scale > 1.0f)
        {
            const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
            EXPECT_GT (editor->getWidth(), 1100) << "the larger window scale took effect";
            EXPECT_LE (editor->getWidth(), area.getWidth()) << "the window fits the screen";
        }
        else
            EXPECT_EQ (editor->getWidth(), 1000) << "the skin's canvas at window scale 1";
        for (const auto* page : pages)
        {
            SCOPED_TRACE (page);
            openPage (page);
            for (const auto& problem : halvek::test::controlsOutsideParents (*editor))
                ADD_FAILURE() << "outside: " << problem;
            // The skin's own controls (the header lays its preset steps over the ends of the preset box).
            for (const auto& problem : halvek::test::overlappingControls (*editor->skin()))
                ADD_FAILURE() << "overlap: " << problem;
            for (const auto& problem : textsOutsideTheirBoxes (*editor))
                ADD_FAILURE() << "text: " << problem;
            keepSnapshot (juce::String (page) + "@" + juce::String ((int)scale) + "x.png");
        }
    }
}

// The elements of a skin that draw their image over the whole rectangle they are placed in (a
// text's image is its font: its glyphs are drawn one by one).
bool drawsItsArt (const halvek::drums::skin::Element& e)
{
    return !e.image.empty() && e.type != "text";
}

// Where every image a component drew lands, against the device rectangle it should cover: each
// edge within one device pixel (the art's edges are snapped to whole pixels).
void expectImagesCover (const std::vector<halvek::test::DrawnImage>& drawn, juce::Rectangle<float> wanted,
                        const juce::String& what)
{
    for (const auto& image : drawn)
    {
        const auto& d = image.device;
        const bool covers = std::abs (d.getX() - wanted.getX()) <= 1.0f &&
                            std::abs (d.getY() - wanted.getY()) <= 1.0f &&
                            std::abs (d.getRight() - wanted.getRight()) <= 1.0f &&
                            std::abs (d.getBottom() - wanted.getBottom()) <= 1.0f;
        EXPECT_TRUE (covers) << what << ": drawn over " << d.toString() << ", laid out over "
                             << wanted.toString();
    }
}

// One page per test: a page's frames at eight window and display scales are most of a slow
// machine's minute, six pages in one test far more.
class KiruSkinSheetFramesTest : public KiruSkinPagesTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (KiruSkinSheetFramesTest,
        EverySheetFrameOfThePageCoversItsElementsRectangleAtEveryWindowAndDisplayScale)
{
    auto* view = dynamic_cast<halvek::drums::skin::SkinView*> (editor->skin());
    ASSERT_NE (view, nullptr);
    const int canvasWidth = view->getWidth();
    const int fullHeight = editor->getHeight(); // the window at scale 1 (the skin's canvas)
    ASSERT_EQ (editor->getWidth(), canvasWidth);
    openPage (GetParam());
    for (const float windowScale : {0.75f, 0.91f, 1.2f, 1.5f})
        for (const float displayScale : {1.0f, 2.0f})
        {
            SCOPED_TRACE ("window scale " + std::to_string (windowScale) + ", display scale " +
                          std::to_string (displayScale));
            // The size a drag of the resize corner gives; the layout takes its scale from the width.
            editor->setSize (juce::roundToInt ((float)canvasWidth * windowScale),
                             juce::roundToInt ((float)fullHeight * windowScale));
            ASSERT_NEAR (view->getTransform().mat00, windowScale, 0.002f);
            editor->timerCallback();
            juce::Image target (juce::Image::ARGB,
                                juce::roundToInt ((float)editor->getWidth() * displayScale),
                                juce::roundToInt ((float)editor->getHeight() * displayScale), true);

            struct Drawer
            {
                juce::Component* component;
                bool withChildren;
                juce::String what;
            };
            std::vector<Drawer> drawers{{view, false, "the page background"}};
            for (const auto& item : view->placed())
                if (item->component != nullptr && item->component->isVisible() && drawsItsArt (item->element))
                    drawers.push_back ({item->component.get(), true,
                                        juce::String (item->element.type + " " + item->element.id + " (" +
                                                      item->element.image + ")")});
            ASSERT_GT (drawers.size(), 3u) << "the page places art";

            // Large frames are made on the background pool while a stand-in is drawn: paint
            // until every image lands pixel for pixel.
            std::vector<std::vector<halvek::test::DrawnImage>> drawn;
            for (int attempt = 0; attempt < 200; ++attempt)
            {
                drawn.clear();
                bool exact = true;
                for (const auto& drawer : drawers)
                {
                    drawn.push_back (halvek::test::imagesDrawnBy (*drawer.component, target, displayScale,
                                                                  drawer.withChildren));
                    for (const auto& image : drawn.back())
                        exact = exact && std::abs (image.pixelsPerPixel - 1.0f) < 0.002f;
                }
                if (exact)
                    break;
                halvek::test::runMessageLoopFor (std::chrono::milliseconds (10));
            }
            for (std::size_t i = 0; i < drawers.size(); ++i)
            {
                auto& c = *drawers[i].component;
                const auto wanted = editor->getLocalArea (&c, c.getLocalBounds().toFloat()) * displayScale;
                expectImagesCover (drawn[i], wanted, drawers[i].what + " " + c.getBounds().toString());
                for (const auto& image : drawn[i])
                    EXPECT_NEAR (image.pixelsPerPixel, 1.0f, 0.002f) << drawers[i].what << " is drawn scaled";
            }
            EXPECT_FALSE (drawn.front().empty()) << "the page draws its background";
        }
}

INSTANTIATE_TEST_SUITE_P (Pages, KiruSkinSheetFramesTest, ::testing::ValuesIn (pages),
                          [] (const auto& info) { return std::string (info.param); });

TEST_F (KiruSkinPagesTest, EveryTipOfEveryPageShowsInTheFooterWhileThePointerRestsOnItsControl)
{
    auto* view = dynamic_cast<halvek::drums::skin::SkinView*> (editor->skin());
    ASSERT_NE (view, nullptr);
    const auto& status = editor->footer().status;
    for (const auto* page : pages)
    {
        SCOPED_TRACE (page);
        openPage (page);
        int shown = 0;
        for (const auto& item : view->placed())
        {
            auto* c = item->component.get();
            if (c == nullptr || !c->isShowing() || item->element.tip.empty())
                continue;
            // The pointer on the control's centre, where nothing else lies over it.
            const auto centre = editor->getLocalPoint (c, c->getLocalBounds().getCentre());
            auto* under = editor->getComponentAt (centre);
            if (under != c && !c->isParentOf (under))
                continue;
            mouse->move (centre.toFloat());
            editor->timerCallback();
            // With no groove loaded the drag source says how to get one instead.
            const bool noGroove = item->element.type == "dragsource" && processor->surface.grooveId().empty();
            EXPECT_EQ (status, noGroove ? juce::String ("No groove loaded yet. Click to choose one.")
                                        : juce::String (view->expandVars (item->element.tip)))
                << item->element.id;
            ++shown;
        }
        EXPECT_GT (shown, 0) << "the page has controls with tips";
    }

    // A control without a tip: the name of what it shows and its value with the unit.
    openPage ("mixer");
    auto& level = byTestId ("mixer.bus.close.level.value");
    mouse->move (editor->getLocalPoint (&level, level.getLocalBounds().getCentre()).toFloat());
    editor->timerCallback();
    const juce::String name (processor->surface.stateName ("bus:close.volume"));
    ASSERT_TRUE (name.isNotEmpty());
    EXPECT_EQ (status,
               name + ": " + juce::String (processor->surface.stateValue ("bus:close.volume"), 1) + " dB");
}

TEST_F (KiruSkinPagesTest, EveryReadoutShowsItsValueWithItsUnit)
{
    const auto shown = [&] (const char* id)
    {
        auto& box = dynamic_cast<halvek::drums::skin::ValueBox&> (byTestId (id));
        return box.shownText ? box.shownText() : juce::String ("(a bare number)");
    };
    openPage ("drums");
    EXPECT_EQ (shown ("drums.piece.kick.level.value"), "0.0 dB");
    EXPECT_EQ (shown ("drums.piece.kick.tune.value"), "0.00 st");
    processor->surface.setStateValue ("piece:kick.volume", -60.0f);
    editor->timerCallback();
    EXPECT_EQ (shown ("drums.piece.kick.level.value"), "-inf");

    openPage ("mixer");
    EXPECT_EQ (shown ("mixer.bus.close.level.value"), "0.0 dB");

    // A compressor's readouts at the kind's defaults: a ratio by its choice, the mix in percent,
    // times and levels with their units.
    openPage ("effects");
    chooseForFirstSlot ("bus_comp", "effects.bus_comp.ratio");
    editor->timerCallback();
    EXPECT_EQ (shown ("effects.bus_comp.ratio.value"), "4:1");
    EXPECT_EQ (shown ("effects.bus_comp.mix.value"), "100 %");
    EXPECT_EQ (shown ("effects.bus_comp.attack.value"), "3 ms");
    EXPECT_EQ (shown ("effects.bus_comp.threshold.value"), "13.0 dB");
    EXPECT_EQ (shown ("effects.bus_comp.release.value"), "Auto");
}

TEST_F (KiruSkinPagesTest, ABusFaderOfTheMixerPageScalesThatBusByTheDecibelsItShows)
{
    openPage ("mixer");
    // The overhead bus off, by its mute on the page: the master then carries the close bus alone.
    clickOn (byTestId ("mixer.bus.oh.mute"));
    settle();
    auto& fader = dynamic_cast<juce::Slider&> (byTestId ("mixer.bus.close.level"));
    const auto decibels = [&]
    { return fader.getTextFromValue (fader.getValue()).retainCharacters ("-+.0123456789").getDoubleValue(); };
    const double before = decibels();
    const auto loud = hit (RenderKit::crashNote);
    settle();

    // Down the fader by a third of its height, as the pointer drags it.
    const auto top = areaOf (fader);
    const juce::Point<float> grip ((float)top.getCentreX(), (float)top.getY() + top.getHeight() * 0.3f);
    mouse->press (grip);
    for (int step = 1; step <= 10; ++step)
        mouse->drag (grip.translated (0.0f, top.getHeight() * 0.03f * (float)step));
    mouse->release (grip.translated (0.0f, top.getHeight() * 0.3f));
    const double after = decibels();
    ASSERT_LT (after, before - 3.0) << "the drag lowered the fader: "
                                    << fader.getTextFromValue (fader.getValue());
    ASSERT_GT (after, -60.0);
    settle();
    const auto quiet = hit (RenderKit::crashNote);

    // The crash's samples are flat: a frame inside the hit, past the onset, is its sustained level.
    const std::size_t middle = 200;
    ASSERT_GT (std::abs (loud[middle]), 0.01f) << "the crash sounds through the close bus";
    const double expected = std::pow (10.0, (after - before) / 20.0);
    EXPECT_NEAR (quiet[middle] / loud[middle], expected, expected * 0.01)
        << "the fader shows " << after << " dB after " << before << " dB";
}

TEST_F (KiruSkinPagesTest, APiecesMuteOnTheDrumsPageSilencesThatPieceAlone)
{
    openPage ("drums");
    const auto peak = [] (const std::vector<float>& s)
    {
        float m = 0.0f;
        for (const auto v : s)
            m = std::max (m, std::abs (v));
        return m;
    };
    ASSERT_GT (peak (hit (RenderKit::crashNote)), 0.05f);
    settle();
    clickOn (byTestId ("drums.piece.crash.mute"));
    settle();
    EXPECT_LT (peak (hit (RenderKit::crashNote)), 1.0e-6f) << "the muted crash is silent";
    settle();
    EXPECT_GT (peak (hit (RenderKit::kickNote)), 0.05f) << "the kick still sounds";
    settle();
    clickOn (byTestId ("drums.piece.crash.mute"));
    settle();
    EXPECT_GT (peak (hit (RenderKit::crashNote)), 0.05f) << "a second click brings the crash back";
}
TEST_F (KiruSkinPagesTest, AnInsertChosenOnTheEffectsPageActsOnTheSelectedBusByTheOutputGainItsKnobShows)
{
    openPage ("mixer");
    clickOn (byTestId ("mixer.bus.oh.mute"));
    openPage ("effects");
    clickOn (byTestId ("effects.channel.close"));
    ASSERT_TRUE (tickUntil ([&] { return editor->skin()->var ("ui.selectedBus") == "bus:close"; }));
    settle();
    const auto dry = hit (RenderKit::crashNote);
    settle();

    // The slot's menu, opened by a click, offers the kinds by name; the transient shaper leaves a
    // flat sound's shape alone, so its output gain is all it does to it.
    chooseForFirstSlot ("transient", "effects.transient.output");

    for (const auto& problem : halvek::test::overlappingControls (*editor->skin()))
        ADD_FAILURE() << "overlap: " << problem;
    for (const auto& problem : textsOutsideTheirBoxes (*editor))
        ADD_FAILURE() << "text: " << problem;

    for (int i = 0; i < 3; ++i)
        editor->timerCallback();
    keepSnapshot ("effects-insert@1x.png");
    auto& output = dynamic_cast<juce::Slider&> (byTestId ("effects.transient.output"));
    EXPECT_EQ (processor->inserts_.chains().at ("bus:close").size(), 1u)
        << "the insert joined the selected bus";

    // Its output knob turned down by the pointer, as far as a drag of 80 points takes it.
    const auto knob = areaOf (output).getCentre().toFloat();
    mouse->press (knob);
    for (int step = 1; step <= 8; ++step)
        mouse->drag (knob.translated (0.0f, 10.0f * (float)step));
    mouse->release (knob.translated (0.0f, 80.0f));
    const double decibels =
        output.getTextFromValue (output.getValue()).retainCharacters ("-+.0123456789").getDoubleValue();
    ASSERT_LT (decibels, -1.0) << "the drag turned the output down: "
                               << output.getTextFromValue (output.getValue());
    settle();
    const auto wet = hit (RenderKit::crashNote);
    const std::size_t middle = 200;
    ASSERT_GT (std::abs (dry[middle]), 0.01f);
    const double expected = std::pow (10.0, decibels / 20.0);
    EXPECT_NEAR (wet[middle] / dry[middle], expected, expected * 0.01)
        << "the knob shows " << decibels << " dB";
}

TEST_F (KiruSkinPagesTest, TheEffectsPagesReductionMeterDrawsTheReductionTheCompressorReports)
{
    openPage ("effects");
    clickOn (byTestId ("effects.channel.close"));
    ASSERT_TRUE (tickUntil ([&] { return editor->skin()->var ("ui.selectedBus") == "bus:close"; }));
    chooseForFirstSlot ("bus_comp", "effects.bus_comp.gr");

    // The knobs turned by the pointer as far as they go: the lowest threshold and the highest
    // ratio, so a loud kick is compressed by several decibels.
    const auto turn = [&] (const char* id, float direction)
    {
        auto& knob = dynamic_cast<juce::Slider&> (byTestId (id));
        const auto centre = areaOf (knob).getCentre().toFloat();
        mouse->press (centre);
        for (int step = 1; step <= 40; ++step)
            mouse->drag (centre.translated (0.0f, direction * 12.0f * (float)step));
        mouse->release (centre.translated (0.0f, direction * 480.0f));
        return knob.getValue() == (direction > 0.0f ? knob.getMinimum() : knob.getMaximum());
    };
    ASSERT_TRUE (turn ("effects.bus_comp.threshold", 1.0f));
    ASSERT_TRUE (turn ("effects.bus_comp.ratio", -1.0f));
    settle();
    // Read while the kick is still being compressed.
    run (*processor, 192, 64, {halvek::drums::testing::noteOn (0, RenderKit::kickNote, 127)});
    editor->timerCallback();

    auto& meter = dynamic_cast<halvek::drums::skin::BarMeter&> (byTestId ("effects.bus_comp.gr"));
    const float reported = halvek::drums::skin::reductionDb (processor->surface, "reduction:bus:close.0");
    ASSERT_LT (reported, -1.0f) << "the kick is compressed";
    // The meter's range is -20..0 dB over its 200 pixels.
    EXPECT_NEAR (meter.lit[0], std::min (1.0f, reported / -20.0f) * (float)meter.getHeight(), 1.0f)
        << "the compressor reports " << reported << " dB";
    keepSnapshot ("effects-reduction@1x.png");
    keepSnapshot ("effects-reduction@2x.png", 2.0f);
}

TEST_F (KiruSkinPagesTest, AGrooveDoubleClickedInTheGroovesPagesBrowserPlaysOnItsBeats)
{
    processor->state_.tempo.set (120.0f);

    openPage ("grooves");
    auto& browser = dynamic_cast<halvek::drums::skin::FileBrowser&> (byTestId ("grooves.browser"));
    ASSERT_TRUE (tickUntil ([&] { return browser.kitGrooves.size() == 1; }))
        << "the browser lists the kit's groove";
    for (const auto& problem : halvek::test::overlappingControls (*editor->skin()))
        ADD_FAILURE() << "overlap: " << problem;

    const int level = browser.levelOfColumn (1);
    const juce::Point<int> cell (browser.columnX (1) + browser.columnWidths[1] / 2,
                                 browser.topOf (level) + browser.rowHeight / 2);
    const auto at = editor->getLocalPoint (&browser, cell).toFloat();
    mouse->move (at);
    mouse->click (at);
    mouse->click (at);
    ASSERT_TRUE (tickUntil ([&] { return processor->parameters.groovePlay->get(); }))
        << "the double click plays the groove";
    EXPECT_EQ (processor->state_.groove.get(), "Rock/Straight.mid");

    // 120 BPM at 48 kHz: a quarter is 24000 frames; the kicks lie at ticks 0 and 720.
    const auto out = run (*processor, 40000, 256);
    EXPECT_EQ (halvek::drums::testing::onsets (out[0]), (std::vector<std::int64_t>{0, 36000}));
}

TEST_F (KiruSkinPagesTest, TheSourceMapMenuOpensUnderItsBox)
{
    // A groove of the user's own: its card offers the source map it was written for.
    const auto user = processor->product_.userGroovesFolder.getChildFile ("Beat 1.mid");
    ASSERT_TRUE (user.getParentDirectory().createDirectory());
    const auto bytes = halvek::drums::testing::kicksAt ({0, 480});
    ASSERT_TRUE (user.replaceWithData (bytes.data(), bytes.size()));
    openPage ("grooves");
    auto& browser = dynamic_cast<halvek::drums::skin::FileBrowser&> (byTestId ("grooves.browser"));
    const auto rowOf = [&] (const std::string& id) -> std::optional<juce::Point<int>>
    {
        for (std::size_t r = 0; r < browser.rows.size(); ++r)
            if (browser.rows[r].id == id)
                return juce::Point<int> (browser.columnX (0) + browser.columnWidths[0] / 2,
                                         browser.topOf (0) + (int)r * browser.rowHeight +
                                             browser.rowHeight / 2);
        return std::nullopt;
    };
    ASSERT_TRUE (tickUntil ([&] { return rowOf ("User Grooves").has_value(); }))
        << "the library lists the user's grooves";
    mouse->click (editor->getLocalPoint (&browser, *rowOf ("User Grooves")).toFloat());
    const juce::Point<int> cell (browser.columnX (1) + 40, browser.topOf (1) + browser.rowHeight / 2);
    ASSERT_TRUE (tickUntil (
        [&]
        {
            mouse->click (editor->getLocalPoint (&browser, cell).toFloat());
            editor->timerCallback();
            return browser.canSetSourceMap (browser.previewId());
        }))
        << "the card of the user's groove shows its map";
    const auto box = browser.sourceMapButtonRect();
    ASSERT_FALSE (box.isEmpty());
    mouse->click (editor->getLocalPoint (&browser, box.getCentre()).toFloat());
    ASSERT_TRUE (tickUntil ([] { return halvek::test::openMenuWindow() != nullptr; })) << "the menu opens";
    const auto menu = halvek::test::openMenuWindow()->getScreenBounds();
    const auto onScreen = browser.localAreaToGlobal (box);
    EXPECT_NEAR (menu.getX(), onScreen.getX(), 4)
        << menu.toString() << " for the box " << onScreen.toString();
    const bool below = std::abs (menu.getY() - onScreen.getBottom()) <= 4;
    const bool above = std::abs (menu.getBottom() - onScreen.getY()) <= 4;
    EXPECT_TRUE (below || above) << menu.toString() << " for the box " << onScreen.toString();
    juce::PopupMenu::dismissAllActiveMenus();
}

TEST_F (KiruSkinPagesTest, TheGroovesPagesBrowserSaysWhenThereAreNoGrooves)
{
    const auto grooves = env.root().getChildFile ("product-grooves");
    const auto browserNow = [&]() -> halvek::drums::skin::FileBrowser&
    { return dynamic_cast<halvek::drums::skin::FileBrowser&> (byTestId ("grooves.browser")); };
    openPage ("grooves");
    ASSERT_TRUE (tickUntil ([&] { return browserNow().kitGrooves.size() == 1; }));

    struct Step
    {
        const char* what;
        std::function<bool()> make; // empties the grooves' source
        std::string folder;         // the browser's grooves folder afterwards
        juce::String line;
    };
    const Step steps[] = {
        {"the folder emptied", [&] { return grooves.getChildFile ("Rock").deleteRecursively(); },
         grooves.getFullPathName().toStdString(), "No grooves in Grooves"},
        {"the folder gone", [&] { return grooves.deleteRecursively(); }, "", "No grooves in Kiru Grooves"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        ASSERT_TRUE (step.make());
        // The kit's grooves are listed afresh by a browser placed anew: the page opened again.
        openPage ("drums");
        openPage ("grooves");
        auto& browser = browserNow();
        ASSERT_TRUE (
            tickUntil ([&] { return browser.kitGrooves.empty() && browser.kitGroovesFolder == step.folder; }))
            << browser.kitGrooves.size() << " grooves in " << browser.kitGroovesFolder;
        editor->timerCallback();
        const auto state = browser.emptyState();
        ASSERT_EQ (state.lines, juce::StringArray (step.line));
        const auto box = browser.emptyStateLayout (state).lineRects.at (0);
        const auto font = browser.font.withHeight (browser.font.getHeight() * 1.2f);
        EXPECT_LE (font.getStringWidthFloat (step.line), (float)box.getWidth()) << "the line is shown whole";

        // The line is drawn: its box holds text pixels, the box below it holds none.
        keepSnapshot (juce::String ("grooves-empty-") + (step.folder.empty() ? "gone" : "emptied") + ".png");
        const auto image = halvek::test::checkedSnapshot (*editor, 1.0f);
        const auto inked = [&] (juce::Rectangle<int> area)
        {
            const auto onEditor = editor->getLocalArea (&browser, area);
            const auto ground = image.getPixelAt (onEditor.getX(), onEditor.getY());
            int count = 0;
            for (int y = onEditor.getY(); y < onEditor.getBottom(); ++y)
                for (int x = onEditor.getX(); x < onEditor.getRight(); ++x)
                    if (std::abs (image.getPixelAt (x, y).getBrightness() - ground.getBrightness()) > 0.15f)
                        ++count;
            return count;
        };
        EXPECT_GT (inked (box), 40);
        EXPECT_EQ (inked (box.translated (0, 2 * box.getHeight())), 0);
    }
}
} // namespace
