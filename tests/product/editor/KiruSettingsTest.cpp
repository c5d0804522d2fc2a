// The product header's settings menu and the "Settings" card over the product's editor, driven by
// pointer: the menu lists no folders (the product's kits live in its library folder) and ends with
// the product's own items; the card offers the pitch method and the welcome video, and its choices
// reach the mixer, the value read-outs and the splash's setting. Snapshots of the menu and the
// card at scales 1 and 2 go to $HALVEK_SNAPSHOTS when it is set.
#include "editor/menu/MenuAutomation.h"
#include "editor/shell/MenuDismissal.h"
#include "settings/card/SettingsCardRow.h"
#include "tests/editor/support/EditorChecks.h"
#include "tests/product/editor/KiruEditorFixture.h"

namespace
{
class KiruSettingsTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        openOverSettledKit();
        halvek::test::runMessageLoopUntil (
            [this]
            {
                editor->getPeer()->grabFocus();
                return editor->getPeer()->isFocused();
            },
            std::chrono::seconds (3));
    }

    halvek::SettingsCard* card() { return dynamic_cast<halvek::SettingsCard*> (findTestId ("dialog")); }
    halvek::SettingsCard::Row& row (const juce::String& id)
    {
        return dynamic_cast<halvek::SettingsCard::Row&> (byTestId (id));
    }

    // Opens the menu with the header's button; answers its entries (a " (off)" mark on disabled
    // ones) and the open menu window, which stays open.
    juce::StringArray openMenu (juce::Component*& window)
    {
        halvek::detail::menuClock() = [] { return juce::Time::getMillisecondCounterHiRes() + 10000.0; };
        clickOn (byTestId ("header.settings"));
        halvek::detail::menuClock() = [] { return juce::Time::getMillisecondCounterHiRes(); };
        juce::StringArray paths;
        if (!halvek::test::runMessageLoopUntil ([] { return !halvek::e2e::openMenuEntries().empty(); }))
            return paths;
        for (const auto& entry : halvek::e2e::openMenuEntries())
            paths.add (entry.path + (entry.enabled ? "" : " (off)"));
        window = nullptr;
        halvek::test::runMessageLoopUntil (
            [&window]
            {
                auto& desktop = juce::Desktop::getInstance();
                for (int i = 0; i < desktop.getNumComponents(); ++i)
                    if (auto* c = desktop.getComponent (i);
                        c != nullptr && c->getName() == "menu" && c->isVisible())
                        window = c;
                return window != nullptr;
            },
            std::chrono::seconds (3));
        return paths;
    }

    // Clicks the choice row and picks the text from its menu.
    void clickRow (const juce::String& rowId)
    {
        auto& r = row (rowId);
        halvek::test::scrollIntoView (r);
        clickOn (r);
    }

    void choose (const juce::String& rowId, const juce::String& text)
    {
        clickRow (rowId);
        ASSERT_TRUE (
            halvek::test::runMessageLoopUntil ([] { return !halvek::e2e::openMenuEntries().empty(); }));
        std::function<void()> action;
        for (const auto& entry : halvek::e2e::openMenuEntries())
            if (entry.path == text)
                action = entry.action;
        juce::PopupMenu::dismissAllActiveMenus();
        halvek::test::runMessageLoopUntil ([] { return halvek::e2e::openMenuEntries().empty(); });
        ASSERT_TRUE (action) << text;
        action();
    }
};

TEST_F (KiruSettingsTest, TheProductMenuListsNoFoldersAndEndsWithSettingsAboutAndTheProductsItems)
{
    juce::Component* window = nullptr;
    const auto paths = openMenu (window);
    ASSERT_FALSE (paths.isEmpty()) << "the menu button opens the menu";
    for (const auto& path : paths)
    {
        EXPECT_FALSE (path.startsWith ("Kit folders")) << path;
        EXPECT_FALSE (path.startsWith ("Sample folders")) << path;
    }
    const int settings = paths.indexOf ("Settings...");
    ASSERT_GE (settings, 0) << paths.joinIntoString (", ");
    EXPECT_EQ (paths[settings + 1], "About...");
    EXPECT_EQ (paths[settings + 2], "More from Halvek") << "the product's items follow About";
    EXPECT_FALSE (paths.contains ("Audio and MIDI settings..."))
        << "the device page is reached from Settings";
    ASSERT_NE (window, nullptr);
    halvek::test::keepSnapshots (*window, "settings-menu");
}

TEST_F (KiruSettingsTest, TheProductsCardOffersThePitchMethodAndWelcomeVideoAndItsChoicesReachTheEditor)
{
    pickFromSettingsMenu ("Settings...");
    auto* shown = card();
    ASSERT_NE (shown, nullptr);
    juce::StringArray labels;
    for (auto& r : shown->rows())
        labels.add (r->rowSpec().label);
    EXPECT_EQ (labels, juce::StringArray ({"RAM Preload", "Load Both Kits", "Voice Limit", "Playback Quality",
                                           "Bouncing Quality", "Pitch Method", "Window Size", "Show Values",
                                           "Solo Mode", "Light Komplete Kontrol Keys", "Show Welcome Video",
                                           "On Missed Audio", "MIDI Channel"}));
    EXPECT_TRUE (row ("settings.ram-preload").currentChoice().startsWith ("Normal, "))
        << "the loaded kit's memory";
    halvek::test::keepSnapshots (*shown, "settings-card");

    processor->state_.naturalPitch.set (true);
    choose ("settings.pitch-method", "Legacy");
    EXPECT_FALSE (processor->state_.naturalPitch.get());
    EXPECT_FALSE (processor->mixer_.naturalPitch) << "the mixer plays the legacy pitch method";

    ASSERT_TRUE (editor->valueHints().enabled);
    clickRow ("settings.show-values");
    EXPECT_FALSE (processor->state_.showValues.get());
    EXPECT_FALSE (editor->valueHints().enabled) << "the value read-outs are off";

    clickRow ("settings.show-welcome-video");
    EXPECT_FALSE (processor->state_.welcomeVideo.get());
}
} // namespace
