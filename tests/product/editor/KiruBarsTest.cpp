// The product header and footer in the product's editor, driven by pointer events through the
// window: the master fader sets the output level the processor renders, the clip lamp lights on a
// full-scale peak, a preset step loads the playing kit's next preset and changes the sound, the
// footer's readout shows the processor's load, voices and sample memory, a dropout shows as a
// warning that a click clears, the keys button toggles the strip; and both bars drawn at two
// scales keep every control inside its bar without overlaps.
#include "editor/bars/Readouts.h"
#include "editor/shell/MenuAudit.h"
#include "presets/PresetNames.h"
#include "tests/product/editor/KiruEditorFixture.h"

#include <cmath>

namespace
{
using halvek::drums::testing::HostEvent;
using halvek::drums::testing::noteOn;
using halvek::drums::testing::RenderKit;

class KiruBarsTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        openOverSettledKit();
    }

    // The window point at a fraction of a control's width and height.
    juce::Point<float> at (juce::Component& c, float fx, float fy)
    {
        return editor->getLocalPoint (&c, juce::Point<float> ((float) c.getWidth() * fx, (float) c.getHeight() * fy));
    }

    // The pointer over a window point: the display's pointer too, which hover checks read.
    void hover (juce::Point<float> p)
    {
        juce::Desktop::setMousePosition (editor->localPointToGlobal (p).roundToInt());
        mouse->move (p);
    }

    // The main left channel of `frames` frames, with the events.
    std::vector<float> render (int frames, std::vector<HostEvent> events = {}) { return run (*processor, frames, 256, events)[0]; }

    // A steady value of a long kick hit: the samples hold one level for 0.6 s.
    float steadyKick()
    {
        const auto sound = render (2048, {noteOn (0, RenderKit::kickNote, 100)});
        return sound[1500];
    }
};

TEST_F (KiruBarsTest, TheMasterFaderDraggedByThePointerSetsTheOutputLevelAndItsLabelShowsTheValue)
{
    auto& header = editor->productHeader();
    auto& fader = dynamic_cast<kiru::MasterFader&> (byTestId ("header.master"));
    ASSERT_NEAR (fader.getValue(), 0.0, 1e-6);
    // One long hit, its level read before and after the fader moves: the samples hold one level.
    const float before = render (2048, {noteOn (0, RenderKit::kickNote, 100)})[1500];
    ASSERT_GT (std::abs (before), 1e-4f);

    const auto thumb = (float) fader.valueToProportionOfLength (0.0);
    hover (at (fader, thumb, 0.5f));
    mouse->press (at (fader, thumb, 0.5f));
    mouse->drag (at (fader, thumb - 0.15f, 0.5f));
    mouse->drag (at (fader, thumb - 0.30f, 0.5f));
    editor->timerCallback();
    const double db = fader.getValue();
    EXPECT_LT (db, -3.0) << "dragging left lowers the master";
    EXPECT_TRUE (fader.valueShown) << "the label shows the value while the fader is held";
    EXPECT_EQ (fader.valueText, juce::String (db, 1) + " dB");
    mouse->release (at (fader, thumb - 0.30f, 0.5f));
    hover (at (fader, thumb - 0.31f, 0.5f));
    editor->timerCallback();
    EXPECT_TRUE (fader.valueShown) << "released with the pointer still over it, the value stays";
    hover (at (header.presetButton(), 0.5f, 0.5f));
    editor->timerCallback();
    EXPECT_FALSE (fader.valueShown) << "the pointer leaving returns the label to MASTER";

    const auto* output = processor->internalSet.find ("output");
    ASSERT_NE (output, nullptr);
    EXPECT_NEAR (output->convertFrom0to1 (output->getValue()), db, 0.051) << "the fader is bound to the master volume";

    render (4800); // past the gain ramp, the same hit still sounding
    const float after = render (256)[100];
    EXPECT_NEAR (after / before, std::pow (10.0f, (float) db / 20.0f), 2e-3f) << "at " << db << " dB";
}

