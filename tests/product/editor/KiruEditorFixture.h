// The product's editor as the product's processor makes it, in a window of its own, over a fresh
// home: a test writes the product kits it wants, makes the processor (optionally as the
// standalone program makes it), lets the kit settle or not, then opens the editor.
#pragma once

#include "editor/menu/MenuAutomation.h"
#include "editor/shell/TestId.h"
#include "product/editor/KiruEditor.h"
#include "product/processor/KiruProcessor.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/support/MessageLoop.h"

#include <cstdlib>

namespace halvek::drums::testing
{
class KiruEditorFixture : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        ::setenv ("KIRU_VAZEZ_GROOVES", "", 1);
        DrumProcessorTest::SetUp();
    }

    // A product kit with a plain skin of the product's content size beside it.
    void writeProductKit (const char* name)
    {
        writeKit (name, [] (auto&) {});
        const auto skin = juce::File (kitFile (name)).getSiblingFile ("skin").getChildFile ("skin.json");
        ASSERT_TRUE (skin.getParentDirectory().createDirectory());
        ASSERT_TRUE (skin.replaceWithText (R"({"format": "halvek-skin", "canvas": [1000, 630], "pages": [{"id": "main"}]})"));
    }

    // As a host or, with `standalone`, as the standalone program makes it.
    void makeProcessor (bool standalone = false)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_Undefined);
        processor.reset (dynamic_cast<KiruProcessor*> (createPluginFilter()));
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        ASSERT_NE (processor, nullptr);
        processor->setNonRealtime (true);
        processor->prepareToPlay (RenderKit::rate, 256);
    }

    void settleKit()
    {
        ASSERT_TRUE (tickProcessorUntil (*processor, [&] { return kitSettled (*processor); }, std::chrono::seconds (30)));
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<KiruEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr) << "the product's processor makes the product's editor";
        editor->addToDesktop (0);
        mouse = std::make_unique<halvek::test::PeerMouse> (*editor);
        editor->setVisible (true);
    }

    // The editor over the only installed kit, loaded, with its skin showing.
    void openOverSettledKit()
    {
        writeProductKit (KiruProcessor::groove);
        makeProcessor();
        settleKit();
        openEditor();
        ASSERT_TRUE (tickUntil ([&] { return editor->skin() != nullptr; })) << "the kit's skin shows";
    }

    // Ticks the editor as its timer would (the processor's timer runs meanwhile) until the
    // condition holds, or the time runs out (generous: a sanitized build on a loaded machine
    // draws slowly).
    bool tickUntil (const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds (60))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end)
        {
            editor->timerCallback();
            if (done())
                return true;
            halvek::test::runMessageLoopFor (std::chrono::milliseconds (5));
        }
        return false;
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            editor->removeFromDesktop();
            processor->editorBeingDeleted (editor.get());
        }
        mouse.reset();
        editor.reset(); // before the processor it shows
        processor.reset();
    }

    juce::Component& byTestId (const juce::String& id) { return halvek::test::requireByTestId (*editor, id); }
    juce::Component* findTestId (const juce::String& id) { return halvek::test::findByTestId (*editor, id); }

    // A click at the centre of a component, through the window's peer.
    void clickOn (juce::Component& c)
    {
        mouse->click (editor->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat()));
    }

    // Opens the header's settings menu with a click on its button and picks the item of that path
    // ("Settings...", "Kit folders/Add kit folder...") through the open menu's automation records,
    // closing the menu first as a pick does.
    void pickFromSettingsMenu (const juce::String& path)
    {
        clickOn (byTestId ("header.settings"));
        if (!halvek::test::runMessageLoopUntil ([] { return !halvek::e2e::openMenuEntries().empty(); }))
            throw std::runtime_error ("the settings menu did not open");
        std::function<void()> action;
        for (const auto& entry : halvek::e2e::openMenuEntries())
            if (entry.path == path && entry.enabled)
                action = entry.action;
        juce::PopupMenu::dismissAllActiveMenus();
        halvek::test::runMessageLoopUntil ([] { return halvek::e2e::openMenuEntries().empty(); });
        if (!action)
            throw std::runtime_error ("no menu item " + path.toStdString());
        action();
        halvek::test::runMessageLoopFor (std::chrono::milliseconds (20));
    }

    // The area of a component in the editor's coordinates.
    juce::Rectangle<int> areaOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); }

    std::unique_ptr<KiruProcessor> processor;
    std::unique_ptr<KiruEditor> editor;
    std::unique_ptr<halvek::test::PeerMouse> mouse;
};
} // namespace halvek::drums::testing
