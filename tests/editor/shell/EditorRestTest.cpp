// The generic editor at rest in a window: once nothing has played, sounded or been touched for a
// while its tick waits, running a tenth of a second apart; a note, a sounding voice, pointer or key
// input over the window and a parameter the host changes keep it or bring it back to every callback
// at once. The callbacks are asked for as the window's refresh asks, on a clock of the test's own.
#include "tests/editor/shell/EditorFixture.h"
#include "tests/editor/support/PeerMouse.h"

#include <functional>

namespace halvek::drums::testing
{
namespace
{
constexpr double refreshMs = 20.0;

// The callbacks due over `ms` from `clock`, one a refresh; answers how many ticks ran.
int ticksOver (DrumEditor& editor, double& clock, double ms)
{
    int ran = 0;
    for (const double end = clock + ms; clock < end; clock += refreshMs)
        if (!editor.tickWaits (clock))
        {
            editor.timerCallback();
            ++ran;
        }
    return ran;
}

constexpr int everyCallback (double ms)
{
    return static_cast<int> (ms / refreshMs);
}

TEST_F (EditorTest, AtRestTheTickWaitsAndANoteInputOrAHostChangeBringsEveryCallbackBackAtOnce)
{
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    DrumEditor editor (*processor);
    editor.open();
    editor.setVisible (true);
    editor.addToDesktop (0);
    test::PeerMouse mouse (editor);
    auto* hostParameter = processor->getParameters()[0];
    ASSERT_NE (hostParameter, nullptr);
    const int second = static_cast<int> (RenderKit::rate);
    float pointerX = 100.0f;

    struct Wake
    {
        const char* what;
        std::function<void()> make;
        bool sounds; // the sign lasts until silence is rendered
    };
    const std::vector<Wake> wakes{
        {"a note played", [&] { run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)}); }, true},
        {"the pointer moved over the window",
         [&] {
             mouse.move ({pointerX += 7.0f, 200.0f});
         },
         false},
        {"a key pressed in the window", [&] { editor.getPeer()->handleKeyPress (juce::KeyPress ('q')); },
         false},
        {"a parameter the host changed",
         [&] { hostParameter->setValueNotifyingHost (hostParameter->getValue() > 0.5f ? 0.25f : 0.75f); },
         false},
    };

    double clock = 1000.0;
    ticksOver (editor, clock, TickRest::restAfterMs + 200.0);
    for (const auto& wake : wakes)
    {
        ASSERT_TRUE (editor.tickRest().resting (clock)) << wake.what;
        const auto waitedBefore = editor.tickRest().waited();
        const int resting = ticksOver (editor, clock, 1000.0);
        EXPECT_GE (resting, 9) << "at rest a tick still comes every tenth of a second, before " << wake.what;
        EXPECT_LE (resting, 11) << "at rest, before " << wake.what;
        EXPECT_GE (editor.tickRest().waited() - waitedBefore, 35u);

        wake.make();
        EXPECT_FALSE (editor.tickWaits (clock)) << "the first callback after " << wake.what;
        // Every callback runs for the rest's delay, and while a voice sounds beyond it.
        const double awake = TickRest::restAfterMs - 2 * refreshMs + (wake.sounds ? 3000.0 : 0.0);
        EXPECT_EQ (ticksOver (editor, clock, awake), everyCallback (awake)) << "after " << wake.what;
        if (wake.sounds)
        {
            EXPECT_GT (processor->voiceCount.load(), 0) << "the kick still sounds in the last block rendered";
            run (*processor, 2 * second, 256);
            ASSERT_EQ (processor->voiceCount.load(), 0);
        }
        ticksOver (editor, clock, TickRest::restAfterMs + 200.0);
    }
    editor.removeFromDesktop();
}
} // namespace
} // namespace halvek::drums::testing