TEST_F (KiruBarsTest, AFullScalePeakLightsTheClipLampForOneAndAHalfSeconds)
{
    auto& header = editor->productHeader();
    header.refresh (1000.0);
    EXPECT_FALSE (header.clipLit());
    processor->meterPeaks[0].store (1.0f); // what the render raises for a full-scale block
    header.refresh (1016.0);
    EXPECT_TRUE (header.clipLit());
    EXPECT_TRUE (header.fader_().clipLit);
    EXPECT_EQ (header.levelMeter().clipFlags[0], 0) << "the header takes the meter's clip flag";
    header.refresh (2515.0);
    EXPECT_TRUE (header.clipLit());
    header.refresh (2517.0);
    EXPECT_FALSE (header.clipLit());
    processor->meterPeaks[2].store (0.999f);
    header.refresh (2533.0);
    EXPECT_FALSE (header.clipLit()) << "below full scale nothing lights";
}

TEST_F (KiruBarsTest, TheMasterLabelReadsMinusInfAtTheBottomAndOneDecimalElsewhere)
{
    auto& header = editor->productHeader();
    auto& fader = header.fader_();
    const struct
    {
        double db;
        const char* text;
    } cases[] = {{-60.0, "-inf"}, {-59.99, "-inf"}, {-6.0, "-6.0 dB"}, {3.5, "3.5 dB"}, {12.0, "12.0 dB"}};
    for (const auto& c : cases)
    {
        fader.setValue (c.db);
        header.refresh (100.0);
        EXPECT_EQ (fader.valueText, c.text) << c.db;
    }
}

TEST_F (KiruBarsTest, BlockedKitControlsAreDisabledWithoutTooltipsUntilTheyAreFree)
{
    auto& header = editor->productHeader();
    bool blocked = true;
    header.kitControlsBlocked = [&] { return blocked; };
    auto& next = dynamic_cast<juce::Button&> (byTestId ("header.preset.next"));
    header.refresh (100.0);
    for (juce::Button* b : {(juce::Button*) &header.kitButton (0), (juce::Button*) &header.kitButton (1), (juce::Button*) &next})
    {
        EXPECT_FALSE (b->isEnabled()) << b->getName();
        EXPECT_TRUE (b->getTooltip().isEmpty()) << b->getName();
    }
    EXPECT_FALSE (header.presetButton().isEnabled());
    blocked = false;
    header.refresh (116.0);
    EXPECT_TRUE (header.presetButton().isEnabled());
    EXPECT_EQ (header.kitButton (0).getTooltip(), "Load TeskGrande");
    EXPECT_EQ (next.getTooltip(), "Next preset");
}

TEST_F (KiruBarsTest, NextAndPreviousStepThroughThePlayingKitsPresetsAndChangeTheSound)
{
    std::vector<halvek::PresetId> own;
    for (const auto& row : processor->presets_.list())
        if (halvek::presetTopFolder (row) == "TeskGroove")
            own.push_back (row.id);
    ASSERT_GE (own.size(), 2u) << "the product's factory presets of the playing kit";

    auto& header = editor->productHeader();
    int presetChanges = 0;
    header.onPresetChanged = [&] { ++presetChanges; };
    const auto stepTo = [&] (const char* id)
    {
        mouse->click (at (byTestId (id), 0.5f, 0.5f));
        ASSERT_TRUE (tickUntil ([&] { return halvek::drums::testing::kitSettled (*processor) && processor->kitHost_.current() != nullptr; }));
    };
    const auto text = [&] (const halvek::PresetId& id) { return id.toText(); };

    const float before = steadyKick();
    render (48000);
    stepTo ("header.preset.next");
    EXPECT_EQ (text (processor->presets_.activeSlot().id), text (own.front())) << "from no preset of the kit, next is the first";
    editor->timerCallback();
    EXPECT_EQ (presetChanges, 1) << "the header tells of the new preset once";
    const float first = steadyKick();
    render (48000);
    EXPECT_GT (std::abs (first - before), 1e-4f) << "the preset's mix changes the sound";

    stepTo ("header.preset.prev");
    EXPECT_EQ (text (processor->presets_.activeSlot().id), text (own.back())) << "previous from the first wraps to the last";
    editor->timerCallback();
    EXPECT_TRUE (header.presetButton().text().isNotEmpty());
    EXPECT_NE (header.presetButton().text(), "Presets");
}

