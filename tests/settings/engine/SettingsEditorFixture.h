// The generic editor over a drum processor in a window of its own, with its header's folders and
// settings menu and the cards it opens driven by pointer events through the window's peer; menus are
// picked through the open menu's automation records, as the header's tests do.
#pragma once

#include "editor/menu/MenuAutomation.h"
#include "editor/shell/MenuDismissal.h"
#include "settings/card/SettingsCardRow.h"
#include "tests/editor/shell/EditorFixture.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/processor/drum/SettleKit.h"

#include <stdexcept>

namespace halvek::drums::testing
{
class SettingsEditorTest : public EditorTest
{
protected:
    void TearDown() override
    {
        closeEditor();
        processor.reset();
    }

    void openEditor (std::unique_ptr<TestDrumProcessor> p = {})
    {
        processor = p != nullptr ? std::move (p) : makeProcessor (256);
        editor = std::make_unique<DrumEditor> (*processor);
        editor->open();
        // The display's own pointer stays away from the window from before it opens, so that only
        // the test moves the pointer the window sees (no enter or leave of the real one).
        juce::Desktop::setMousePosition ({2, editor->getHeight() + 300});
        test::runMessageLoopFor (std::chrono::milliseconds (20));
        editor->addToDesktop (0);
        editor->setVisible (true);
        mouse = std::make_unique<test::PeerMouse> (*editor);
        // The window takes the keyboard, as the user's window would (popup menus close when the
        // program has no focused window).
        test::runMessageLoopUntil (
            [this]
            {
                editor->getPeer()->grabFocus();
                return editor->getPeer()->isFocused();
            },
            std::chrono::seconds (3));
        settleEditor();
    }

    // Lets the editor take in its kit and skin: a layout that moves or resizes it closes open menus.
    void settleEditor()
    {
        auto last = editor->getBounds();
        for (int steady = 0, n = 0; steady < 4 && n < 200; ++n)
        {
            test::runMessageLoopFor (std::chrono::milliseconds (25));
            const auto now = editor->getBounds();
            steady = now == last && !editor->skinDecoding() ? steady + 1 : 0;
            last = now;
        }
    }

    void closeEditor()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        test::runMessageLoopFor (std::chrono::milliseconds (30));
        if (editor != nullptr)
        {
            editor->removeFromDesktop();
            processor->editorBeingDeleted (editor.get());
        }
        mouse.reset();
        editor.reset();
    }

    juce::Component& byTestId (const juce::String& id) { return test::requireByTestId (*editor, id); }
    void clickOn (juce::Component& c)
    {
        test::scrollIntoView (c);
        const auto at = editor->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
        mouse->move (at);
        mouse->click (at);
        test::runMessageLoopFor (std::chrono::milliseconds (20));
    }
    void click (const juce::String& id) { clickOn (byTestId (id)); }

    // Picks the entry of that path from the menu the click on `opener` opened, closing it first as
    // a pick does; false when no menu opened or it has no such enabled entry.
    bool pickFromMenuOf (juce::Component& opener, const juce::String& path)
    {
        // A menu closed on this opener a moment ago must not keep the next one shut.
        detail::menuClock() = [] { return juce::Time::getMillisecondCounterHiRes() + 10000.0; };
        clickOn (opener);
        detail::menuClock() = [] { return juce::Time::getMillisecondCounterHiRes(); };
        if (!test::runMessageLoopUntil ([] { return !e2e::openMenuEntries().empty(); }))
        {
            ADD_FAILURE() << "no menu opened from " << testId (opener);
            return false;
        }
        menuPaths.clear();
        std::function<void()> action;
        for (const auto& entry : e2e::openMenuEntries())
        {
            menuPaths.add (entry.path + (entry.enabled ? "" : " (off)"));
            if (entry.path == path && entry.enabled)
                action = entry.action;
        }
        juce::PopupMenu::dismissAllActiveMenus();
        if (!test::runMessageLoopUntil ([] { return e2e::openMenuEntries().empty(); }))
            ADD_FAILURE() << "the menu of " << testId (opener) << " did not close";
        if (!action)
            return false;
        action();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
        return true;
    }
    bool pickFromSettingsMenu (const juce::String& path)
    {
        return pickFromMenuOf (byTestId ("header.settings"), path);
    }
    // Opens the settings menu, reads its entries into menuPaths and closes it without a pick.
    void settingsMenuPaths() { pickFromSettingsMenu ({}); }

    SettingsCard* card() { return dynamic_cast<SettingsCard*> (test::findByTestId (*editor, "dialog")); }
    SettingsCard& openSettings()
    {
        if (!pickFromSettingsMenu ("Settings...") || card() == nullptr)
            throw std::runtime_error ("no settings card");
        return *card();
    }
    SettingsCard::Row& row (const juce::String& id)
    {
        if (auto* r = dynamic_cast<SettingsCard::Row*> (&byTestId (id)))
            return *r;
        throw std::runtime_error ("no row " + id.toStdString());
    }
    // Chooses the text from the menu of the choice row with that test id.
    bool choose (const juce::String& rowId, const juce::String& choice)
    {
        return pickFromMenuOf (row (rowId), choice);
    }

    std::unique_ptr<TestDrumProcessor> processor;
    std::unique_ptr<DrumEditor> editor;
    std::unique_ptr<test::PeerMouse> mouse;
    juce::StringArray menuPaths; // the entries of the menu opened last, " (off)" marking disabled ones
};
} // namespace halvek::drums::testing
