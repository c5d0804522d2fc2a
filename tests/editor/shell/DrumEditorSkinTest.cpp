// Skins following the kit under a running editor: the variables kept across editor sessions, a
// skin rebuilt after its files change, and a thousand ticks with kits switching underneath while
// nothing of a skin is read or decoded on the message thread.
#include "tests/editor/shell/EditorFixture.h"

namespace halvek::drums::testing
{
namespace
{
TEST_F (EditorTest, SkinVariablesSurviveClosingAndReopeningTheEditor)
{
    auto [processor, opened] = openOnSkin ({"main", "mixer"});
    ASSERT_NE (opened->skin(), nullptr);
    {
        auto& editor = *opened;
        editor.skin()->setVar ("ui.page", "mixer");
        editor.skin()->setVar ("ui.zoom", "2");
        EXPECT_EQ (editor.skin()->pageShown(), "mixer");
        opened.reset();
    }
    EXPECT_EQ (processor->state_.skinVars.get(), "kit\nui.page=mixer\nui.zoom=2\n");
    EXPECT_EQ (processor->state_.kitPages.get(), "kit=mixer\n");

    DrumEditor again (*processor);
    again.open();
    ASSERT_TRUE (tickUntil (again, [&] { return again.skin() != nullptr; }));
    EXPECT_EQ (again.skin()->pageShown(), "mixer");
    EXPECT_EQ (again.skin()->var ("ui.zoom"), "2");
}

TEST_F (EditorTest, AKitWithoutASkinShowsNoSkinAndAChangedSkinIsRebuilt)
{
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    DrumEditor editor (*processor);
    editor.open();
    for (int i = 0; i < 10; ++i)
        editor.timerCallback();
    EXPECT_EQ (editor.skin(), nullptr);

    writeSkin (800, 500, {"main"});
    // The kit's skin lookup is cached by the kit file's facts: touching the kit asks again.
    juce::File (kitPath()).setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    FileFacts::instance()->record (juce::File (kitPath()));
    ASSERT_TRUE (tickUntil (editor, [&] { return editor.skin() != nullptr; }));

    writeSkin (640, 400, {"main", "other"});
    ASSERT_TRUE (tickUntil (editor, [&] { return editor.skin() != nullptr && editor.skin()->getWidth() == 640; }))
        << "rebuilt at a stamp check once the changed skin has been read";
    EXPECT_TRUE (editor.skin()->hasPage ("other"));
    EXPECT_TRUE (editor.skinMessageText().isEmpty());
}

TEST_F (EditorTest, AThousandTicksWithKitsSwitchingUnderneathReadNoSkinOnTheMessageThread)
{
    writeSkin (800, 500, {"main"});
    writeKit ("Two", [] (Json&) {});
    const auto twoSkin = env.kitsFolder().getChildFile ("Two/skin/skin.json");
    ASSERT_TRUE (twoSkin.getParentDirectory().createDirectory());
    ASSERT_TRUE (twoSkin.replaceWithText (R"({"width": 700, "height": 450, "pages": [{"id": "main"}]})"));

    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    const int before = skin::SkinCache::messageThreadWork.load();
    DrumEditor editor (*processor);
    editor.open();
    const std::string kits[] = {kitFile ("Two").toStdString(), kitPath()};
    for (int tick = 0; tick < 1000; ++tick)
    {
        if (tick % 150 == 0)
            processor->loadKit (juce::String (kits[(tick / 150) % 2]));
        if (tick % 6 == 0)
            processor->tick();
        editor.timerCallback();
        if (tick % 20 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_TRUE (processor->waitForKit (60.0));
    const auto width = processor->kitHost_.current()->path == kitPath() ? 800 : 700;
    EXPECT_TRUE (tickUntil (editor, [&] { return editor.skin() != nullptr && editor.skin()->getWidth() == width; }));
    EXPECT_EQ (skin::SkinCache::messageThreadWork.load(), before);
    EXPECT_LE (processor->recentSkins.size(), 2u);
    EXPECT_LE (editor.skinSlots().size(), 3u);
}
} // namespace
} // namespace halvek::drums::testing