TEST_F (KiruBarsTest, TheFooterReadoutShowsTheProcessorsLoadVoicesAndSampleMemory)
{
    auto& footer = editor->productFooter();
    render (1024, {noteOn (0, RenderKit::kickNote, 100)});
    const auto expected = [&]
    {
        std::uint64_t bytes = 0;
        if (auto* kit = processor->kitHost_.current())
            bytes = kit->pool->residentBytes();
        const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
        return "CPU " + juce::String ((int) std::nearbyint (processor->renderLoad.load() * 100.0)) + "%" + dot + "Voices " +
               juce::String (processor->voiceCount.load()) + dot + juce::String ((int) std::nearbyint ((double) bytes / 1e6)) + " MB";
    };
    ASSERT_GT (processor->voiceCount.load(), 0) << "the kick still plays";
    EXPECT_TRUE (tickUntil ([&] { return footer.readout() == expected(); })) << footer.readout() << " vs " << expected();
    EXPECT_TRUE (footer.lightLit() || processor->noteOnCount.load() > 0);

    // Sixteen mono takes of 0.6 s in 24 bits at most: the heads fit in 1.4 MB.
    const auto* kit = processor->kitHost_.current();
    ASSERT_NE (kit, nullptr);
    const auto bytes = kit->pool->residentBytes();
    EXPECT_GT (bytes, 0u);
    EXPECT_LE (bytes, 16u * (std::uint64_t) RenderKit::sampleFrames * 4u);
}

double slowClockSeconds = 0.0;
double slowClock()
{
    slowClockSeconds += 1.0; // every block seems to take a second
    return slowClockSeconds;
}

// Reaches the processor's protected render clock seam through a pointer to member.
struct ClockSeam : halvek::drums::DrumProcessor
{
    static auto setter() { return &ClockSeam::setRenderClock; }
};

double realClock()
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks());
}

TEST_F (KiruBarsTest, ADropoutShowsAsAWarningInTheFooterAndAClickOnItClearsIt)
{
    auto& footer = editor->productFooter();
    processor->state_.stopOnMiss.set (true);
    processor->setNonRealtime (false);
    processor->missStop.busy.store (0);
    ((*processor).*ClockSeam::setter()) (&slowClock);
    render (512);
    ((*processor).*ClockSeam::setter()) (&realClock);
    editor->timerCallback();
    ASSERT_TRUE (footer.warning.isNotEmpty()) << "the render missed its deadline";
    EXPECT_EQ (footer.warning, processor->stopReportText());

    const auto image = footer.createComponentSnapshot (footer.getLocalBounds());
    bool red = false;
    for (int x = 12; x < footer.getWidth() / 2 && ! red; ++x)
        for (int y = 0; y < footer.getHeight() && ! red; ++y)
        {
            const auto p = image.getPixelAt (x, y);
            red = p.getRed() > 150 && p.getGreen() < 120 && p.getBlue() < 110;
        }
    EXPECT_TRUE (red) << "the warning is drawn in red";

    mouse->click (at (footer, 0.2f, 0.5f));
    EXPECT_TRUE (processor->stopReportText().isEmpty()) << "the click clears the dropout record";
    editor->timerCallback();
    EXPECT_TRUE (footer.warning.isEmpty());
}

TEST_F (KiruBarsTest, TheKeysButtonShowsAndHidesTheKeysStrip)
{
    auto& strip = byTestId ("keys");
    auto& keys = editor->productFooter().keysButton();
    ASSERT_TRUE (strip.isVisible());
    editor->timerCallback();
    EXPECT_TRUE (keys.getToggleState());
    mouse->click (at (byTestId ("footer.keys"), 0.5f, 0.5f));
    editor->timerCallback();
    EXPECT_FALSE (processor->state_.keysOpen.get());
    EXPECT_FALSE (strip.isVisible());
    EXPECT_FALSE (keys.getToggleState());
    mouse->click (at (byTestId ("footer.keys"), 0.5f, 0.5f));
    editor->timerCallback();
    EXPECT_TRUE (strip.isVisible());
}

