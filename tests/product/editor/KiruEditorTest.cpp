// The product's editor as the product's processor makes it, in a window of its own over the only
// installed kit: the keys strip sits below the footer and a click on one of its keys is heard
// through processBlock and lights the key on the next tick; the hint layer covers the editor and
// lets clicks through and carries the read-outs of dragged controls; the "showValues" setting
// switches the read-outs.
#include "tests/product/editor/KiruEditorFixture.h"

namespace
{
using halvek::drums::testing::RenderKit;

class KiruEditorTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        openOverSettledKit();
    }

    // The centre of a key, `down` of the way from its top, in the editor's coordinates.
    juce::Point<float> key (int note, float down = 0.5f)
    {
        auto& keyboard = dynamic_cast<juce::MidiKeyboardComponent&> (byTestId ("keys.keyboard"));
        const auto r = keyboard.getRectangleForKey (note);
        return editor->getLocalPoint (&keyboard, juce::Point<float> (r.getCentreX(), r.getY() + r.getHeight() * down));
    }

    // The mouse at a point of the editor, its left button down or up.
    void send (juce::Point<float> p, bool down) { down ? mouse->drag (p) : mouse->release (p); }

    std::vector<float> block() { return run (*processor, 256, 256)[0]; }
};

TEST_F (KiruEditorTest, AClickOnAKeyOfTheStripSoundsItsPieceAndLightsTheKeyOnTheNextTick)
{
    auto& strip = dynamic_cast<halvek::drums::KeysStrip&> (byTestId ("keys"));
    ASSERT_TRUE (strip.isVisible()) << "the product opens with the keys strip";
    ASSERT_EQ (strip.labels[RenderKit::kickNote], "kick") << "the editor's tick labelled the keys from the kit";

    const auto at = key (RenderKit::kickNote, 0.5f);
    EXPECT_EQ (editor->getComponentAt (at.roundToInt()), &byTestId ("keys.keyboard"))
        << "the hint layer over the editor lets the pointer reach the key";
    send (at, true);
    const auto sound = block();
    send (at, false);
    const auto hits = halvek::drums::testing::onsets (sound);
    ASSERT_FALSE (hits.empty()) << "the click sounds the kick through processBlock";
    EXPECT_GT (sound[(std::size_t)hits.front() + 8], 0.0f);
    EXPECT_EQ (processor->keyNoteOns[RenderKit::kickNote].load(), 1);

    editor->timerCallback();
    EXPECT_GT (strip.litUntilMs[RenderKit::kickNote], 0.0) << "the editor's tick lights the key";
    EXPECT_EQ (strip.lastHitNote, RenderKit::kickNote);
}

TEST_F (KiruEditorTest, TheStripLiesBelowTheFooterInsideTheEditorAtEveryScale)
{
    auto& strip = byTestId ("keys");
    const int height = editor->getHeight();
    EXPECT_EQ (editor->getWidth(), 1000) << "the skin's width at scale 1";
    for (const float scale : {1.0f, 1.25f})
    {
        SCOPED_TRACE (scale);
        editor->setSize (juce::roundToInt (1000 * scale), juce::roundToInt ((float) height * scale));
        editor->timerCallback();
        const float s = editor->scaleApplied();
        EXPECT_NEAR (s, scale, 0.01f);
        const auto strip_ = areaOf (strip);
        const auto footer = areaOf (editor->footer());
        EXPECT_TRUE (editor->getLocalBounds().contains (strip_)) << strip_.toString() << " in " << editor->getLocalBounds().toString();
        // Where the footer ends on a half pixel the two share that pixel row, no more.
        EXPECT_LE (footer.getBottom() - strip_.getY(), 1) << strip_.toString() << " and footer " << footer.toString();
        EXPECT_NEAR (strip_.getY(), footer.getBottom(), 1) << "directly below the footer";
        EXPECT_NEAR (strip_.getHeight(), KiruEditor::keysHeight * s, 1.5);
        EXPECT_NEAR (strip_.getRight(), editor->getWidth(), 1.5) << "the strip spans the editor's width";
        EXPECT_EQ (areaOf (editor->hintLayerComponent()), editor->getLocalBounds());
    }

    // Drawn at 1 and 2 times: the kick key shows its colour where the layout puts it.
    for (const float drawScale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (drawScale);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, drawScale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) editor->getWidth() * drawScale));
        const auto p = key (RenderKit::kickNote, 0.3f) * drawScale;
        const auto pixel = image.getPixelAt ((int) p.x, (int) p.y);
        const auto footerPixel = image.getPixelAt ((int) p.x, (int) ((float) areaOf (editor->footer()).getCentreY() * drawScale));
        EXPECT_NE (pixel.toDisplayString (false), footerPixel.toDisplayString (false)) << "the key is drawn, not the footer";
        EXPECT_GT (pixel.getSaturation(), 0.3f) << "the kick key is drawn in its colour: " << pixel.toDisplayString (false);
    }
}

TEST_F (KiruEditorTest, ADraggedHintedControlShowsItsValueOnTheHintLayerAndHoveringAloneDoesNot)
{
    auto& hints = editor->valueHints();
    hints.stopTimer(); // the test ticks, on its own clock
    juce::uint32 clock = 1000;
    hints.now = [&] { return clock; };
    const auto run = [&] (int ms)
    {
        for (int i = 0; i < ms / 30; ++i)
        {
            clock += 30;
            hints.tick();
        }
    };
    auto& pedal = byTestId ("keys.pedal");
    halvek::setValueHint (pedal, {});
    hints.rescan();
    const auto shown = [&]
    {
        auto* popup = hints.popupFor (0);
        return popup != nullptr && popup->isVisible();
    };

    const auto top = editor->getLocalPoint (&pedal, juce::Point<float> (pedal.getWidth() * 0.5f, 2.0f));
    const auto bottom = editor->getLocalPoint (&pedal, juce::Point<float> (pedal.getWidth() * 0.5f, pedal.getHeight() - 2.0f));
    send (bottom, false);
    run (1200);
    EXPECT_FALSE (shown()) << "the product's popups never show for hovering alone";

    send (bottom, true);
    send (top, true);
    run (60);
    ASSERT_TRUE (shown()) << "dragging shows the value";
    auto* popup = hints.popupFor (0);
    EXPECT_EQ (popup->getParentComponent(), &editor->hintLayerComponent()) << "read-outs live on the hint layer";
    EXPECT_EQ (popup->text, dynamic_cast<juce::Slider&> (pedal).getTextFromValue (dynamic_cast<juce::Slider&> (pedal).getValue()));
    send (top, false);

    processor->state_.showValues.set (false);
    EXPECT_FALSE (shown()) << "switching read-outs off hides the one shown";
}

TEST_F (KiruEditorTest, TheStripGoesWithTheKeysOpenSettingAndTheHintsFollowShowValues)
{
    auto& strip = byTestId ("keys");
    const int withStrip = editor->getHeight();
    processor->state_.keysOpen.set (false);
    editor->applyLayout();
    editor->timerCallback();
    EXPECT_FALSE (strip.isVisible());
    EXPECT_LT (editor->getHeight(), withStrip) << "the window loses the strip's height";

    EXPECT_TRUE (editor->valueHints().enabled);
    processor->state_.showValues.set (false);
    EXPECT_FALSE (editor->valueHints().enabled);
    processor->state_.showValues.set (true);
    EXPECT_TRUE (editor->valueHints().enabled);
}
} // namespace
