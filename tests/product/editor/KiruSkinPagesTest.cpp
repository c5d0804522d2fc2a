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