TEST_F (KiruBarsTest, TheHeadersAndFootersControlsLieInsideTheirBarsWithoutOverlapsAtTwoScales)
{
    auto& header = editor->productHeader();
    const int height = editor->getHeight();
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (scale);
        editor->setSize (juce::roundToInt (1000 * scale), juce::roundToInt ((float) height * scale));
        editor->timerCallback();
        for (juce::Component* bar : {(juce::Component*) &header, (juce::Component*) &editor->productFooter()})
        {
            std::vector<juce::Rectangle<int>> taken;
            for (auto* child : bar->getChildren())
                if (child->isVisible())
                {
                    EXPECT_TRUE (bar->getLocalBounds().contains (child->getBounds())) << child->getName() << " " << child->getBounds().toString();
                    taken.push_back (child->getBounds());
                }
            // The step buttons lie over the preset button's ends by design; everything else is apart.
            for (std::size_t i = 0; i < taken.size(); ++i)
            {
                for (std::size_t j = i + 1; j < taken.size(); ++j)
                {
                    auto* a = bar->getChildComponent ((int) i);
                    auto* b = bar->getChildComponent ((int) j);
                    const bool steps = a == &header.presetButton() || b == &header.presetButton();
                    if (! steps)
                    {
                        EXPECT_FALSE (taken[i].intersects (taken[j])) << a->getName() << " and " << b->getName();
                    }
                }
            }
        }
        for (const auto& area : {header.logoArea(), header.wordmarkArea(), header.kitPanelArea(), header.masterLabelArea()})
            EXPECT_TRUE (header.getLocalBounds().contains (area)) << area.toString();
        EXPECT_LE (header.wordmarkArea().getRight(), header.kitPanelArea().getX());
        EXPECT_LE (header.kitPanelArea().getRight(), header.presetButton().getX());
        EXPECT_LE (header.masterLabelArea().getRight(), header.fader_().getX());
        EXPECT_TRUE (halvek::testing::auditMenuSizes (*editor).problems.empty());
    }
    EXPECT_EQ (header.kitButton (0).getButtonText(), "Grande");
    EXPECT_EQ (header.kitButton (1).getButtonText(), "Groove");
    EXPECT_TRUE (header.kitButton (1).selected) << "the playing kit's button shows selected";
    EXPECT_FALSE (header.kitButton (0).selected);
}
TEST_F (KiruBarsTest,
        ThePresetIsMarkedModifiedOnlyAfterAChangeNotAtTheFirstStartNorWhenThePlayingKitIsClicked)
{
    auto& header = editor->productHeader();
    editor->timerCallback();
    EXPECT_EQ (header.presetButton().text(), "Default Preset") << "the start-up kit is no change";

    mouse->click (at (byTestId ("header.kit.teskgroove"), 0.5f, 0.5f));
    ASSERT_TRUE (tickUntil (
        [&] {
            return halvek::drums::testing::kitSettled (*processor) &&
                   processor->kitHost_.current() != nullptr;
        }));
    editor->timerCallback();
    EXPECT_EQ (header.presetButton().text(), "Default Preset")
        << "the playing kit clicked again is no change";
    EXPECT_EQ (processor->state_.kitName.get(), KiruProcessor::groove);

    // A change the preset holds: a piece's level.
    processor->surface.setStateValue ("piece:kick.volume", -6.0f);
    editor->timerCallback();
    EXPECT_EQ (header.presetButton().text(), "Default Preset *") << "a change marks it";
}
} // namespace

namespace
{
// Counts its paints: a part of the window that nothing else draws again.
struct PaintProbe : juce::Component
{
    int paints = 0;
    void paint (juce::Graphics&) override { ++paints; }
};

// A closed menu leaves no picture behind: once a window shown over the editor (a menu's, here a
// plain one, which takes no focus) is hidden, the whole window is drawn again, far from where the
// closed window lay too.
TEST_F (KiruBarsTest, AWindowClosedOverTheEditorHasTheWholeWindowDrawnAgain)
{
    PaintProbe probe;
    probe.setInterceptsMouseClicks (false, false);
    editor->addAndMakeVisible (probe);
    probe.setBounds (4, 4, 12, 12); // over the logo
    juce::Component over;
    over.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    over.setBounds (editor->localAreaToGlobal (juce::Rectangle<int> (400, 200, 200, 150))); // over the page
    over.setVisible (true);
    tickUntil ([] { return false; }, std::chrono::seconds (1)); // shown, and every drawing done
    const int before = probe.paints;
    over.setVisible (false);
    ASSERT_TRUE (tickUntil ([&] { return probe.paints > before; }, std::chrono::seconds (5)))
        << "the window is drawn again where the closed window never was";
    over.removeFromDesktop();
    editor->removeChildComponent (&probe);
}
} // namespace
